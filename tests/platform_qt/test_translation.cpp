// Qt's own texts in Korean through the real translation files: the standard buttons of a
// question box and the labels of Qt's own open dialog, as a person sees them.
#include "platform/qt/translation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTranslator>

#include <gtest/gtest.h>

#include "tests/support/QtTestApp.h"

namespace {

TEST(QtKoreanTranslation, StandardButtonsAndOpenDialogSpeakKorean) {
  auto* app = QCoreApplication::instance();
  ASSERT_NE(app, nullptr);
  QMessageBox before(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                     QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(before.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));

  ASSERT_TRUE(qov::platform::LoadQtKoreanTranslation(*app));
  // Loading again keeps one translator, so nothing is translated twice or leaked.
  ASSERT_TRUE(qov::platform::LoadQtKoreanTranslation(*app));
  EXPECT_EQ(app->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);

  QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
  struct Case {
    QMessageBox::StandardButton button;
    const char* text;
  } cases[] = {{QMessageBox::Yes, "예(&Y)"},
               {QMessageBox::No, "아니요(&N)"},
               {QMessageBox::Ok, "확인"},
               {QMessageBox::Cancel, "취소"}};
  for (const Case& c : cases)
    EXPECT_EQ(box.button(c.button)->text(), QString::fromUtf8(c.text)) << c.text;

  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"))->text(),
            QString::fromUtf8("다음에서 찾기:"));
}

}  // namespace
