// Reversal of an approval whose closing EOT never came: a reversal frame built from the
// approved request and the host's answer, sent on a new connection until the host's ACK.
#pragma once

// Builds the reversal frame (STX, fields joined by FS, ETX, check byte) at the start of out
// (4096 bytes, no terminating zero added) and returns its length. requestFrame is the request as
// sent, with its check byte; answerFrame the accepted answer. Nothing is written (result 0) for
// a type without a reversal row, an answer whose second field does not begin with "0000", a
// request or answer with fewer fields than the row uses, texts that do not end with ETX and a
// check byte, an identification number of a 7107 or 7407 request that does not decrypt, or a
// frame that would not fit 4096 bytes.
int BuildReversalFrame(const unsigned char* requestFrame, int requestLen,
                       const unsigned char* answerFrame, int answerLen, const char* messageType,
                       unsigned char* out);

// Builds the frame and exchanges it with the host on a new connection; writes "ACK" (3 bytes,
// no terminator) into result when the host acknowledged it, and nothing otherwise.
void SendReversal(const char* hostAddress, long port, const unsigned char* requestFrame,
                  int requestLen, const unsigned char* answerFrame, int answerLen,
                  const char* messageType, char* result);

// Runs the reversal and writes its result text at the start of answer (the first 30 bytes
// cleared first). Always returns 0, the export's result.
int ReportReversal(const char* hostAddress, long port, const unsigned char* requestFrame,
                   int requestLen, const unsigned char* answerFrame, int answerLen,
                   const char* messageType, char* answer);
