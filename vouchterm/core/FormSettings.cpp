#include "vouchterm/core/FormSettings.h"

#include "platform/settings.h"

namespace qov::vouchterm {

const char kSettingsFileName[] = "QOV_Demo.ini";
const char kSettingsSection[] = " QOV파보라가맹점설정 ";

const char kPortOpenError[] = "포트오픈오류, 포트번호설정을 ini에서 확인하세요.";
const char kNoVoucherNumber[] = "이용권NO를 입력하십시요.";
const char kNoAmount[] = "이용금액을 입력하십시요.";
const char kNoOriginalDate[] = "원거래일을 입력하십시요.";
const char kNoOriginalNumber[] = "원거래번호를 입력하십시요.";

MerchantSettings ReadMerchantSettings(const std::string& path) {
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
