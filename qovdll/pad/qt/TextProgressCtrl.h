// CTextProgressCtrl: the time-out bar of the pad dialog. It keeps its own range and position,
// paints itself completely (the part done in the highlight colour, the rest in the window
// colour, the percentage centred over both, each half of the text in the other part's colour)
// and composes every paint off screen in a CMemoryDC before it reaches the window in one block.
#pragma once
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

class QPainter;

// An off-screen picture of the target's clip box: drawing goes to the picture, and the
// destructor copies it to the same place of the target.
class CMemoryDC {
 public:
  CMemoryDC(QPainter* target, const QRect& clipBox);
  ~CMemoryDC();
  CMemoryDC(const CMemoryDC&) = delete;
  CMemoryDC& operator=(const CMemoryDC&) = delete;
  // The painter that draws into the picture, in the target's coordinates.
  QPainter& Painter() { return *m_pPainter; }

 private:
  QPixmap m_Bitmap;
  QPainter* m_pPainter = nullptr;
  QPainter* m_pTarget;
  QRect m_Rect;
};

class CTextProgressCtrl : public QWidget {
 public:
  CTextProgressCtrl();
  ~CTextProgressCtrl() override;

  // Binds the control to its place in the dialog (what subclassing the template's control
  // does); before that the control has no window and SetPos stores nothing.
  void Attach(QWidget* parent, const QRect& geometry);
  bool HasWindow() const { return m_bAttached; }

  void SetRange(int lower, int upper);
  // Returns the previous position, or -1 without a window.
  int SetPos(int position);
  // The window text, "%.1f%%" of the position: kept for the window, never drawn.
  void UpdatePercentText();
  const QString& WindowText() const { return m_strWindowText; }

  // A vertical bar fills from the bottom up and carries no text.
  void SetVertical(bool vertical) { m_bVertical = vertical; }

  int Pos() const { return m_nPos; }
  int Min() const { return m_nMin; }
  int Max() const { return m_nMax; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int m_nPos = 0;
  int m_nMax = 100;
  int m_nMin = 0;
  int m_nBarWidth = -1;  // length of the done part at the last redraw decision; -1 unknown
  bool m_bAttached = false;
  bool m_bVertical = false;
  QString m_strWindowText;
};
