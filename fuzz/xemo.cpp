// vouchterm's reading of a XEMO answer on any bytes: the answer buffer as the library fills it
// (up to its first zero, at most 4096 bytes), read through the layout of each request type:
// every window and field the form shows or prints, their screen texts, the inquiry balance,
// and the receipt composed of the answer's fields.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/cp949.h"
#include "vouchterm/core/Receipt.h"
#include "vouchterm/core/Texts.h"
#include "vouchterm/core/Xemo.h"

namespace vt = qov::vouchterm;

namespace {

struct Request {
  const char* type;
  int receiptKind;
};
const Request kRequests[] = {{vt::kVoucherInquiry, 0},
                             {vt::kVoucherUse, 1},
                             {vt::kVoucherCancel, 2},
                             {vt::kCashApproval, 11},
                             {vt::kCashCancel, 12}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) size = 4096;
  const vt::XemoAnswer answer(reinterpret_cast<const char*>(data), size);
  if (answer.text().size() > size || answer.body().size() > answer.text().size()) std::abort();
  const bool approved = answer.Approved();
  const vt::MerchantInfo merchant{"T0001", "merchant", "1234567890", "02-000-0000", "address"};

  for (const Request& r : kRequests) {
    const vt::XemoAnswerLayout* layout = vt::AnswerLayoutOf(r.type);
    if (layout == nullptr) std::abort();
    (void)qov::platform::Cp949ToUtf8(answer.Field(layout->message));
    if (r.receiptKind == 0) {
      (void)qov::platform::Cp949ToUtf8(answer.Field(layout->balanceText));
      const std::string window = answer.Window(layout->balance);
      int32_t value = 0;
      if (!vt::ParseInt32(window, &value)) (void)vt::BadInquiryAmountMessage(window);
      continue;
    }
    const vt::AmountSplit amount = vt::SplitAmount(answer.Window(layout->balance));
    vt::ReceiptFields f;
    f.kind = r.receiptKind;
    f.dateTime = answer.Field(layout->dateTime);
    f.number = "1234567890123";
    f.kindName = vt::KindName(answer.Window(layout->kindCode));
    f.voucherName = answer.Field(layout->voucherName);
    f.price = amount.price;
    f.tax = amount.tax;
    f.total = amount.total;
    f.approvalNo = answer.Field(layout->approvalNo);
    for (int i = 0; i < 4; ++i) f.lines[i] = answer.Field(layout->lines[static_cast<size_t>(i)]);
    f.cancelledDate = (r.receiptKind == 2 || r.receiptKind == 12) ? "20261201" : "";
    const std::string stream = vt::LptStream(vt::ComposeReceipt(f, merchant));
    if (stream.empty()) std::abort();
    if (approved) (void)vt::NotPrintedMessage(f.approvalNo, amount.total, "LPT1");
  }
  return 0;
}
