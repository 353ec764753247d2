// The texts vouchterm shows in its message boxes, as CP949 bytes (converted at the screen).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "vouchterm/core/Xemo.h"

namespace qov::vouchterm {

// The library or its export QOVDataProcPos is missing.
extern const char kCreditModuleError[];

// The name of a request input as the merchant knows it (the number is the voucher number on
// the voucher page, the barcode number on the e-cash page).
std::string RequestInputName(RequestInput input, bool cashPage);

// A request over 1024 bytes, refused before sending: names the input that is too long.
std::string TooLongMessage(RequestInput input, bool cashPage, size_t requestBytes);
// An input holding a control byte, refused before sending.
std::string BadByteMessage(RequestInput input, bool cashPage);

// The server approved, but the receipt did not print.
std::string NotPrintedMessage(const std::string& approvalNo, int32_t total,
                              const std::string& cause);

// The approved inquiry's amount window is not a whole number.
std::string BadInquiryAmountMessage(const std::string& window);

// The cause of an error that carries no text of its own.
extern const char kUnknownErrorCause[];
// An error a handler did not expect, with its cause.
std::string UnexpectedErrorMessage(const std::string& cause);

}  // namespace qov::vouchterm
