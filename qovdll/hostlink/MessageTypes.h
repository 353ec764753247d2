// The message types the host link knows, in one table: which approvals wait for the host's
// EOT, which reversal frame cancels them and the text that reports a reversal done.
#pragma once

namespace qov {

struct MessageType {
  int code;              // the four type characters as a number
  bool waitsForEot;      // an approval must be followed by the host's EOT
  int reversal;          // the reversal frame's type
  bool decryptsIdent;    // the reversal carries the request's identification number decrypted
  const char* doneText;  // the text of an acknowledged reversal; null: the text of other types
};

// The row of code, or null for a type the link does not know.
const MessageType* FindMessageType(int code);

// The four characters of type as a number when all four are digits, else -1.
int MessageTypeCode(const char* type);

}  // namespace qov
