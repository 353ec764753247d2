// Synthetic key strokes reach the focus widget as queued input, after the sender has returned.
#include "platform/qt/keys.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using qov::platform::PostKeyStroke;

namespace {

TEST(Keys, DigitsAndBackspaceActAtTheCaretOfTheFocusEdit) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* first = new QLineEdit(&window);
  auto* second = new QLineEdit(&window);
  layout->addWidget(first);
  layout->addWidget(second);
  window.show();
  // Focus can only go to a shown, exposed window, so the test waits for exposure before setting
  // it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  second->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), second);

  second->setText(QStringLiteral("125"));
  // The caret sits between "12" and "5", so a typed 7 lands in the middle and gives "1275".
  second->setCursorPosition(2);
  ASSERT_TRUE(PostKeyStroke(qov::platform::kVkNumpad0 + 7));
  EXPECT_EQ(second->text(), QStringLiteral("125")) << "queued, not sent at once";
  QApplication::processEvents();
  EXPECT_EQ(second->text(), QStringLiteral("1275"));
  ASSERT_TRUE(PostKeyStroke(qov::platform::kVkBack));
  // Backspace removes the 7 to the left of the caret. Then 0x30 + 9, the plain '9' key, inserts 9,
  // giving "1295".
  ASSERT_TRUE(PostKeyStroke(0x30 + 9));
  QApplication::processEvents();
  EXPECT_EQ(second->text(), QStringLiteral("1295"));
  EXPECT_EQ(first->text(), QString());
}

TEST(Keys, UnknownKeysAndNoFocusPostNothing) {
  {
    QWidget window;
    auto* edit = new QLineEdit(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    edit->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(PostKeyStroke(0x41));  // a letter key is not one we send
  }
  // The window was destroyed at the end of the block; processing events lets the focus clear.
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), nullptr);
  EXPECT_FALSE(PostKeyStroke(qov::platform::kVkNumpad0));
}

}  // namespace
