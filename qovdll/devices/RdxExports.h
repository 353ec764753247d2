// The card reader's exports; their contract is written in qovdll/QOVDLL.h.
#pragma once
#include "qovdll/core/Export.h"

// Each of the five reading exports returns the number of bytes it wrote into result, or -3 with
// the port's text when the port cannot open. A null result sends nothing.
QOV_EXPORT int RDX2200_Logon(int port, int timeoutSec, const char* logonText, char* result);
QOV_EXPORT int RDX2200_CDNo_Req(int port, int timeoutSec, const char* field10, const char* field7,
                                char* result);
QOV_EXPORT int RDX2200_MShipNo_Req(int port, int timeoutSec, const char* field10,
                                   const char* field7, char* result);
QOV_EXPORT int RDX2200_CashRctNo_Req(int port, int timeoutSec, const char* field10,
                                     const char* field7, char* result);
QOV_EXPORT int RDX2200_CD_MSHIP_Req(int port, int timeoutSec, const char* field10,
                                    const char* field7, char* result);
// The second argument is never read. On success the result is 0 and result is left unwritten. A
// length outside 0..255, or missing data with a nonzero length, is refused with -3 before the port
// opens.
QOV_EXPORT int RDX2200_CAT_LOGON_RES(int port, int unused, const char* data, int length,
                                     char* result);
