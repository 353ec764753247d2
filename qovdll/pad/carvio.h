// The pad link without dialog (the Cat link) behind CARVIO_PinNormalNoDialog: a serial link of
// its own, a reader that parses the pad's answers into module-level state, and the export.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

// Values of gnCatState: the pad's last answer.
constexpr int STATE_NONE = 0, STATE_ACK = 1, STATE_ESC = 2, STATE_NAK = 3, STATE_EOT = 4,
              STATE_ACK_B5 = 5, STATE_ACK_BC = 6, STATE_ACK_B3 = 7, STATE_STATUS_ERR = 11;

constexpr int kCatDataSize = 4096;
constexpr int kCatMaxLen = 2048;  // the largest LEN the reader takes

// The Cat link's state, one set per process (exports are called one at a time).
extern std::atomic<int> gnCatState;
extern std::atomic<int> gnCatRun;
extern unsigned char gCatData[kCatDataSize];  // data of the last 0xB3 frame, under gCatDataLock
extern int gnCatDataLen;
extern std::mutex gCatDataLock;

// The reader's frame parser. Feed one byte at a time; a good frame sets gnCatState (and for
// 0xB3 stores its data first); a bad one is dropped and changes nothing.
class CCatParser {
 public:
  void Feed(unsigned char c);
  void Reset();
  ~CCatParser();

 private:
  enum Phase { HUNTING, LENGTH, BODY, CHECK, SHORT_STATUS };
  void Act();
  Phase phase_ = HUNTING;
  unsigned char frame_[kCatDataSize] = {};  // from the length's high byte on
  int count_ = 0;
  int len_ = 0;
};

int OpenCatPort(int port);
void CloseCatPort();
int WriteCatPort(const unsigned char* bytes, int count);
int SendCatBytes(const unsigned char* bytes, int count);
int ReadCatPort(unsigned char* buffer, int maximum);
int SendCatReset();
int SendCatPinRequest(int flag, int firstNumber, const char* line1, const char* line2, const char* line3,
                      const char* line4, int lastNumber);

// Result codes of CARVIO_PinNormalNoDialog.
constexpr int PIN_OK = 0, PIN_TIMEOUT = -1, PIN_PAD_FAULT = -2, PIN_PORT_FAILED = -3, PIN_CANCELLED = -4,
              PIN_NO_DATA = -5;

extern "C" int CARVIO_PinNormalNoDialog(int port, const char* prompt, int timeoutSec, char* lenOut,
                                        char* dataOut);
