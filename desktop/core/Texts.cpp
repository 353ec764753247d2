/*
 * Defines the launcher's fixed CP949 texts: window titles, program paths, dialog questions and
 * notices, and the two auto-start toggles. It also holds three functions that splice a caller's
 * text into a fixed message. Each toggle pairs a Run-key value name and its data with a caption
 * for each state and a question and title for each change.
 */
#include "desktop/core/Texts.h"

namespace qov::desktop {

const char kApplicationTitle[] = "DESKTOP";
const char kVersionCaption[] = "ver.2007.0.1.XXX PLUMVALE_X";

// The shade characters are CP949 A2 C6 (U+2592).
const char kPosWindowTitle[] = "▒PLUMVALE-X▒";
const char kPosProgram[] = "C:\\plumvale\\Plumvale_X.exe";
const char kRadioWindowTitle[] = "WAVEHOUSE";
const char kRadioProgram[] = "C:\\plumvale\\Wavehouse.exe";
// Unlike the two program paths above, this one has no drive or folder, only a name.
const char kVouchtermProgram[] = "vouchterm";

const char kRadioRestartQuestion[] = "라디오가 실행중입니다. 다시 실행하시겠습니까?";
const char kRadioRestartTitle[] = "라디오재실행";
const char kPowerOffQuestion[] = "종료 하시겠습니까?";

// The initializer follows AutostartToggle's field order: value name, value data, both captions,
// then the register question and title, then the delete question and title. All fields are const
// char*, so a reordered list would still compile and silently swap texts.
const AutostartToggle kLauncherToggle = {
    "PlumvaleXDesktop",
    "C:\\plumvale\\DeskTop.exe",
    "시작프로그램에 등록하기>>",
    "시작프로그램에 삭제하기>>",
    "시작프로그램에 등록하시겠습니까?",
    "시작프로그램에등록하기",
    "시작프로그램에서 삭제하시겠습니까?",
    "시작프로그램에삭제하기",
};
const AutostartToggle kCaptureToggle = {
    "Tavik",
    "C:\\plumvale\\Tavik.exe",
    "IP캡쳐프로그램 등록하기>>",
    "IP캡쳐프로그램 삭제하기>>",
    "IP캡쳐프로그램을 등록하시겠습니까?",
    "IP캡쳐프로그램 등록하기",
    "IP캡쳐프로그램을 삭제하시겠습니까?",
    "IP캡쳐프로그램 삭제하기",
};
const char kRegisteredNotice[] = "등록되었습니다.";
const char kDeletedNotice[] = "삭제되었습니다.";

const char kSingleStoreCaption[] = "단독매장 모드  설정하기>>";
const char kManualCaption[] = "운영자메뉴얼   다운로드>>";
const char kPictureCaption[] = "버젼별 이미지  교체하기>>";
const char kSingleStoreQuestion[] = "단독모드로 기본설정을 등록하시겠습니까?";
const char kSingleStoreTitle[] = "단독모드";
const char kSingleStoreNotice[] =
    "단독모드로 설정되었습니다. 시작프로그램에서 Radio아이콘을 삭제하십시요.";
const char kManualQuestion[] = "운영자메뉴얼을 다운로드하시겠습니까?";
const char kManualTitle[] = "다운로드";
const char kManualNotice[] = "파워포인트 뷰어를 설치 후 볼수있습니다.";
const char kPictureFolder[] = "C:\\PLUMVALE\\image";

// The extension is placed after a literal dot, so it is passed without one; for example, "png"
// gives "(.png)".
std::string PictureExtensionMessage(const std::string& extension) {
  return "그림 파일의 확장자(." + extension +
         ")를 알 수 없습니다. JPG, JPEG, BMP, ICO 파일을 고르십시오.";
}
// Path and reason are inserted as given. The reason is usually one of the two causes defined
// below.
std::string PictureLoadMessage(const std::string& path, const std::string& reason) {
  return "그림을 불러올 수 없습니다: " + path + " (" + reason + ")";
}
// The path is inserted unchanged into the message.
std::string PathNotCp949Message(const std::string& path) {
  return "그림 파일의 경로를 설정 파일에 쓸 수 없습니다: " + path;
}
const char kJpegUnreadable[] = "JPEG 그림으로 읽을 수 없습니다";
const char kPictureUnreadable[] = "읽을 수 있는 그림이 아닙니다";

}  // namespace qov::desktop
