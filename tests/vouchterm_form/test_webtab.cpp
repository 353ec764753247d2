// The web tab against hostile pages served from 127.0.0.1 by the test itself: the configured
// page's own port is its site, a second port stands for another host. The form is driven by
// clicks as in the other form tests; the view is read through the engine's own widget class.
#define QTEST_QPA_MOUSE_HANDLING
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "vouchterm/uFavora.h"

namespace {

// A site on a port of 127.0.0.1 of its own: each path has its answer, every request is kept.
class Site {
 public:
  Site() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, [this, s] { Serve(s); });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  QString Origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
  void Page(const QString& path, const QString& html) {
    answers_[path] = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n";
    body_[path] = html.toUtf8();
  }
  void Redirect(const QString& path, const QString& to) {
    answers_[path] = "HTTP/1.1 302 Found\r\nLocation: " + to.toUtf8() + "\r\n";
    body_[path] = QByteArray();
  }
  std::vector<QString> requests;

 private:
  void Serve(QTcpSocket* s) {
    QByteArray& in = pending_[s];
    in += s->readAll();
    if (!in.contains("\r\n\r\n")) return;
    const QString path = QString::fromLatin1(in.split(' ').value(1));
    pending_.erase(s);
    requests.push_back(path);
    QByteArray head = "HTTP/1.1 404 Not Found\r\n", body;
    if (answers_.count(path) != 0) {
      head = answers_[path];
      body = body_[path];
    }
    s->write(head + "Content-Length: " + QByteArray::number(body.size()) +
             "\r\nConnection: close\r\n\r\n" + body);
    s->disconnectFromHost();
  }
  QTcpServer server_;
  std::map<QString, QByteArray> answers_, body_;
  std::map<QTcpSocket*, QByteArray> pending_;
};

// Every dialog that shows while the page runs: its title and text, then it is closed, so that a
// dialog the page opened cannot hold the test.
class Dialogs {
 public:
  Dialogs() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QDialog*>(w);
        if (d == nullptr || !d->isVisible()) continue;
        QStringList texts;
        for (QLabel* l : d->findChildren<QLabel*>()) texts << l->text();
        shown.push_back((d->windowTitle() + ": " + texts.join(' ')).toStdString());
        d->reject();
      }
    });
    timer_.start();
  }
  std::vector<std::string> shown;

 private:
  QTimer timer_;
};

const QPoint kTab1(128, 51);
const QPoint kTab3(657, 51);

class WebTab : public ::testing::Test {
 protected:
  void SetUp() override {
    program = tmp.path() + "/program";
    ::mkdir(program.c_str(), 0700);
    // The engine's sandbox cannot run for root (the CI's user): the tests of the page say so
    // through the setting made for that.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }

  void Start(const QString& url) {
    form = std::make_unique<TfmMain>();
    form->FProgramFolder = program;
    form->FLibraryPath = QOV_BUILD_DIR "/QOVDLL.so";
    form->FWebModulePath = QOV_BUILD_DIR "/vouchterm_web.so";
    form->FWebPageUrl = url.toStdString();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }

  void Click(QPoint at) {
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
  }

  // Polls the event loop until done() or 30 s (a bound only, so that a sign that never comes
  // fails with its message).
  static bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      QTest::qWait(20);
    }
    return true;
  }

  QWebEngineView* View() { return qobject_cast<QWebEngineView*>(form->WEB); }

  qov::test::TempRoot tmp;
  std::string program;
  Dialogs dialogs;
  std::unique_ptr<TfmMain> form;
};

// A script that reports each step in the page's title, as the test reads it.
QString Steps(const QString& script) {
  return QStringLiteral("<!doctype html><html><head><title>start</title></head><body>"
                        "<a id=\"a\" href=\"#\">a</a><script>") +
         script + QStringLiteral("</script></body></html>");
}

