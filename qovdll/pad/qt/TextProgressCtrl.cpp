/*
 * Implements a self-painted progress bar and an off-screen drawing helper. SetPos stores the new
 * position, works out the bar's length in the client area and repaints only when that length
 * changed, and a resize forgets the last length so the next SetPos repaints. paintEvent draws the
 * one-pixel border straight onto the widget, then fills the done and remaining parts and draws the
 * centred percentage through a CMemoryDC. That helper's destructor copies the finished picture to
 * the widget in one step. Until Attach has run, SetPos changes nothing.
 */
#include "qovdll/pad/qt/TextProgressCtrl.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <cmath>

CMemoryDC::CMemoryDC(QPainter* target, const QRect& clipBox) : m_pTarget(target), m_Rect(clipBox) {
  // The picture is at least 1x1, so an empty clip box still gives the painter a valid device; the
  // destructor then skips the copy for an empty rectangle.
  const QSize size = m_Rect.size().expandedTo(QSize(1, 1));
  m_Bitmap = QPixmap(size);
  m_Bitmap.fill(Qt::transparent);
  m_pPainter = new QPainter(&m_Bitmap);
  // Drawing in the target's coordinates lands in the picture.
  m_pPainter->translate(-m_Rect.topLeft());
}

CMemoryDC::~CMemoryDC() {
  // The picture's painter is ended before the picture is copied to the target.
  m_pPainter->end();
  delete m_pPainter;
  if (!m_Rect.isEmpty()) m_pTarget->drawPixmap(m_Rect.topLeft(), m_Bitmap);
}

CTextProgressCtrl::CTextProgressCtrl() : QWidget(nullptr) {
  setAttribute(Qt::WA_OpaquePaintEvent);  // the paint covers the whole client area
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_DontShowOnScreen, false);
}

CTextProgressCtrl::~CTextProgressCtrl() = default;

void CTextProgressCtrl::Attach(QWidget* parent, const QRect& geometry) {
  setParent(parent);
  setGeometry(geometry);
  m_bAttached = true;
  show();
}

void CTextProgressCtrl::SetRange(int lower, int upper) {
  m_nMin = lower;
  m_nMax = upper;
}

// Example: range 0 to 100, widget 202 pixels wide, so the client is 200; SetPos(25) gives 0.25 *
// 200 = 50 and repaints only if the last length was not 50.
int CTextProgressCtrl::SetPos(int position) {
  if (!m_bAttached) return -1;
  // The window text follows the position before the call, as the control always did.
  UpdatePercentText();
  const int previous = m_nPos;
  m_nPos = position;
  // Client area: the widget inside its one-pixel border.
  const int width = qMax(0, this->width() - 2);
  int bar = 0;
  // Equal bounds leave the length at 0 and avoid a division by zero.
  if (m_nMax != m_nMin) {
    const double length =
        static_cast<double>(m_nPos - m_nMin) / static_cast<double>(m_nMax - m_nMin) * width;
    // Kept inside the int range whatever the position; the paint treats the range itself.
    bar = static_cast<int>(std::trunc(qBound(-1.0e9, length, 1.0e9)));
  }
  if (bar != m_nBarWidth) {
    m_nBarWidth = bar;
    repaint();
  }
  return previous;
}

void CTextProgressCtrl::UpdatePercentText() {
  // Only m_nMax is used, not m_nMin: position 37 of maximum 200 gives "18.5%", and a maximum of
  // zero or less gives "0.0%".
  const double percent = m_nMax > 0 ? m_nPos * 100.0 / m_nMax : 0.0;
  m_strWindowText = QString::asprintf("%.1f%%", percent);
}

void CTextProgressCtrl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // With -1 no length can match, so the next SetPos repaints at the new size.
  m_nBarWidth = -1;
}

void CTextProgressCtrl::paintEvent(QPaintEvent* event) {
  QPainter target(this);
  // The border of the template's control, drawn around the client area.
  const QRect frame = rect();
  target.setPen(palette().color(QPalette::WindowText));
  target.setBrush(Qt::NoBrush);
  target.drawRect(frame.adjusted(0, 0, -1, -1));
  const QRect client = frame.adjusted(1, 1, -1, -1);
  if (m_nMin >= m_nMax) return;  // an empty range draws nothing; the paint is still taken
  const QColor barColour = palette().color(QPalette::Highlight);
  const QColor backColour = palette().color(QPalette::Base);
  // A position outside the range gives f below 0 or above 1; the bounds below keep the split
  // inside the client.
  const double f = static_cast<double>(m_nPos - m_nMin) / static_cast<double>(m_nMax - m_nMin);

  // Only the damaged part of the client goes through the memory picture; the border is already on
  // the widget.
  CMemoryDC memDC(&target, event->rect().intersected(client));
  QPainter& dc = memDC.Painter();
  QRect done = client, rest = client;
  if (!m_bVertical) {
    const double split = qBound(-1.0e6, client.width() * f, 1.0e6);
    const int edge = client.left() + static_cast<int>(std::trunc(split));
    // Example: client left 1, width 200, f 0.25 gives edge 51, done columns 1 to 50, rest 51 to
    // 200; f 0 makes done invalid, so it is not filled.
    const int clamped = qBound(client.left(), edge, client.left() + client.width());
    done.setRight(clamped - 1);
    rest.setLeft(clamped);
  } else {
    const double split = qBound(-1.0e6, client.height() * f, 1.0e6);
    // The edge is measured up from the bottom, so the done part grows upward.
    const int edge = client.top() + client.height() - static_cast<int>(std::trunc(split));
    const int clamped = qBound(client.top(), edge, client.top() + client.height());
    done.setTop(clamped);
    rest.setBottom(clamped - 1);
  }
  if (done.isValid()) dc.fillRect(done, barColour);
  if (rest.isValid()) dc.fillRect(rest, backColour);
  if (m_bVertical) return;

  // The percentage is truncated, so 99.9 shows as 99%.
  const double percent = std::trunc(f * 100.0);
  const QString text =
      QString::number(static_cast<long long>(qBound(-1.0e15, percent, 1.0e15))) + QLatin1Char('%');
  dc.setFont(font());
  dc.setBackgroundMode(Qt::TransparentMode);
  const int flags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine;
  // The text is drawn twice, each time clipped to one part, so its half over the bar is in the
  // background colour and its half over the rest in the bar colour.
  if (done.isValid()) {
    dc.setClipRegion(QRegion(done));
    dc.setPen(backColour);
    dc.drawText(client, flags, text);
  }
  if (rest.isValid()) {
    dc.setClipRegion(QRegion(rest));
    dc.setPen(barColour);
    dc.drawText(client, flags, text);
  }
  dc.setClipping(false);
}
