// Log masking benchmark: how often the log's masking step hides digits that are no card number,
// over 10,000 random voucher frames (XEMO requests as the terminal builds them and answers laid
// out in their fixed windows, none holding a card number), and its time per line.
//   digits hidden / all digits, frames with a hidden digit / all frames, per kind of frame
//   microseconds per masked line, and the share that the step of lone 13-19 digit runs hid
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "qovdll/core/LogMask.h"
#include "vouchterm/core/Xemo.h"

namespace vt = qov::vouchterm;

namespace {

std::mt19937 gRandom(20261216);

std::string Digits(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('0' + gRandom() % 10);
  return s;
}

int Between(int low, int high) { return low + static_cast<int>(gRandom() % (high - low + 1)); }

// A date and time of 2026 as the host writes it: YYYYMMDDhhmmss.
std::string DateTime() {
  char t[15];
  std::snprintf(t, sizeof t, "2026%02d%02d%02d%02d%02d", Between(1, 12), Between(1, 28),
                Between(0, 23), Between(0, 59), Between(0, 59));
  return t;
}

// text at its 1-based window in body, blank-padded to the window's length.
void Put(std::string& body, vt::AnswerWindow w, const std::string& text) {
  if (w.len == 0) return;
  if (body.size() < w.pos - 1 + w.len) body.resize(w.pos - 1 + w.len, ' ');
  body.replace(w.pos - 1, w.len, (text + std::string(w.len, ' ')).substr(0, w.len));
}

const char* const kTypes[] = {vt::kVoucherInquiry, vt::kVoucherUse, vt::kVoucherCancel,
                              vt::kCashApproval, vt::kCashCancel};

std::string Request(const char* type) {
  vt::RequestInputs in;
  in.terminalId = Digits(10);
  in.number = Digits(13);
  in.bizNo = Digits(10);
  in.approvalNo = Digits(Between(8, 16));
  in.date = DateTime().substr(0, 8);
  in.amount = vt::SplitAmount(std::to_string(Between(1, 5000) * 100));
  return vt::BuildXemoRequest(type, in).text;
}

std::string Answer(const char* type) {
  const vt::XemoAnswerLayout& at = *vt::AnswerLayoutOf(type);
  std::string body;
  Put(body, at.resultCode, "0000");
  Put(body, at.message, "APPROVED " + Digits(6));
  Put(body, at.balanceText, "BALANCE");
  Put(body, at.balance, std::to_string(Between(0, 500000)));
  Put(body, at.approvalNo, Digits(Between(8, 16)));
  Put(body, at.dateTime, DateTime());
  Put(body, at.kindCode, "CT0" + std::to_string(Between(1, 4)));
  Put(body, at.voucherName, "ROAD PASS " + std::to_string(Between(1, 10)) + "0000");
  for (const vt::AnswerWindow& w : at.lines) Put(body, w, "CALL 1588-" + Digits(4));
  return "\x02" + body + "\x03";
}

// The yardstick: the step as it was before, which masked only a run of 13 to 19 digits standing
// alone, four digits before its last four.
void MaskLoneRuns(const std::string& text, std::string& out) {
  out = text;
  for (size_t i = 0; i < text.size();) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    const size_t n = end - i;
    unsigned sum = 0;
    for (size_t k = 0; k < n; ++k) {
      unsigned d = static_cast<unsigned>(text[end - 1 - k] - '0');
      if (k % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
      sum += d;
    }
    if (n >= 13 && n <= 19 && sum % 10 == 0) out.replace(end - 8, 4, "****");
    i = end;
  }
}

struct Count {
  long frames = 0, touched = 0, digits = 0, hidden = 0, hiddenBefore = 0;
  double seconds = 0;
};

void Mask(const std::string& frame, Count& c) {
  std::string out(frame.size(), '\0');
  const auto start = std::chrono::steady_clock::now();
  MaskCardNumbers(frame.data(), frame.size(), out.data(), out.size());
  c.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  long hidden = 0;
  for (size_t i = 0; i < frame.size(); ++i) {
    if (frame[i] >= '0' && frame[i] <= '9') ++c.digits;
    if (out[i] != frame[i]) ++hidden;
  }
  std::string before;
  MaskLoneRuns(frame, before);
  for (size_t i = 0; i < frame.size(); ++i) c.hiddenBefore += before[i] != frame[i];
  ++c.frames;
  c.hidden += hidden;
  if (hidden > 0) ++c.touched;
}

void Print(const char* name, const Count& c) {
  std::printf("%-10s %6ld frames  %5.1f%% with a hidden digit  %7ld of %8ld digits hidden (%.2f%%)"
              "  %.2f us per line  (lone runs only: %.2f%%)\n",
              name, c.frames, 100.0 * c.touched / c.frames, c.hidden, c.digits,
              100.0 * c.hidden / c.digits, 1e6 * c.seconds / c.frames,
              100.0 * c.hiddenBefore / c.digits);
}

}  // namespace

int main() {
  Count requests, answers, all;
  for (int i = 0; i < 10000; ++i) {
    const char* type = kTypes[gRandom() % 5];
    const std::string frame = i % 2 == 0 ? Request(type) : Answer(type);
    Mask(frame, i % 2 == 0 ? requests : answers);
    Mask(frame, all);
  }
  Print("requests", requests);
  Print("answers", answers);
  Print("all", all);
  return 0;
}
