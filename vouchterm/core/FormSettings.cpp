#include "vouchterm/core/FormSettings.h"

#include <cstdio>

#include "platform/cp949.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "qovdll/core/Log.h"

namespace qov::vouchterm {

const char kSettingsFileName[] = "QOV_Demo.ini";
const char kSettingsSection[] = " QOV파보라가맹점설정 ";

const char kPortOpenError[] = "포트오픈오류, 포트번호설정을 ini에서 확인하세요.";
const char kNoVoucherNumber[] = "이용권NO를 입력하십시요.";
const char kNoAmount[] = "이용금액을 입력하십시요.";
const char kNoOriginalDate[] = "원거래일을 입력하십시요.";
const char kNoOriginalNumber[] = "원거래번호를 입력하십시요.";

namespace {

// A settings file saved in another encoding (UTF-8, most often) matches none of the CP949 names,
// and the form would start with empty merchant data without a word: one line says so.
void WarnWhenNotCp949(const std::string& path) {
  std::string bytes;
  if (qov::platform::ReadWholeFile(path, &bytes) != qov::platform::ReadStatus::Ok) return;
  bool exact = true;
  qov::platform::Cp949ToUtf8(bytes, &exact);
  if (exact) return;
  const std::string line = "vouchterm: warning: the settings file " + path +
                           " is not CP949 text, so its section and keys are not found; convert "
                           "it from UTF-8 to CP949";
  WriteLog(line.c_str());
  std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

MerchantSettings ReadMerchantSettings(const std::string& path) {
  WarnWhenNotCp949(path);
  const qov::platform::ProfileFile ini(path);
  MerchantSettings s;
  s.printerPort = ini.ReadInt(kSettingsSection, "프린트포트", 0);
  s.merchantName = ini.ReadString(kSettingsSection, "가맹점명", "");
  s.terminalId = ini.ReadString(kSettingsSection, "단말기ID", "");
  s.bizNo = ini.ReadString(kSettingsSection, "사업자번호", "");
  s.telNo = ini.ReadString(kSettingsSection, "전화번호", "");
  s.address = ini.ReadString(kSettingsSection, "가맹점주소", "");
  return s;
}

std::string PrinterPortName(int printerPort) { return "COM" + std::to_string(printerPort); }

}  // namespace qov::vouchterm
