/*
 * Builds a transaction-server answer body by writing each field into a fixed 1-based byte window
 * of a blank-filled body; DemoXemoAnswer chooses the fields from the request's type and wraps the
 * body in a frame with Frame. Which windows are written, and how long the body is, depend on the
 * type and on whether the result code is "0000".
 */
#include "tools/scripthost/XemoAnswers.h"

#include <cstdio>
#include <ctime>

#include "tools/scripthost/ScriptedHost.h"

namespace qov::tools {
namespace {

// Writes text into the 1-based body window [position, position + width), cut to the width.
void Put(std::string& body, size_t position, size_t width, const std::string& text) {
  // Position is 1-based, so Put(body, 5, 100, text) fills indices 4 to 103; growing the body with
  // blanks first keeps replace inside the string.
  size_t at = position - 1;
  if (body.size() < at + width) body.resize(at + width, ' ');
  // The text is cut or blank-padded to exactly width bytes, so the body's length never changes
  // here.
  body.replace(at, width,
               text.substr(0, width) + std::string(width - std::min(width, text.size()), ' '));
}

}  // namespace

std::string XemoAnswerBody(const std::string& type, const XemoAnswerFields& f) {
  std::string body(391, ' ');
  Put(body, 1, 4, f.resultCode);
  Put(body, 5, 100, f.message);
  // A refusal carries only the 4-byte code and the 100-byte message: 104 bytes.
  if (f.resultCode != "0000") return body.substr(0, 104);
  bool cancel = type == "9002" || type == "9302";
  if (type == "9100") {
    Put(body, 169, 100, f.message2);
    Put(body, 273, 9, f.voucherAmount);
    // The inquiry's last field ends at 273 + 9 - 1 = 281.
    return body.substr(0, 281);
  }
  Put(body, 125, 20, f.approvalNo);
  Put(body, cancel ? 159 : 145, 14, f.dateTime);
  if (type == "9000") {
    Put(body, 159, 4, f.kindCode);
    Put(body, 163, 100, f.voucherName);
  } else if (type == "9002") {
    Put(body, 173, 4, f.kindCode);
    Put(body, 177, 95, f.voucherName);  // the name window runs on into line 1
  }
  // The windows 272, 302, 332 and 362 end at 391, the body's full length.
  for (int i = 0; i < 4; ++i) Put(body, 272 + 30 * static_cast<size_t>(i), 30, f.lines[i]);
  return body;
}

std::string DemoXemoAnswer(const std::string& requestFrame) {
  // The type is the four bytes at offsets 6 to 9; a frame shorter than 10 bytes gives an empty
  // type, which falls through to the refusal.
  std::string type = requestFrame.size() >= 10 ? requestFrame.substr(6, 4) : std::string();
  XemoAnswerFields f;
  time_t now = std::time(nullptr);
  tm parts{};
  localtime_r(&now, &parts);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  static unsigned serial = 0;
  char approval[32];
  // The first eight digits of the stamp, then the serial modulo 100000000 in eight digits: 16
  // characters for the 20-byte window, the first call ending in 00000001.
  std::snprintf(approval, sizeof approval, "%.8s%08u", stamp, ++serial % 100000000u);
  f.approvalNo = approval;
  f.dateTime = stamp;
  f.lines[0] = "이용해 주셔서 감사합니다";
  f.lines[1] = "고객센터 1588-0000";
  if (type == "9100") {
    f.message = "조회가 완료되었습니다";
    f.message2 = "사용 가능한 이용권입니다";
    f.voucherAmount = "000010000";
  } else if (type == "9000") {
    f.message = "이용권 사용이 승인되었습니다";
    f.kindCode = "CT02";
    f.voucherName = "로드 이용권 1만원";
  } else if (type == "9002") {
    f.message = "이용권 사용이 취소되었습니다";
    f.kindCode = "CT02";
    f.voucherName = "로드 이용권 1만원";
  } else if (type == "9300") {
    f.message = "결제가 승인되었습니다";
  } else if (type == "9302") {
    f.message = "결제가 취소되었습니다";
  } else {
    f.resultCode = "9999";
    f.message = "알 수 없는 거래입니다";
  }
  return Frame(XemoAnswerBody(type, f));
}

}  // namespace qov::tools
