// The pad link without dialog (the Cat link) behind CARVIO_PinNormalNoDialog: the system's one
// serial link, the Cat parser and the export. The link's reader thread only queues bytes; the
// parser and the state below belong to the thread that runs the export.
#pragma once
#include <cstdint>

// Values of gnCatState: the pad's last answer.
constexpr int STATE_NONE = 0, STATE_ACK = 1, STATE_ESC = 2, STATE_NAK = 3, STATE_EOT = 4,
              STATE_ACK_B5 = 5, STATE_ACK_BC = 6, STATE_ACK_B3 = 7, STATE_STATUS_ERR = 11;

constexpr int kCatDataSize = 4096;
constexpr int kCatMaxLen = 2048;  // the largest LEN the reader takes

// The Cat link's state, one set per process: the pad exports' lock gives it to one call at a
// time.
extern int gnCatState;
extern int gnCatRun;
extern unsigned char gCatData[kCatDataSize];  // data of the last 0xB3 frame
extern int gnCatDataLen;

// The reader's frame parser, read by position: STX, then either 0xB1 and a short status frame
// of fixed size, or LEN (big-endian), the command, LEN - 2 data bytes, ETX and the check byte.
// Feed one byte at a time; it reports the state that a good frame gives (STATE_NONE for every
// other byte) and, for 0xB3, keeps the frame's data until the next frame begins. A bad frame
// (wrong check byte, missing ETX, LEN 0 or above kCatMaxLen) reports nothing. It does no I/O.
class CCatParser {
 public:
  int Feed(unsigned char c);
  void Reset();
  ~CCatParser();
  // The data of the 0xB3 frame just reported (between its command byte and ETX).
  const unsigned char* Data() const { return frame_ + 3; }
  int DataLength() const { return len_ - 2; }

 private:
  enum Phase { HUNTING, LENGTH, BODY, CHECK, SHORT_STATUS };
  int Act() const;
  Phase phase_ = HUNTING;
  unsigned char frame_[kCatDataSize] = {};  // from the length's high byte on
  int count_ = 0;
  int len_ = 0;
};

int OpenCatPort(int port);
void CloseCatPort();
int WriteCatPort(const unsigned char* bytes, int count);
int SendCatBytes(const unsigned char* bytes, int count);
int SendCatReset();
int SendCatPinRequest(int flag, int firstNumber, const char* line1, const char* line2,
                      const char* line3, const char* line4, int lastNumber);

// Result codes of the pad exports: CARVIO_PinNormalNoDialog and the four dialog exports, whose
// dialog ends with one of them in m_nResult.
constexpr int PAD_OK = 0, PAD_TIMEOUT = -1, PAD_FAULT = -2, PAD_PORT_FAILED = -3,
              PAD_CANCELLED = -4, PAD_NO_DATA = -5, PAD_SIGN_NOT_STORED = -6;

extern "C" int CARVIO_PinNormalNoDialog(int port, const char* prompt, int timeoutSec, char* lenOut,
                                        char* dataOut);
