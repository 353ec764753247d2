// The pad link without dialog (the Cat link) behind CARVIO_PinNormalNoDialog: the system's one
// serial link, the Cat parser and the export. The link's reader thread only queues bytes; the
// parser and the state below belong to the thread that runs the export.
#pragma once
#include <cstdint>

#include "qovdll/hostlink/LinkBytes.h"
#include "qovdll/pad/PadParser.h"
#include "qovdll/pad/PadResult.h"

// Values of gnCatState: the pad's last answer.
constexpr int STATE_NONE = 0, STATE_ACK = 1, STATE_ESC = 2, STATE_NAK = 3, STATE_EOT = 4,
              STATE_ACK_B5 = 5, STATE_ACK_BC = 6, STATE_ACK_B3 = 7, STATE_STATUS_ERR = 11;

// The Cat link's state, one set per process: the pad exports' lock gives it to one call at a
// time.
extern int gnCatState;
extern int gnCatRun;
extern unsigned char gCatData[qov::kFrameStoreSize];  // data of the last 0xB3 frame
extern int gnCatDataLen;

// The state of gnCatState that a frame reported by the link's parser (PadStrictness::Checked)
// gives: STATE_NONE for every other event and for a command the link does not know.
int CatStateOf(qov::pad::PadEvent event, const qov::pad::PadParser& parser);

int OpenCatPort(int port);
void CloseCatPort();
int WriteCatPort(const unsigned char* bytes, int count);
int SendCatBytes(const unsigned char* bytes, int count);
int SendCatReset();
int SendCatPinRequest(int flag, int firstNumber, const char* line1, const char* line2,
                      const char* line3, const char* line4, int lastNumber);

extern "C" int CARVIO_PinNormalNoDialog(int port, const char* prompt, int timeoutSec, char* lenOut,
                                        char* dataOut);
