// Plausible transaction-server answers to the five voucher and e-cash request types, laid out
// at the answer's fixed body positions. Used by the demo server and by tests.
#pragma once
#include <string>

namespace qov::tools {

struct XemoAnswerFields {
  std::string resultCode = "0000";
  std::string message;        // body 5, 100 bytes
  std::string message2;       // inquiry: body 169, 100 bytes
  std::string voucherAmount;  // inquiry: body 273, 9 bytes
  std::string approvalNo;     // body 125, 20 bytes
  std::string dateTime;       // 14 digits; body 145 (use, approval) or 159 (cancels)
  std::string kindCode;       // body 159 (use) or 173 (voucher cancel)
  std::string voucherName;    // body 163 (use) or 177 (voucher cancel)
  std::string lines[4];       // body 272, 302, 332, 362, 30 bytes each
};

// The answer body (between STX and ETX) for a request type ("9100", "9000", "9002", "9300",
// "9302").
std::string XemoAnswerBody(const std::string& type, const XemoAnswerFields& fields);

// The whole answer frame (STX, body, ETX, check byte) the demo server gives a request frame:
// approved, with a message and fields made from the request. A request that is not one of the
// five types is refused with result code "9999".
std::string DemoXemoAnswer(const std::string& requestFrame);

}  // namespace qov::tools
