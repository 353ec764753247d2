/*
 * Runs the form's request flow. SendVoucherRequest and SendCashRequest turn a button's kind into a
 * request type and hand the page's widgets to RunRequest. Both run inside Guard, which turns any
 * exception that escapes into a message box. RunRequest builds the frame from the page and the
 * merchant settings, refuses bad input before sending, calls the library while the form waits, and
 * drops any input queued meanwhile. It then shows the answer and, for an approved use, approval or
 * cancel, prints the receipt through PrintReceipt. The inputs are cleared only after the receipt
 * has printed.
 */
#include "vouchterm/uFavora.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <exception>

#include "platform/qt/messagebox.h"
#include "platform/waits.h"
#include "vouchterm/QtText.h"
#include "vouchterm/core/HostCall.h"
#include "vouchterm/core/Receipt.h"
#include "vouchterm/core/Texts.h"
#include "vouchterm/core/Xemo.h"

namespace vt = qov::vouchterm;

namespace {

// The serial time-out applies to each row's write, the LPT one to the whole stream. Both pass
// through ScaledWait before use.
constexpr uint32_t kSerialWriteTimeoutMs = 1000;  // the printer port's write time-out
constexpr uint32_t kLptTimeoutMs = 10000;         // a whole receipt on the parallel printer

// Swallows the taps and key strokes that reached the queue while a request blocked the form:
// delivered afterwards, a second tap on the use button would send the same sale again.
class QueuedInputDropper : public QObject {
 protected:
  // Returning true consumes the event. Paint, timer and other events pass, so the form still
  // redraws.
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd: return true;
      default: return false;
    }
  }
};

// The dropper lives on this stack frame, so it is removed before the function returns. Events
// already queued are handled for up to 200 ms while it is installed.
void DropInputQueuedDuringRequest() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  QueuedInputDropper dropper;
  app->installEventFilter(&dropper);
  QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
  app->removeEventFilter(&dropper);
}

}  // namespace

TfmMain::TfmMain(QWidget* parent)
    : QWidget(parent),
      FLibraryPath(vt::DefaultLibraryPath()),
      FServerAddress(vt::kServerAddress),
      FServerPort(vt::kServerPort) {
  CreateForm();
}

// Closes the serial port va that PrintToSerial writes to.
TfmMain::~TfmMain() { va.Close(); }

void TfmMain::ShowMessage(const std::string& cp949) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("vouchterm"), FromCp949(cp949),
                  QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);  // texts may carry the server's bytes: never read as markup
  qov::platform::FitMessageBoxToTitle(box);
  qov::platform::OfferOnlyCloseOnMessageBox(box);
  box.exec();
}

// The catch for any other type covers exceptions that carry no text of their own.
void TfmMain::Guard(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    ShowMessage(vt::UnexpectedErrorMessage(e.what()));
  } catch (...) {
    ShowMessage(vt::UnexpectedErrorMessage(vt::kUnknownErrorCause));
  }
}

// Kind 0 is the inquiry, 1 the use and 2 the cancel. Any other kind sends nothing.
void TfmMain::SendVoucherRequest(int kind) {
  Guard([&] {
    const char* type = kind == 0   ? vt::kVoucherInquiry
                       : kind == 1 ? vt::kVoucherUse
                       : kind == 2 ? vt::kVoucherCancel
                                   : nullptr;
    if (type != nullptr) RunRequest(Page{edTno, edTamt, edTdt, edTreg, lMsg1, false}, type);
  });
}

void TfmMain::SendCashRequest(int kind) {
  Guard([&] {
    // Only kinds 1 and 2 send a request on this page.
    const char* type = kind == 1 ? vt::kCashApproval : kind == 2 ? vt::kCashCancel : nullptr;
    if (type != nullptr) RunRequest(Page{edMno, edMamt, edMdt, edMreg, lMSG2, true}, type);
  });
}

