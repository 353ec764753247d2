// The host-link export: one request to the payment host and its answer back.
#pragma once

extern "C" {
// Result 1: answer begins with the host's answer frame as received (at most 4096 bytes).
// Result 0: answer begins with a failure or reversal text, without a terminating zero.
int QOVDataProcPos(const char* hostAddress, int port, const char* request, char* answer);
}
