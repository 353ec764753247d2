// The four pad dialog exports (qt/PadDialogExports.cpp); qovdll/QOVDLL.h holds their contract.
#pragma once

extern "C" {

// lenOut receives the four-digit length text and dataOut the data or failure text; a null buffer
// is left unwritten.
int CARVIO_Sign_View(int port, const char* line1, int timeoutSec, char* lenOut, char* dataOut);
int CARVIO_Sign_Print(int port, const char* line1, const char* line2, const char* line3,
                      const char* line4, int timeoutSec, char* lenOut, char* dataOut);
int CARVIO_PinNormal(int port, const char* line1, int timeoutSec, char* lenOut, char* dataOut);
// The encrypted PIN block lands in dataOut as binary bytes, counted by the length text rather than
// ended by its zero.
int CARVIO_PinCrypt(int port, const char* cardData, int number, const char* field,
                    const char* line1, int timeoutSec, char* lenOut, char* dataOut);
}
