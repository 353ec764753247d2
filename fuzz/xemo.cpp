// vouchterm's reading of a XEMO answer on any bytes: the answer buffer as the library fills it
// (up to its first zero, at most 4096 bytes), every window and field the form reads, their
// screen texts, the inquiry amount, and the receipt composed of the answer's fields.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/cp949.h"
#include "vouchterm/core/Receipt.h"
#include "vouchterm/core/Texts.h"
#include "vouchterm/core/Xemo.h"

namespace vt = qov::vouchterm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) size = 4096;
  const char* text = reinterpret_cast<const char*>(data);
  const vt::XemoAnswer answer(text, size);
  if (answer.text().size() > size || answer.body().size() > answer.text().size()) std::abort();

  const std::string message = answer.Field(5, 100);
  (void)qov::platform::Cp949ToUtf8(message);
  const bool approved = answer.Approved();
  (void)qov::platform::Cp949ToUtf8(answer.Field(169, 100));
  const std::string window = answer.Window(273, 9);
  int32_t value = 0;
  if (!vt::ParseInt32(window, &value)) (void)vt::BadInquiryAmountMessage(window);

  const vt::AmountSplit amount = vt::SplitAmount(answer.Window(273, 9));
  vt::MerchantInfo merchant{"T0001", "merchant", "1234567890", "02-000-0000", "address"};
  for (int kind : {1, 2, 11, 12}) {
    const bool cancel = kind == 2 || kind == 12;
    vt::ReceiptFields f;
    f.kind = kind;
    f.dateTime = answer.Field(cancel ? 159 : 145, 14);
    f.number = "1234567890123";
    f.kindName = vt::KindName(answer.Window(kind == 1 ? 159 : 173, 4));
    f.voucherName = answer.Field(kind == 1 ? 163 : 177, 100);
    f.price = amount.price;
    f.tax = amount.tax;
    f.total = amount.total;
    f.approvalNo = answer.Field(125, 20);
    f.lines[0] = answer.Field(272, 30);
    f.lines[1] = answer.Field(302, 30);
    f.lines[2] = answer.Field(332, 30);
    f.lines[3] = answer.Field(362, 30);
    f.cancelledDate = cancel ? "20261201" : "";
    const std::string stream = vt::LptStream(vt::ComposeReceipt(f, merchant));
    if (stream.empty()) std::abort();
    if (approved) (void)vt::NotPrintedMessage(f.approvalNo, amount.total, "LPT1");
  }
  return 0;
}
