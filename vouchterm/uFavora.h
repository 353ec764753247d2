// TfmMain: vouchterm's main form. This unit holds the transactions (voucher and e-cash
// requests and their answers) and the receipt; the pages, keypads, settings and start-up of
// the form live in uFavoraForm.cpp.
#pragma once
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/serial.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QStackedWidget;
class QWindow;
class TImageButton;

class TfmMain : public QWidget {
  Q_OBJECT

 public:
  explicit TfmMain(QWidget* parent = nullptr);
  ~TfmMain() override;

  // Voucher page: voucher number, amount, date and approval number of the transaction to
  // cancel, message label.
  QLineEdit* edTno = nullptr;
  QLineEdit* edTamt = nullptr;
  QLineEdit* edTdt = nullptr;
  QLineEdit* edTreg = nullptr;
  QLabel* lMsg1 = nullptr;
  // E-cash page: barcode number, amount, date and approval number to cancel, message label.
  QLineEdit* edMno = nullptr;
  QLineEdit* edMamt = nullptr;
  QLineEdit* edMdt = nullptr;
  QLineEdit* edMreg = nullptr;
  QLabel* lMSG2 = nullptr;

  // Settings, as CP949 bytes the way the settings file holds them.
  int FPrinterPort = 0;  // 0: "LPT1"; n above 0: the serial port COMn (va)
  std::string FMerchantName;
  std::string FTerminalId;
  std::string FBizNo;
  std::string FTelNo;
  std::string FAddress;

  // The receipt printer's serial port (9600 baud 8N1), open while FPrinterPort is above 0.
  qov::platform::SerialPort va;

  // Where requests go: QOVDLL.so in the program's own folder, the build's server address,
  // port 19976.
  std::string FLibraryPath;
  std::string FServerAddress;
  int FServerPort;

  // Voucher page: 0 inquiry, 1 use, 2 cancel. E-cash page: 1 approval, 2 cancel. Neither
  // checks its inputs, and neither lets an error out: every failure ends in the message label
  // or a message box.
  void SendVoucherRequest(int kind);
  void SendCashRequest(int kind);

  // Composes the receipt and prints it on "LPT1" (FPrinterPort 0) or va (any other value).
  // Throws qov::vouchterm::PrintError when the output fails.
  void PrintReceipt(int kind, const std::string& dateTime, const std::string& number,
                    const std::string& kindName, const std::string& voucherName, int32_t price,
                    int32_t tax, int32_t total, const std::string& approvalNo,
                    const std::string& line1, const std::string& line2, const std::string& line3,
                    const std::string& line4, const std::string& cancelledDate);

  // The boundary of a handler: runs body and shows any error it lets out in a message box,
  // so the program goes on.
  void Guard(const std::function<void()>& body);
  // A modal message box with a CP949 text (the counterpart of ShowMessage).
  void ShowMessage(const std::string& cp949);

  // ---- The form itself: header, pages, keypads, settings and start-up (uFavoraForm.cpp) ----

  // Header: picture, the three page tabs, the close area.
  QLabel* Image1 = nullptr;
  TImageButton* ImageButton1 = nullptr;
  TImageButton* ImageButton2 = nullptr;
  TImageButton* ImageButton3 = nullptr;
  QLabel* Image4 = nullptr;
  // The pages without tabs: voucher, e-cash, web; their background pictures.
  QStackedWidget* PC = nullptr;
  QWidget* TabSheet1 = nullptr;
  QWidget* TabSheet2 = nullptr;
  QWidget* TabSheet3 = nullptr;
  QLabel* Image2 = nullptr;
  QLabel* Image3 = nullptr;
  // The web view, made the first time the web tab is shown.
  QWidget* WEB = nullptr;
  // Transaction buttons: inquiry, use, cancel (voucher page); approval, cancel (e-cash page).
  QPushButton* SpeedButton1 = nullptr;
  QPushButton* SpeedButton2 = nullptr;
  QPushButton* SpeedButton3 = nullptr;
  QPushButton* SpeedButton5 = nullptr;
  QPushButton* SpeedButton6 = nullptr;
  // The keypad keys of each page in the order 1-9, 0, "00", "BACK" (each named as on the form,
  // its key in the property "Hint").
  QPushButton* FVoucherKeys[12] = {};
  QPushButton* FCashKeys[12] = {};

  std::string FAppDir;            // the program's folder with a trailing '/', set by FormShow
  std::string FProgramFolder;     // where FormShow finds it: the running program's folder
  std::string FWebModulePath;     // the web page module beside the program
  std::string FWebPageUrl;        // the service's test page (a setting of the build)
  QLineEdit* FCurEdit = nullptr;  // the edit that has the focus: target of the key "00"

  void FormShow();
  void ImageButton1Click();
  void ImageButton2Click();
  void ImageButton3Click();
  void Image4Click();
  void SpeedButton1Click();
  void SpeedButton2Click();
  void SpeedButton3Click();
  void SpeedButton5Click();
  void SpeedButton6Click();
  void SpeedButton9Click(QPushButton* Sender);
  void edTnoEnter(QLineEdit* Sender);
  void edTnoExit(QLineEdit* Sender);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Builds the header, the pages and their controls; the constructor's last step.
  void CreateForm();
  // Gives the form's window, once, the OpenGL surface the web view draws on (see the .cpp).
  void PrepareWebSurface();
  static void WaitUntilExposed(QWindow* window);
  bool FImage4Pressed = false;
  QWidget* FWebSurface = nullptr;  // a hidden OpenGL widget that keeps that surface

  struct Page {
    QLineEdit* number;
    QLineEdit* amount;
    QLineEdit* date;
    QLineEdit* approval;
    QLabel* message;
    bool cash;
  };
  void RunRequest(const Page& page, const char* type);
};
