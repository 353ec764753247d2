// The payment-terminal exports.
#pragma once

extern "C" {
// request: STX .. ETX followed by at least two zero bytes (the first receives the check byte).
// response: 4096 bytes, zero-filled by the caller. Result 0: the response frame STX .. ETX and
// a zero byte; -1 to -5: a failure text without a terminating zero.
int K7700_AuthReq(int port, char* request, char* response);
// The same call under the other terminal family's name.
int ZIZODIVO_AuthReq(int port, char* request, char* response);
}
