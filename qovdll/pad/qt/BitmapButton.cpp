/*
 * Draws CBitmapButton from its pictures. LoadBitmaps turns each picture's see-through colour into
 * transparent pixels. paintEvent picks the pressed or the normal face, shades it when a press has
 * no face of its own or the button is disabled, and then draws a dotted focus frame. Without a
 * normal face the button fills itself from the palette and draws its text, and its size hint is 40
 * x 24.
 */
#include "qovdll/pad/qt/BitmapButton.h"

#include <QPainter>

#include "qovdll/pad/qt/PadPictures.h"

namespace {

// A face whose see-through pixels let the window behind the button show.
QImage SeeThroughFace(int id) {
  QImage face = qov::paddialog::LoadPadPicture(id);
  if (face.isNull()) return face;
  // Converted to ARGB32 first, so each pixel is one unpremultiplied QRgb that can be compared
  // exactly with the see-through colour.
  face = face.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < face.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(face.scanLine(y));
    for (int x = 0; x < face.width(); ++x)
      if (line[x] == qov::paddialog::kSeeThroughColour) line[x] = qRgba(0, 0, 0, 0);
  }
  return face.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The face with a shade laid over its own pixels only.
QImage Shaded(const QImage& face, const QColor& shade) {
  QImage out = face;
  QPainter p(&out);
  // SourceAtop keeps the face's alpha: see-through pixels stay clear and only the drawn ones take
  // the shade.
  p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  p.fillRect(out.rect(), shade);
  return out;
}

}  // namespace

CBitmapButton::CBitmapButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
}

bool CBitmapButton::LoadBitmaps(int normalId, int pressedId) {
  m_Normal = SeeThroughFace(normalId);
  m_Pressed = SeeThroughFace(pressedId);
  // Kept so that paintEvent shades a press when both ids give the same picture.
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
  // A missing pressed face falls back to the normal one, which the shading below then marks as
  // pressed.
  QImage face = (isDown() && !m_Pressed.isNull()) ? m_Pressed : m_Normal;
  if (!face.isNull()) {
    // A pressed face that is the normal one shows the press by a shift of shade.
    if (isDown() && (m_bSameFaces || m_Pressed.isNull())) face = Shaded(face, QColor(0, 0, 0, 50));
    if (!isEnabled()) face = Shaded(face, QColor(255, 255, 255, 110));
    p.drawImage(0, 0, face);
  } else {
    p.fillRect(rect(), palette().color(isDown() ? QPalette::Dark : QPalette::Button));
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(rect(), Qt::AlignCenter, text());
    if (!isEnabled()) p.fillRect(rect(), QColor(255, 255, 255, 110));
  }
  if (hasFocus()) {
    p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
    // Inset by 2 on the left and top and by 3 on the right and bottom, because a 1-pixel pen's
    // rectangle reaches one pixel past its width and height.
    p.drawRect(rect().adjusted(2, 2, -3, -3));
  }
}
