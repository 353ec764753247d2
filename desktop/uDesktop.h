// TForm5: the shop's full-screen launcher. Its picture shows large buttons; flat buttons
// without faces lie over them. A hidden panel in the top right corner holds the settings links.
#pragma once
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

class QFileDialog;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QShowEvent;

namespace qov::desktop {
struct AutostartToggle;
}

class TForm5 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm5(QWidget* parent = nullptr);
  ~TForm5() override;

  QLabel* Image1 = nullptr;
  QPushButton* SpeedButton1 = nullptr;
  QPushButton* SpeedButton2 = nullptr;
  QPushButton* SpeedButton3 = nullptr;
  QPushButton* SpeedButton4 = nullptr;
  QPushButton* SpeedButton6 = nullptr;
  QPushButton* SpeedButton7 = nullptr;
  QListWidget* ListBox1 = nullptr;
  QLabel* Label4 = nullptr;
  QFrame* Panel1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label5 = nullptr;
  QPushButton* SpeedButton9 = nullptr;
  QPushButton* SpeedButton8 = nullptr;
  QPushButton* SpeedButton10 = nullptr;
  QLabel* Label6 = nullptr;
  // The open dialog while Label6Click runs it, made for that click; null otherwise.
  QFileDialog* OP = nullptr;

  // The running program's folder, where FormShow finds FAppDir; tests place the launcher
  // elsewhere by setting it before the form is shown.
  std::string FProgramFolder;
  // Powers the computer off (logind); tests replace it so that nothing powers off.
  std::function<void()> FPowerOff;

  void FormShow();
  void SpeedButton6Click();
  void SpeedButton1Click();
  void SpeedButton3Click();
  void SpeedButton2Click();
  void SpeedButton4Click();
  void SpeedButton5Click();
  void SpeedButton7Click();
  void Label1Click();
  void FormCreate();
  void Label2Click();
  void Label3Click();
  void SpeedButton8Click();
  void SpeedButton9Click();
  void Label5Click();
  void Label6Click();

  // A link's state: 0 the value is not registered, 1 it is.
  static int Tag(const QLabel* label);
  const std::string& AppDir() const { return FAppDir; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void SetToggle(QLabel* label, const qov::desktop::AutostartToggle& toggle, bool registered);
  void ToggleClick(QLabel* label, const qov::desktop::AutostartToggle& toggle);
  // The class library's question box (question icon, Yes and No): true for Yes.
  bool AskYesNo(const std::string& textCp949, const std::string& titleCp949);
  void ShowMessage(const std::string& textCp949);
  void ShowError(const std::string& textCp949);
  void OpenAddress(const std::string& urlCp949);

  std::string FAppDir;
  QLabel* FPressedLink = nullptr;
  QString FPictureFolder;  // where the last accepted file lies; empty until one was accepted
};
