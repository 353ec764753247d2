/*
 * Builds the CP949 texts that the form shows in its message boxes and on its pages. The messages
 * about refused requests begin with the input's name as the merchant knows it, which is taken from
 * the request input and whether the page is the cash page. The other texts combine fixed Korean
 * phrases with the approval number, an amount, a window read from the answer or an exception's
 * text.
 */
#include "vouchterm/core/Texts.h"

#include "vouchterm/core/Receipt.h"

namespace qov::vouchterm {

const char kCreditModuleError[] = "신용모듈오류";
const char kUnknownErrorCause[] = "알 수 없는 오류";

// RequestInput::None has no name, so a message built with it starts directly with the phrase that
// follows the name.
std::string RequestInputName(RequestInput input, bool cashPage) {
  switch (input) {
    case RequestInput::TerminalId: return "단말기ID(설정)";
    case RequestInput::Number: return cashPage ? "바코드번호" : "이용권번호";
    case RequestInput::BizNo: return "사업자번호(설정)";
    case RequestInput::ApprovalNo: return "원거래번호";
    case RequestInput::Date: return "원거래일";
    case RequestInput::None: break;
  }
  return std::string();
}

// requestBytes is the size of the whole request frame, not of the named input, and it is shown
// next to the 1024-byte limit.
std::string TooLongMessage(RequestInput input, bool cashPage, size_t requestBytes) {
  return RequestInputName(input, cashPage) + " 입력이 너무 깁니다 (요청 " +
         std::to_string(requestBytes) + "바이트, 최대 " + std::to_string(kMaxRequestText) +
         "바이트). 요청을 보내지 않았습니다.";
}

std::string BadByteMessage(RequestInput input, bool cashPage) {
  return RequestInputName(input, cashPage) +
         " 입력에 쓸 수 없는 제어 문자가 있습니다. 요청을 보내지 않았습니다.";
}

// FormatAmount right-aligns its result in 25 characters. The leading blanks are cut here so the
// amount follows its label directly, for example "15,000원".
std::string NotPrintedMessage(const std::string& approvalNo, int32_t total,
                              const std::string& cause) {
  std::string amount = FormatAmount(total);
  amount.erase(0, amount.find_first_not_of(' '));
  return "거래가 승인되었으나 영수증을 인쇄하지 못했습니다. 같은 거래를 다시 하지 마십시오.\n"
         "승인번호 : " +
         approvalNo +
         "\n"
         "금    액 : " +
         amount +
         "원\n"
         "원    인 : " +
         cause;
}

std::string BadInquiryAmountMessage(const std::string& window) {
  return "조회한 이용권 금액이 숫자가 아닙니다 : [" + window + "]";
}

std::string UnexpectedErrorMessage(const std::string& cause) {
  return "오류가 발생했습니다 : " + cause;
}

}  // namespace qov::vouchterm
