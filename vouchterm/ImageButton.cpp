#include "vouchterm/ImageButton.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

TImageButton::TImageButton(QWidget* owner) : QWidget(owner) {}

TImageButton::~TImageButton() = default;

void TImageButton::SetPicture(const QImage& picture) {
  FPicture = picture;
  if (FAutoSize && !picture.isNull()) resize(picture.size());
  update();
}

QSize TImageButton::sizeHint() const {
  return FPicture.isNull() ? QWidget::sizeHint() : FPicture.size();
}

void TImageButton::SetAutoSize(bool value) {
  FAutoSize = value;
  if (FAutoSize && !FPicture.isNull()) resize(FPicture.size());
}

void TImageButton::SetEnabled(bool value) {
  QWidget::setEnabled(value);
  FEnabled = value;
  if (value) {
    FState = kNormal;
    SetPicture(FPictureUp);
  } else {
    FState = kReleased;
    SetPicture(FPictureDisable);
  }
}

void TImageButton::SetPictureUp(const QImage& picture) {
  FPictureUp = picture;
  if (FEnabled) SetPicture(FPictureUp);
}

void TImageButton::SetPictureDisable(const QImage& picture) {
  FPictureDisable = picture;
  if (!FEnabled) SetPicture(FPictureDisable);
}

void TImageButton::SetPictureDown(const QImage& picture) { FPictureDown = picture; }

void TImageButton::SetPictureOver(const QImage& picture) { FPictureOver = picture; }

void TImageButton::Enter(uint8_t target, const QImage& picture) {
  if (!FEnabled || FState == target) return;
  FState = target;
  SetPicture(picture);
}

void TImageButton::WMLButtonDown() { Enter(kPressed, FPictureDown); }
void TImageButton::WMLButtonUp() { Enter(kReleased, FPictureUp); }
void TImageButton::CMMouseEnter() { Enter(kHovered, FPictureOver); }
void TImageButton::CMMouseLeave() { Enter(kNormal, FPictureUp); }

void TImageButton::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  FClicked = true;
  WMLButtonDown();
}

void TImageButton::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // The ordinary click comes first, and only for a release over the control after a press
  // that began on it; the up picture follows.
  const bool click = FClicked && rect().contains(event->position().toPoint());
  FClicked = false;
  if (click) emit OnClick();
  WMLButtonUp();
}

void TImageButton::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click is a double click, not a press: no down picture, and
  // its release raises no second click. (The base would treat it as one more press.)
  event->accept();
}

void TImageButton::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  CMMouseEnter();
}

void TImageButton::paintEvent(QPaintEvent*) {
  // The picture as it is, at the top left at its own size: never greyed out, since the disabled
  // picture is there for that.
  if (FPicture.isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, FPicture);
}

void TImageButton::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  CMMouseLeave();
}
