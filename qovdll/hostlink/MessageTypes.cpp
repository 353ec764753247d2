/*
 * Holds the message-type table and its two lookups. MessageTypeCode turns four type characters
 * into a number, and FindMessageType matches that number against the table's codes.
 */
#include "qovdll/hostlink/MessageTypes.h"

namespace qov {

namespace {

constexpr const char* kCredit = "신용 망취소 완료";
constexpr const char* kCash = "현금 망취소 완료";
constexpr const char* kPayback = "PayBack망취소 완료";
constexpr const char* kPoint = "포인트 망취소 완료";

// 1200 and 1205 never wait for an EOT, so the exchange never reverses them; the builder still
// knows their frame.
constexpr MessageType kMessageTypes[] = {
    {1100, true, 1109, false, kCredit},  {1103, true, 1109, false, kCredit},
    {1104, true, 1109, false, kCredit},  {1105, true, 1109, false, kCredit},
    {1106, true, 1109, false, kCredit},  {1200, false, 1109, false, nullptr},
    {1205, false, 1109, false, kCredit}, {1900, true, 1909, false, kPayback},
    {1904, true, 1909, false, kPayback}, {5100, true, 5109, false, kPoint},
    {5200, true, 5209, false, kPoint},   {5400, true, 5409, false, kPoint},
    {7100, true, 7109, false, kCash},    {7107, true, 7109, true, kCash},
    {7400, true, 7109, false, kCash},    {7407, true, 7109, true, kCash},
};

}  // namespace

// A linear scan in which the first row with that code wins; the -1 from MessageTypeCode matches no
// row.
const MessageType* FindMessageType(int code) {
  for (const MessageType& type : kMessageTypes)
    if (type.code == code) return &type;
  return nullptr;
}

int MessageTypeCode(const char* type) {
  if (type == nullptr) return -1;
  int code = 0;
  // Exactly four characters are read: "1100" gives 1100, while "11A0" stops at 'A' and a shorter
  // text stops at its terminator, both giving -1.
  for (int i = 0; i < 4; ++i) {
    if (type[i] < '0' || type[i] > '9') return -1;
    code = code * 10 + (type[i] - '0');
  }
  return code;
}

}  // namespace qov
