// Reversal of an approval whose closing EOT never came.
#pragma once

// Runs the reversal on a new connection and writes its result text at the start of answer
// (the first 30 bytes cleared first). Always returns 0, the export's result.
int ReportReversal(const char* hostAddress, long port, const unsigned char* requestFrame, int requestLen,
                   const unsigned char* answerFrame, int answerLen, const char* messageType, char* answer);
