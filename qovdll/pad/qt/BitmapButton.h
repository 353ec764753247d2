// CBitmapButton: a button that shows one picture for its normal face and one for its pressed
// face, and takes the size of its normal face. A face's see-through pixels (kSeeThroughColour)
// show the window behind the button. Its caption is kept as the button's text for
// what reads it (accessibility, tests) and drawn only when it has no picture.
#pragma once
#include <QAbstractButton>
#include <QImage>

class CBitmapButton : public QAbstractButton {
 public:
  explicit CBitmapButton(QWidget* parent = nullptr);
  // The normal and the pressed face; false when the normal face is missing.
  bool LoadBitmaps(int normalId, int pressedId);
  void SizeToContent();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_Normal;
  QImage m_Pressed;
  bool m_bSameFaces = false;
};
