// The pad's exports: the four dialog exports (qt/PadDialogExports.cpp) and the PIN entry without
// dialog (carvio.cpp); their contract is written in qovdll/QOVDLL.h.
#pragma once
#include "qovdll/core/Export.h"

QOV_EXPORT int CARVIO_Sign_View(int port, const char* line1, int timeoutSec, char* lenOut,
                                char* dataOut);
QOV_EXPORT int CARVIO_Sign_Print(int port, const char* line1, const char* line2, const char* line3,
                                 const char* line4, int timeoutSec, char* lenOut, char* dataOut);
QOV_EXPORT int CARVIO_PinNormal(int port, const char* line1, int timeoutSec, char* lenOut,
                                char* dataOut);
QOV_EXPORT int CARVIO_PinCrypt(int port, const char* cardData, int number, const char* field,
                               const char* line1, int timeoutSec, char* lenOut, char* dataOut);
QOV_EXPORT int CARVIO_PinNormalNoDialog(int port, const char* prompt, int timeoutSec, char* lenOut,
                                        char* dataOut);
