// The main form's settings file and the texts of its own message boxes, as CP949 bytes: the
// settings file, its section and its key names are CP949, and the texts are converted only at
// the screen.
#pragma once
#include <string>

namespace qov::vouchterm {

// The settings file beside the program.
extern const char kSettingsFileName[];
// Its section; the name begins and ends with one blank.
extern const char kSettingsSection[];

struct MerchantSettings {
  int printerPort = 0;  // 0: "LPT1"; n above 0: COMn
  std::string merchantName;
  std::string terminalId;
  std::string bizNo;
  std::string telNo;
  std::string address;
};

// Reads the six keys in their order. A missing or unreadable file, a missing key, or a port
// value that is no 32-bit number gives the defaults (port 0, empty texts), silently. A file
// that is not valid CP949 is still read by the same rules, after one warning line to the daily
// log ($HOME/Log/YYYYMMDD.log) and to standard error.
MerchantSettings ReadMerchantSettings(const std::string& path);

// The serial port name of a printer-port setting above 0: "COM3" for 3.
std::string PrinterPortName(int printerPort);

// The printer port did not open at start-up.
extern const char kPortOpenError[];

// Input checks of the use and cancel buttons.
extern const char kNoVoucherNumber[];
extern const char kNoAmount[];
extern const char kNoOriginalDate[];
extern const char kNoOriginalNumber[];

}  // namespace qov::vouchterm
