#include "qovdll/hostlink/Reversal.h"

#include <cstdio>
#include <cstring>

#include "qovdll/hostlink/Log.h"

// Until the reversal frames are built, an approval without EOT is reported as a failed
// reversal: the caller must not take it for an approval.
int ReportReversal(const char* hostAddress, long port, const unsigned char* requestFrame, int requestLen,
                   const unsigned char* answerFrame, int answerLen, const char* messageType, char* answer) {
  (void)hostAddress, (void)port, (void)requestFrame, (void)requestLen, (void)answerFrame, (void)answerLen,
      (void)messageType;
  static const char kFailed[] = "망취소 실패";
  std::memset(answer, 0, 30);
  std::memcpy(answer, kFailed, std::strlen(kFailed));
  char line[64];
  std::snprintf(line, sizeof line, "DLL->APP] %s", kFailed);
  WriteLog(line);
  return 0;
}
