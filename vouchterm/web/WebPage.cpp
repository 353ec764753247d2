#include "vouchterm/web/WebPage.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLabel>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "platform/user.h"

namespace {

// Qt's own switch for the engine's sandbox, which cannot run for root. Only the person who
// starts the terminal sets it; the program never turns the sandbox off itself.
constexpr char kSandboxOff[] = "QTWEBENGINE_DISABLE_SANDBOX";

// Shown in place of the page when the engine would have to run as root without its sandbox.
constexpr char kRootNotice[] =
    "관리자(root) 권한으로 실행 중이어서 웹 페이지를 열지 않습니다.\n"
    "웹 엔진의 보호 장치(샌드박스)는 관리자 권한에서 동작하지 않습니다.\n"
    "일반 사용자로 실행하십시오. 보호 장치 없이 열려면 QTWEBENGINE_DISABLE_SANDBOX=1 을 "
    "설정하십시오.";

bool SameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme() == b.scheme() && a.host() == b.host() && a.port(-1) == b.port(-1);
}

// The page of the tab: it stays on the origin of the address the program gave it, opens no
// window and shows no dialog, so a page can neither move the counter elsewhere nor hold the
// form behind a box that names no site.
class KeptPage : public QWebEnginePage {
 public:
  explicit KeptPage(QObject* parent) : QWebEnginePage(parent) {}
  void Keep(const QUrl& home) { home_ = home; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    return SameOrigin(url, home_);
  }
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
  void javaScriptAlert(const QUrl&, const QString&) override {}
  // The engine asks its leave question through here too, in the words it translates: the answer
  // "leave" lets the program's own reload of the page go on, while a page's confirm() is "no".
  bool javaScriptConfirm(const QUrl&, const QString& text) override {
    return text == QCoreApplication::translate(
                       "QWebEnginePage",
                       "Are you sure you want to leave this page? Changes that you made may not "
                       "be saved.");
  }
  bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override {
    return false;
  }

 private:
  QUrl home_;
};

}  // namespace

extern "C" QWidget* vouchterm_web_create(QWidget* parent) {
  if (qov::platform::RunningAsRoot() && qgetenv(kSandboxOff) != "1") {
    auto* notice = new QLabel(QString::fromUtf8(kRootNotice), parent);
    notice->setAlignment(Qt::AlignCenter);
    notice->setWordWrap(true);
    return notice;
  }
  auto* view = new QWebEngineView(parent);
  view->setPage(new KeptPage(view));
  return view;
}

extern "C" void vouchterm_web_navigate(QWidget* view, const char* url) {
  auto* web = qobject_cast<QWebEngineView*>(view);
  if (web == nullptr || url == nullptr) return;
  const QUrl home(QString::fromUtf8(url));
  static_cast<KeptPage*>(web->page())->Keep(home);
  web->setUrl(home);
}