TEST_F(WebTab, HostilePagesStayOnTheirSiteOpenNothingAndShowNoDialog) {
  Site site, other;
  struct Case {
    const char* name;
    QString script;
    bool navigates;  // whether the attempt is a navigation, which ends in a load of its own
  } cases[] = {
      {"location change", "location.href = '" + other.Origin() + "/moved';", true},
      {"link click", "a.href = '" + other.Origin() + "/linked'; a.click();", true},
      {"redirect to another host", "location.href = '/jump';", true},
      {"window.open", "window.open('" + other.Origin() + "/popup');", false},
      {"target=_blank", "a.href = '" + other.Origin() + "/blank'; a.target = '_blank'; a.click();",
       false},
      {"alert", "alert('hostile');", false},
      {"confirm", "document.title = 'confirm ' + confirm('hostile');", false},
      {"prompt", "document.title = 'prompt ' + prompt('hostile', 'x');", false},
  };
  site.Redirect("/jump", other.Origin() + "/redirected");
  for (const char* path : {"/moved", "/linked", "/redirected", "/popup", "/blank"})
    other.Page(path, Steps("document.title = 'elsewhere';"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = QStringLiteral("/page%1").arg(&c - cases);
    // The step that follows the attempt tells that the page ran past it.
    site.Page(path, Steps(c.script + " setTimeout(() => { document.title += ' done'; }, 0);"));
    form.reset();
    dialogs.shown.clear();
    other.requests.clear();
    Start(site.Origin() + path);
    Click(kTab3);
    ASSERT_NE(View(), nullptr);
    QWebEnginePage* page = View()->page();
    // Each load that another host's address started and that ended, whatever its end.
    std::vector<QUrl> ended;
    QObject::connect(page, &QWebEnginePage::loadingChanged, [&](const QWebEngineLoadingInfo& info) {
      if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus) ended.push_back(info.url());
    });
    ASSERT_TRUE(WaitFor([&] { return View()->title().endsWith(QLatin1String(" done")); }))
        << "the page never ran past its attempt; title " << View()->title().toStdString();
    // A navigation has been refused or made once its load of the other host's page ended.
    if (c.navigates)
      ASSERT_TRUE(WaitFor([&] {
        for (const QUrl& u : ended)
          if (u.port() == QUrl(other.Origin()).port()) return true;
        return false;
      })) << "the navigation to another host never ended";
    EXPECT_EQ(View()->url().toString().toStdString(), (site.Origin() + path).toStdString());
    for (const QString& r : other.requests)
      ADD_FAILURE() << "another host was asked for " << r.toStdString();
    // No box was answered for the person.
    EXPECT_FALSE(View()->title().contains(QLatin1String("true"))) << View()->title().toStdString();
    for (const std::string& d : dialogs.shown) ADD_FAILURE() << "a dialog showed: " << d;
    // The form's tabs still take a click.
    Click(kTab1);
    EXPECT_EQ(form->PC->currentWidget(), form->TabSheet1);
  }
}

TEST_F(WebTab, AsRootThePageNeedsTheSandboxSettingAndTheProgramNeverTurnsTheSandboxOff) {
  if (::geteuid() != 0) GTEST_SKIP() << "the engine keeps its sandbox for every other user";
  Site site;
  site.Page("/", Steps(""));
  // Without the setting, or with any value but 1: the notice in place of the page, nothing
  // asked of the site, and no sandbox switch added for the engine.
  const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  for (const char* value : {static_cast<const char*>(nullptr), "0", ""}) {
    SCOPED_TRACE(value == nullptr ? "unset" : value);
    if (value == nullptr)
      qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    else
      qputenv("QTWEBENGINE_DISABLE_SANDBOX", value);
    form.reset();
    site.requests.clear();
    Start(site.Origin() + "/");
    Click(kTab3);
    auto* notice = qobject_cast<QLabel*>(form->WEB);
    ASSERT_NE(notice, nullptr) << "no notice in place of the page";
    EXPECT_EQ(notice->parentWidget(), form->TabSheet3);
    EXPECT_TRUE(notice->text().startsWith(QString::fromUtf8("관리자(root) 권한으로 실행 중")))
        << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains(QLatin1String("QTWEBENGINE_DISABLE_SANDBOX=1")));
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), flags);
    // A second show of the tab keeps the notice.
    Click(kTab1);
    Click(kTab3);
    EXPECT_EQ(form->WEB, notice);
    EXPECT_EQ(form->PC->currentWidget(), form->TabSheet3);
    QApplication::processEvents();
    EXPECT_TRUE(site.requests.empty());
  }
  // With it, the page.
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  form.reset();
  Start(site.Origin() + "/");
  Click(kTab3);
  ASSERT_NE(View(), nullptr);
  EXPECT_TRUE(WaitFor([&] { return View()->title() == QLatin1String("start"); }));
}

TEST_F(WebTab, TheLeaveQuestionIsNeverAskedAndTheTabsOwnReloadGoesOn) {
  Site site;
  // A page that asks before it is left, once a person has touched it.
  site.Page("/", Steps("onbeforeunload = (e) => { e.preventDefault(); return 'stay'; };"
                       "onmousedown = () => { document.title = 'touched'; };"));
  Start(site.Origin() + "/");
  Click(kTab3);
  ASSERT_NE(View(), nullptr);
  ASSERT_TRUE(WaitFor([&] { return View()->title() == QLatin1String("start"); }));
  // The engine asks before leaving only a page a person has touched: a click on the page.
  const QPoint inPage(512, 400);
  ASSERT_TRUE(WaitFor([&] {
    Click(inPage);
    return View()->title() == QLatin1String("touched");
  })) << "the click on the page never reached it";
  // The web tab, shown again, loads its page again.
  site.requests.clear();
  Click(kTab1);
  Click(kTab3);
  EXPECT_TRUE(WaitFor([&] { return !site.requests.empty() || !dialogs.shown.empty(); }))
      << "the page was neither left nor did a question show";
  for (const std::string& d : dialogs.shown) ADD_FAILURE() << "a dialog showed: " << d;
  ASSERT_EQ(site.requests.size(), 1u) << "the page was not loaded again once";
  EXPECT_EQ(site.requests[0].toStdString(), "/");
}

}  // namespace
