#include "platform/qt/messagebox.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QFontMetrics>
#include <QLayout>
#include <QMessageBox>

#include <algorithm>

#include "platform/qt/windowtype.h"

namespace qov::platform {

namespace {
// The title bar's icon and its three buttons, each about a square of the title's height, with
// the gaps between them and the frame's padding (openbox's default theme needs about eight).
constexpr int kTitleBarSquares = 8;

int TitleWidth(const QMessageBox& box) {
  QFont font = box.font();
  font.setBold(true);
  const QFontMetrics metrics(font);
  return metrics.horizontalAdvance(box.windowTitle()) + kTitleBarSquares * metrics.height();
}

}  // namespace

void FitMessageBoxToTitle(QMessageBox& box) {
  // The box fixes its own size from its layout's minimum each time it is shown; the button
  // row spans the whole layout, so its minimum width carries the title's.
  auto* buttons = box.findChild<QDialogButtonBox*>(QStringLiteral("qt_msgbox_buttonbox"));
  if (buttons == nullptr) return;
  int margins = box.contentsMargins().left() + box.contentsMargins().right();
  if (const QLayout* layout = box.layout())
    margins += layout->contentsMargins().left() + layout->contentsMargins().right();
  buttons->setMinimumWidth(std::max(0, TitleWidth(box) - margins));
}

void OfferOnlyCloseOnMessageBox(QMessageBox& box) {
  // No minimise or maximise button or function in the frame hints; window managers that ignore
  // those hints for iconifying (openbox does) read it from the window's type instead.
  box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                     Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                     Qt::MSWindowsFixedSizeDialogHint);
  box.winId();  // the native window, whose type the manager reads when it is first shown
  MarkWindowNotIconifiable(box.windowHandle());
}

}  // namespace qov::platform
