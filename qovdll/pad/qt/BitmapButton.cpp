#include "qovdll/pad/qt/BitmapButton.h"

#include <QPainter>

#include "qovdll/pad/qt/PadPictures.h"

CBitmapButton::CBitmapButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
}

bool CBitmapButton::LoadBitmaps(int normalId, int pressedId) {
  m_Normal = qov::paddialog::LoadPadPicture(normalId);
  m_Pressed = qov::paddialog::LoadPadPicture(pressedId);
  m_bSameFaces = normalId == pressedId;
  update();
  return !m_Normal.isNull();
}

void CBitmapButton::SizeToContent() {
  if (!m_Normal.isNull()) resize(m_Normal.size());
}

QSize CBitmapButton::sizeHint() const {
  return m_Normal.isNull() ? QSize(40, 24) : m_Normal.size();
}

void CBitmapButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QImage& face = (isDown() && !m_Pressed.isNull()) ? m_Pressed : m_Normal;
  if (!face.isNull()) {
    p.drawImage(0, 0, face);
    // A pressed face that is the normal one shows the press by a shift of shade.
    if (isDown() && (m_bSameFaces || m_Pressed.isNull())) p.fillRect(rect(), QColor(0, 0, 0, 50));
  } else {
    p.fillRect(rect(), palette().color(isDown() ? QPalette::Dark : QPalette::Button));
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(rect(), Qt::AlignCenter, text());
  }
  if (!isEnabled()) p.fillRect(rect(), QColor(255, 255, 255, 110));
  if (hasFocus()) {
    p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
    p.drawRect(rect().adjusted(2, 2, -3, -3));
  }
}
