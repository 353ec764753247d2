// TImageButton: a picture control that behaves as a button with four pictures, normal (up),
// pressed (down), hovered (over) and disabled. Every change of state copies one of the stored
// pictures into the picture on show; a click raises OnClick as any picture control does.
// The control is a plain widget that draws its picture at the top left, as a picture control.
#pragma once
#include <QImage>
#include <QWidget>

#include <cstdint>

class QEnterEvent;
class QMouseEvent;
class QPaintEvent;

class TImageButton : public QWidget {
  Q_OBJECT

 public:
  // FState values.
  static constexpr uint8_t kReleased = 0;  // released after a press, or disabled
  static constexpr uint8_t kPressed = 1;
  static constexpr uint8_t kHovered = 2;
  static constexpr uint8_t kNormal = 3;

  explicit TImageButton(QWidget* owner = nullptr);
  ~TImageButton() override;

  bool Enabled() const { return FEnabled; }
  // Enables or disables the control itself (a disabled control gets no mouse input), then
  // resets the state: normal with the up picture, or released with the disabled picture.
  void SetEnabled(bool value);

  const QImage& PictureDisable() const { return FPictureDisable; }
  const QImage& PictureDown() const { return FPictureDown; }
  const QImage& PictureOver() const { return FPictureOver; }
  const QImage& PictureUp() const { return FPictureUp; }
  void SetPictureDisable(const QImage& picture);
  void SetPictureDown(const QImage& picture);
  void SetPictureOver(const QImage& picture);
  void SetPictureUp(const QImage& picture);

  // The picture on show; a null image shows nothing.
  const QImage& Picture() const { return FPicture; }
  void SetPicture(const QImage& picture);

  // With AutoSize the control takes the size of every non-empty picture it shows.
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);

  uint8_t State() const { return FState; }
  QSize sizeHint() const override;

 signals:
  void OnClick();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void WMLButtonDown();
  void WMLButtonUp();
  void CMMouseEnter();
  void CMMouseLeave();
  // Moves to the target state and shows its picture, unless disabled or already there.
  void Enter(uint8_t target, const QImage& picture);

  uint8_t FState = kNormal;
  bool FEnabled = true;
  QImage FPictureDisable;
  QImage FPictureDown;
  QImage FPictureOver;
  QImage FPictureUp;
  QImage FPicture;
  bool FAutoSize = false;
  bool FClicked = false;  // a left press began on the control and has not been released
};
