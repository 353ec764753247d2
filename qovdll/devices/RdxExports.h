// The card reader's exports. Results of the five reading exports are texts written at the
// start of the caller's buffer without a terminating zero: "00" and the data, "01" refused,
// "02" time-out, "04" device fault; the result is their byte count, or -3 when the port does
// not open ("Com 포트[nn] 이상입니다").
#pragma once

extern "C" {
// port, time-out in seconds, logon text (at most 10 bytes are sent), result buffer.
int RDX2200_Logon(int port, int timeoutSec, const char* logonText, char* result);
// port, time-out in seconds, the 10-byte field, the 7-byte field, result buffer (52 bytes).
int RDX2200_CDNo_Req(int port, int timeoutSec, const char* field10, const char* field7,
                     char* result);
// As RDX2200_CDNo_Req; result buffer of 1035 bytes (20 records at most).
int RDX2200_MShipNo_Req(int port, int timeoutSec, const char* field10, const char* field7,
                        char* result);
int RDX2200_CashRctNo_Req(int port, int timeoutSec, const char* field10, const char* field7,
                          char* result);
// As RDX2200_CDNo_Req; result buffer of 1074 bytes (20 records at most).
int RDX2200_CD_MSHIP_Req(int port, int timeoutSec, const char* field10, const char* field7,
                         char* result);
// Sends the logon response (0 to 255 data bytes) and acknowledges whatever comes within 1 s:
// 0, or -3 when the port does not open or the data length is outside 0 to 255.
int RDX2200_CAT_LOGON_RES(int port, int unused, const char* data, int length, char* result);
}
