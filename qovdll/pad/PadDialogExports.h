// The four exports of the pad dialog: a signature or a PIN through the sign and PIN pad with
// the on-screen dialog. Each blocks its caller until the dialog ends, writes a four-digit
// length text and a data text (both zero-terminated) into the caller's buffers, logs one line
// and returns 0 or a negative result code:
//   -1 time-out, -2 the dialog could not run (no display, no signature key, or a call that
//   cannot wait for the pad: see PadLock.h), -3 port did not open, -4 cancel or end key, -5 too
//   little signature or no PIN data, -6 signature image not built or not stored.
// One pad: a second caller waits until the first call has ended (PadLock.h).
// Length output: at least 5 bytes. Data output: 2048 bytes for the signature exports, 42 for
// the PIN exports (every failure text fits in 25).
#pragma once

extern "C" {

int CARVIO_Sign_View(int port, const char* line1, int timeoutSec, char* lenOut, char* dataOut);
int CARVIO_Sign_Print(int port, const char* line1, const char* line2, const char* line3,
                      const char* line4, int timeoutSec, char* lenOut, char* dataOut);
int CARVIO_PinNormal(int port, const char* line1, int timeoutSec, char* lenOut, char* dataOut);
int CARVIO_PinCrypt(int port, const char* cardData, int number, const char* field,
                    const char* line1, int timeoutSec, char* lenOut, char* dataOut);
}
