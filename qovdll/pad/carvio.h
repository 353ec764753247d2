// The pad link without dialog (the Cat link) behind CARVIO_PinNormalNoDialog: the system's one
// serial link and the pad's parser in one session, and the export. The link's reader thread only
// queues bytes; the parser and the state below belong to the thread that runs the export.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/seriallink.h"
#include "qovdll/core/DeviceSession.h"
#include "qovdll/core/LinkBytes.h"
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

constexpr uint32_t kCatBaud = 38400;

// What CatSession::Await ends with.
enum class CatEvent {
  Answer,    // a good frame gave gnCatState its value (of several, the last)
  TimedOut,  // the deadline passed
  HungUp,    // the pad hung up or failed: no answer can come
};

// The Cat link of one call: the pad's port at 38400 baud 8N1 through the one device session, and
// the parser fed on the calling thread. Its stores are the module variables above.
class CatSession {
 public:
  // Opens the port with the parser and gnCatRun reset; false with nothing left open.
  bool Open(int port);
  void Close();
  // True when every byte went out within the links' write budget.
  bool Write(const void* bytes, size_t count);
  // Sleeps until the pad sends, then parses every byte queued by now, so that of two answers
  // that came together the later one stands; returns once a good frame has set gnCatState,
  // the deadline has passed or the pad has hung up.
  CatEvent Await(qov::platform::Deadline until);

 private:
  void Apply(int state);

  qov::DeviceSession link_{kCatBaud};
  qov::pad::PadParser parser_{qov::pad::PadStrictness::Checked};
};

int OpenCatPort(int port);
void CloseCatPort();
int WriteCatPort(const unsigned char* bytes, int count);
int SendCatBytes(const unsigned char* bytes, int count);
int SendCatReset();
int SendCatPinRequest(int flag, int firstNumber, const char* line1, const char* line2,
                      const char* line3, const char* line4, int lastNumber);