void TfmMain::RunRequest(const Page& page, const char* type) {
  const std::string t(type);
  const vt::XemoAnswerLayout* layout = vt::AnswerLayoutOf(t);
  // A type with no answer layout sends nothing and shows nothing.
  if (layout == nullptr) return;
  const bool cancel = t == vt::kVoucherCancel || t == vt::kCashCancel;
  // An amount that does not parse becomes 0 for the total, the tax and the price.
  const vt::AmountSplit amount = vt::SplitAmount(ToCp949(page.amount->text()));
  vt::RequestInputs in;
  in.terminalId = FTerminalId;
  in.number = ToCp949(page.number->text());
  in.bizNo = FBizNo;
  if (cancel) {
    in.approvalNo = ToCp949(page.approval->text());
    in.date = ToCp949(page.date->text());
  }
  in.amount = amount;
  const vt::XemoRequest request = vt::BuildXemoRequest(t, in);
  // A control byte is reported before a length problem, even when both apply.
  if (request.badByte != vt::RequestInput::None) {
    ShowMessage(vt::BadByteMessage(request.badByte, page.cash));
    return;
  }
  if (request.tooLong != vt::RequestInput::None) {
    ShowMessage(vt::TooLongMessage(request.tooLong, page.cash, request.text.size()));
    return;
  }

  const vt::HostCallResult call =
      vt::CallQovDataProcPos(FLibraryPath, FServerAddress, FServerPort, request.text);
  // This runs whether or not the library was bound, before any message box opens, so input queued
  // during the request cannot close that box or repeat the request.
  DropInputQueuedDuringRequest();
  if (!call.bound) {
    ShowMessage(vt::kCreditModuleError);
    return;
  }
  // A result of 0 means the answer buffer holds a failure text, which is shown as it is on the
  // page.
  if (call.result == 0) {
    page.message->setText(FromCp949(call.answer));
    page.number->setFocus();
    return;
  }

  const vt::XemoAnswer answer(call.answer);
  const vt::XemoAnswerLayout& at = *layout;
  page.message->setText(FromCp949(answer.Field(at.message)));
  // When the request is not approved, the result message stays on the page and the inputs are
  // kept.
  if (!answer.Approved()) return;

  // The balance is read with Window, untrimmed. ParseInt32 accepts leading spaces but fails on
  // trailing ones, so "    15000" fills in 15000.
  if (t == vt::kVoucherInquiry) {
    page.message->setText(FromCp949(answer.Field(at.balanceText)));
    const std::string window = answer.Window(at.balance);
    int32_t value = 0;
    if (!vt::ParseInt32(window, &value)) {
      ShowMessage(vt::BadInquiryAmountMessage(window));
      return;
    }
    page.amount->setText(QString::number(value));
    page.number->setFocus();
    return;
  }

  // Only the use, voucher cancel, cash approval and cash cancel types reach this point, so 12
  // stands for the cash cancel.
  const int receiptKind = t == vt::kVoucherUse      ? 1
                          : t == vt::kVoucherCancel ? 2
                          : t == vt::kCashApproval  ? 11
                                                    : 12;
  // The cash answers carry no voucher kind or name: their windows read as empty texts.
  const std::string kindName = vt::KindName(answer.Window(at.kindCode));
  const std::string voucherName = answer.Field(at.voucherName);
  const std::string approvalNo = answer.Field(at.approvalNo);
  // The receipt's amounts come from the page's own split, not from the answer.
  try {
    PrintReceipt(receiptKind, answer.Field(at.dateTime), in.number, kindName, voucherName,
                 amount.price, amount.tax, amount.total, approvalNo, answer.Field(at.lines[0]),
                 answer.Field(at.lines[1]), answer.Field(at.lines[2]), answer.Field(at.lines[3]),
                 cancel ? in.date : std::string());
  } catch (const std::exception& e) {
    // The server has booked the transaction: say so, so that nobody repeats it. The inputs
    // and the focus stay as they were, so the merchant still sees what was booked.
    ShowMessage(vt::NotPrintedMessage(approvalNo, amount.total, e.what()));
    return;
  }
  // The inputs are cleared only after a printed receipt, so a failed print leaves the booked sale
  // visible.
  page.amount->clear();
  page.number->clear();
  if (cancel) {
    page.approval->clear();
    page.date->clear();
  }
  page.number->setFocus();
}

// Any exception from composing or printing goes up to RunRequest's catch.
void TfmMain::PrintReceipt(int kind, const std::string& dateTime, const std::string& number,
                           const std::string& kindName, const std::string& voucherName,
                           int32_t price, int32_t tax, int32_t total, const std::string& approvalNo,
                           const std::string& line1, const std::string& line2,
                           const std::string& line3, const std::string& line4,
                           const std::string& cancelledDate) {
  vt::ReceiptFields f;
  f.kind = kind;
  f.dateTime = dateTime;
  f.number = number;
  f.kindName = kindName;
  f.voucherName = voucherName;
  f.price = price;
  f.tax = tax;
  f.total = total;
  f.approvalNo = approvalNo;
  f.lines[0] = line1;
  f.lines[1] = line2;
  f.lines[2] = line3;
  f.lines[3] = line4;
  f.cancelledDate = cancelledDate;
  const vt::MerchantInfo m{FTerminalId, FMerchantName, FBizNo, FTelNo, FAddress};
  const std::vector<std::string> lines = vt::ComposeReceipt(f, m);
  // Port 0 means the parallel printer; any other value means the serial port va.
  if (FPrinterPort == 0) {
    vt::PrintToLpt(lines, qov::platform::ScaledWait(kLptTimeoutMs));
  } else {
    vt::PrintToSerial(lines, va, qov::platform::ScaledWait(kSerialWriteTimeoutMs));
  }
}
