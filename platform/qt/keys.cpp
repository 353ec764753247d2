/*
 * Turns one Windows virtual-key code into a Qt key, modifiers and text, then posts a press and a
 * release of it to the focus widget. A code it does not map, or no focused widget, posts nothing
 * and gives false.
 */
#include "platform/qt/keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace qov::platform {

bool PostKeyStroke(uint8_t vk) {
  int key = 0;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  QString text;
  // Numpad codes 0x60 to 0x69 become Qt's digit keys with KeypadModifier. For example, 0x63 gives
  // Key_3 with the text "3".
  if (vk >= kVkNumpad0 && vk <= kVkNumpad0 + 9) {
    key = Qt::Key_0 + (vk - kVkNumpad0);
    modifiers = Qt::KeypadModifier;
    text = QChar(u'0' + (vk - kVkNumpad0));
  } else if (vk >= 0x30 && vk <= 0x39) {
    key = Qt::Key_0 + (vk - 0x30);
    text = QChar(u'0' + (vk - 0x30));
  } else if (vk == kVkBack) {
    // Backspace is sent with empty text.
    key = Qt::Key_Backspace;
  } else if (vk == kVkTab) {
    key = Qt::Key_Tab;
    text = QStringLiteral("\t");
  } else if (vk == kVkReturn) {
    key = Qt::Key_Return;
    text = QStringLiteral("\r");
  } else {
    return false;
  }
  // The focus is looked up only after the key is mapped, so an unmapped code returns false whether
  // or not anything has the focus.
  QWidget* target = QApplication::focusWidget();
  if (target == nullptr) return false;
  // Qt's event queue takes ownership of each posted event.
  QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
  QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
  return true;
}

}  // namespace qov::platform
