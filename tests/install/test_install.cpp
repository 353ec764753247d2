// The installed tree, as an integrator takes it up: one program folder with links in bin/, the
// header and pkg-config file, and the programs running from their links.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "platform/qt/jpeg.h"
#include "tests/support/TestSupport.h"

namespace {

using qov::test::FileExists;
using qov::test::ReadFile;

// Runs a shell command; its exit status, and what it printed (both streams) in *output.
int Shell(const std::string& command, std::string* output = nullptr) {
  std::string text;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return -1;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  const int status = ::pclose(p);
  if (output != nullptr) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// The share of the pixels in area whose every channel lies within 16 of the picture's.
double MatchingShare(const QImage& form, const QImage& picture, const QRect& area) {
  const QImage x = form.convertToFormat(QImage::Format_RGB32);
  const QImage y = picture.convertToFormat(QImage::Format_RGB32);
  int matching = 0;
  for (int row = area.top(); row <= area.bottom(); ++row) {
    for (int col = area.left(); col <= area.right(); ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      matching += std::abs(qRed(p) - qRed(q)) <= 16 && std::abs(qGreen(p) - qGreen(q)) <= 16 &&
                  std::abs(qBlue(p) - qBlue(q)) <= 16;
    }
  }
  return static_cast<double>(matching) / (area.width() * area.height());
}

QImage SourcePicture(const std::string& path) {
  const std::string bytes = ReadFile(path);
  return qov::platform::DecodeJpeg(QByteArray(bytes.data(), static_cast<int>(bytes.size())));
}

class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new qov::test::TempRoot;
    prefix_ = root_->path() + "/prefix";
    installStatus_ = Shell(std::string("'") + QOV_CMAKE_COMMAND + "' --install '" + QOV_BUILD_DIR +
                               "' --prefix '" + prefix_ + "'",
                           &installLog_);
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(installStatus_, 0) << installLog_; }

  static std::string Programs() { return prefix_ + "/" QOV_INSTALL_PROGRAMDIR; }

  static qov::test::TempRoot* root_;
  static std::string prefix_, installLog_;
  static int installStatus_;
};

qov::test::TempRoot* Installed::root_ = nullptr;
std::string Installed::prefix_, Installed::installLog_;
int Installed::installStatus_ = -1;

TEST_F(Installed, OneProgramFolderWithLinksInBin) {
  for (const char* name : {"QOVDLL.so", "vouchterm", "vouchterm_web.so", "desktop",
                           "qov_cashier_demo", "QOV_Demo.ini.sample"})
    EXPECT_TRUE(FileExists(Programs() + "/" + name)) << name;
  // The links carry the project's prefix, so that no other package's "desktop" clashes.
  const std::pair<const char*, const char*> links[] = {
      {"qov-vouchterm", "vouchterm"},
      {"qov-desktop", "desktop"},
      {"qov-cashier-demo", "qov_cashier_demo"},
  };
  for (const auto& [name, program] : links) {
    const std::string link = prefix_ + "/" QOV_INSTALL_BINDIR "/" + name;
    EXPECT_EQ(RealPath(link), RealPath(Programs() + "/" + program))
        << link << " must lead into lib/qov/";
    EXPECT_TRUE(FileExists(prefix_ + "/" QOV_INSTALL_MANDIR "/man1/" + name + ".1.gz")) << name;
    EXPECT_FALSE(FileExists(prefix_ + "/" QOV_INSTALL_BINDIR "/" + program)) << program;
  }
  // The library lies in the multiarch folder under its SONAME; the program folder's QOVDLL.so,
  // the name that programs load, and the linker's QOVDLL.so there lead to it.
  const std::string library = prefix_ + "/" QOV_INSTALL_LIBDIR "/QOVDLL.so." QOV_VERSION;
  EXPECT_TRUE(FileExists(library));
  for (const char* name :
       {"/" QOV_INSTALL_LIBDIR "/QOVDLL.so.1", "/" QOV_INSTALL_LIBDIR "/QOVDLL.so",
        "/" QOV_INSTALL_PROGRAMDIR "/QOVDLL.so"})
    EXPECT_EQ(RealPath(prefix_ + name), RealPath(library)) << name;
  std::string dynamic;
  ASSERT_EQ(Shell("readelf -d '" + library + "'", &dynamic), 0) << dynamic;
  EXPECT_NE(dynamic.find("Library soname: [QOVDLL.so.1]"), std::string::npos) << dynamic;
  EXPECT_EQ(ReadFile(prefix_ + "/" QOV_INSTALL_INCLUDEDIR "/QOVDLL.h"),
            ReadFile(std::string(QOV_SOURCE_DIR) + "/qovdll/QOVDLL.h"));
  EXPECT_TRUE(FileExists(prefix_ + "/" QOV_INSTALL_DATADIR "/applications/qov-vouchterm.desktop"));
  EXPECT_TRUE(FileExists(prefix_ + "/" QOV_INSTALL_DATADIR "/applications/qov-desktop.desktop"));
  EXPECT_TRUE(FileExists(prefix_ + "/" QOV_INSTALL_DOCDIR "/examples/99-qov-ports.rules"));
  // The sample settings are CP949 with CR LF: the section name as vouchterm reads it.
  const std::string sample = ReadFile(Programs() + "/QOV_Demo.ini.sample");
  EXPECT_EQ(sample.rfind(qov::test::Cp949("[ QOV파보라가맹점설정 ]") + "\r\n", 0), 0u);
  // The shop's settings file is etc/qov/QOV_Demo.ini, a copy of the sample at first, and the
  // program folder's QOV_Demo.ini leads there.
  const std::string settings = prefix_ + "/etc/qov/QOV_Demo.ini";
  EXPECT_EQ(ReadFile(settings), sample);
  EXPECT_EQ(RealPath(Programs() + "/QOV_Demo.ini"), RealPath(settings));
}

// The shop fills in its own data; installing again (an update) keeps it.
TEST_F(Installed, InstallingAgainKeepsTheShopsSettings) {
  const std::string settings = prefix_ + "/etc/qov/QOV_Demo.ini";
  const std::string shops = qov::test::Cp949("[ QOV파보라가맹점설정 ]\r\n단말기ID=SHOP0042\r\n");
  qov::test::WriteFile(settings, shops, 0644);
  std::string out;
  ASSERT_EQ(Shell(std::string("'") + QOV_CMAKE_COMMAND + "' --install '" + QOV_BUILD_DIR +
                      "' --prefix '" + prefix_ + "'",
                  &out),
            0)
      << out;
  EXPECT_EQ(ReadFile(settings), shops);
  EXPECT_EQ(RealPath(Programs() + "/QOV_Demo.ini"), RealPath(settings));
}

// --help and --version answer before any window or connection: no display is needed, the
// status is 0, and the usage names every option the program takes.
TEST_F(Installed, EveryProgramAnswersHelpAndVersion) {
  struct Case {
    const char* link;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"qov-vouchterm", {"--screenshot FILE", "--help", "--version", "-platform"}},
      {"qov-desktop", {"--screenshot FILE", "--help", "--version", "-platform"}},
      {"qov-cashier-demo", {"[ADDRESS [PORT]]", "--help", "--version"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const std::string run = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 '" +
                            prefix_ + "/" QOV_INSTALL_BINDIR "/" + c.link + "'";
    std::string out;
    EXPECT_EQ(Shell(run + " --help", &out), 0) << out;
    EXPECT_EQ(out.rfind(std::string("Usage: ") + c.link + " [OPTION]...", 0), 0u) << out;
    for (const std::string& option : c.options)
      EXPECT_NE(out.find(option), std::string::npos) << option << " in\n" << out;
    EXPECT_EQ(Shell(run + " --version", &out), 0) << out;
    EXPECT_EQ(out, std::string(c.link) + " (qov) " QOV_VERSION "\n");
    // An option it does not know is refused rather than taken for something else.
    if (std::string(c.link) == "qov-cashier-demo") {
      EXPECT_EQ(Shell(run + " --no-such-option", &out), 2) << out;
      EXPECT_NE(out.find("unknown option --no-such-option"), std::string::npos) << out;
    }
  }
}

// A settings file saved as UTF-8 gives one warning line on standard error at start-up.
TEST_F(Installed, VouchtermWarnsOnceOfSettingsThatAreNotCp949) {
  const std::string settings = prefix_ + "/etc/qov/QOV_Demo.ini";
  const struct {
    const char* name;
    std::string bytes;
    size_t warnings;
  } cases[] = {
      {"UTF-8", "[ QOV파보라가맹점설정 ]\r\n가맹점명=파보라상회\r\n", 1},
      {"CP949", qov::test::Cp949("[ QOV파보라가맹점설정 ]\r\n가맹점명=파보라상회\r\n"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qov::test::WriteFile(settings, c.bytes, 0644);
    const std::string shot = root_->path() + "/settings.png";
    std::string out;
    ASSERT_EQ(Shell("QT_QPA_PLATFORM=offscreen timeout 60 '" + prefix_ +
                        "/" QOV_INSTALL_BINDIR "/qov-vouchterm' --screenshot '" + shot +
                        "' 2>&1 >/dev/null | grep -c 'not CP949'",
                    &out),
              c.warnings > 0 ? 0 : 1)
        << out;
    EXPECT_EQ(out, std::to_string(c.warnings) + "\n");
  }
}

TEST_F(Installed, VouchtermRunsFromItsLinkAndShowsItsPictures) {
  const std::string shot = root_->path() + "/vouchterm.png";
  std::string out;
  ASSERT_EQ(Shell("QT_QPA_PLATFORM=offscreen '" + prefix_ +
                      "/" QOV_INSTALL_BINDIR "/qov-vouchterm' --screenshot '" + shot + "'",
                  &out),
            0)
      << out;
  const QImage form(QString::fromStdString(shot));
  ASSERT_EQ(form.size(), QSize(1024, 768));
  // The header picture stands at 0,0 as drawn: the installed program found it. Its top strip
  // is the part that the tab buttons and the close area leave free.
  const QImage header =
      SourcePicture(std::string(QOV_SOURCE_DIR) + "/vouchterm/pictures/header.jpg");
  ASSERT_FALSE(header.isNull());
  EXPECT_GT(MatchingShare(form, header, QRect(0, 0, 800, 20)), 0.95);
}

// vouchterm loads QOVDLL.so and its web module from the folder of /proc/self/exe: started by
// its link in bin/, the running program's own path is still the program folder's.
TEST_F(Installed, VouchtermStartedByItsLinkRunsFromTheProgramFolder) {
  const std::string link = prefix_ + "/" QOV_INSTALL_BINDIR "/qov-vouchterm";
  const pid_t self = ::getpid();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    qov::test::EndWithParent(self, SIGKILL);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::execl(link.c_str(), link.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The kernel names the program once exec has replaced the child.
  const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  std::string running;
  for (int i = 0; i < 600; ++i) {
    running = RealPath(exe);
    if (!running.empty() && running.find("test_install") == std::string::npos) break;
    ::usleep(10 * 1000);
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  EXPECT_EQ(running, RealPath(Programs() + "/vouchterm"));
}

TEST_F(Installed, DesktopRunsFromItsLinkAndShowsItsBackground) {
  const std::string shot = root_->path() + "/desktop.png";
  std::string out;
  ASSERT_EQ(Shell("QT_QPA_PLATFORM=offscreen '" + prefix_ +
                      "/" QOV_INSTALL_BINDIR "/qov-desktop' --screenshot '" + shot + "'",
                  &out),
            0)
      << out;
  const QImage form(QString::fromStdString(shot));
  ASSERT_EQ(form.size(), QSize(1024, 768));
  // The background fills the form, stretched to it; captions and buttons lie on top of it.
  const QImage background =
      SourcePicture(std::string(QOV_SOURCE_DIR) + "/desktop/pictures/background.jpg")
          .scaled(1024, 768, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  ASSERT_FALSE(background.isNull());
  EXPECT_GT(MatchingShare(form, background, QRect(0, 0, 1024, 768)), 0.95);
}

// A free loopback port: bound once, then released for the host to take.
int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return -1;
  ::close(fd);
  return ntohs(a.sin_port);
}

bool Listening(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// The installed cashier demo finds QOVDLL.so beside its real path, through the link in bin/.
TEST_F(Installed, CashierDemoRunsFromItsLinkAgainstTheScriptedHost) {
  const int port = FreePort();
  ASSERT_GT(port, 0);
  const std::string host = std::string(QOV_BUILD_DIR) + "/qov_host";
  const std::string portText = std::to_string(port);
  const pid_t self = ::getpid();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    qov::test::EndWithParent(self, SIGKILL);
    ::execl(host.c_str(), host.c_str(), "--port", portText.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The host listens once it is up; the connection this makes is one it simply sees close.
  bool up = false;
  for (int i = 0; i < 600 && !(up = Listening(port)); ++i) ::usleep(50 * 1000);
  std::string out;
  const int status =
      up ? Shell("'" + prefix_ + "/" QOV_INSTALL_BINDIR "/qov-cashier-demo' 127.0.0.1 " + portText,
                 &out)
         : -1;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  ASSERT_TRUE(up) << "qov_host did not start";
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("result  : 1"), std::string::npos) << out;
}

TEST_F(Installed, CProgramBuildsWithPkgConfigAndRuns) {
  const std::string program = root_->path() + "/cashier";
  std::string flags;
  ASSERT_EQ(Shell("PKG_CONFIG_PATH='" + prefix_ +
                      "/" QOV_INSTALL_PKGCONFIGDIR "' pkg-config --cflags --libs qovdll",
                  &flags),
            0)
      << flags;
  while (!flags.empty() && (flags.back() == '\n' || flags.back() == ' ')) flags.pop_back();
  std::string out;
  // Built with the build's own compiler and linker flags, so that a sanitizer build's runtime
  // comes first in the program as it does in the library.
  ASSERT_EQ(Shell(std::string("'") + QOV_C_COMPILER + "' " + QOV_C_FLAGS +
                      " -std=c99 -pedantic-errors -Wall -Werror '" + QOV_SOURCE_DIR +
                      "/tests/header/test_header_c99.c' " + flags + " " + QOV_EXE_LINKER_FLAGS +
                      " -o '" + program + "'",
                  &out),
            0)
      << flags << "\n"
      << out;
  // It runs against the installed library, not the build's.
  ASSERT_EQ(Shell("ldd '" + program + "'", &out), 0) << out;
  // The program records the library's SONAME, and outside /usr its run path finds it.
  const std::string needed = "QOVDLL.so.1 => ";
  const size_t arrow = out.find(needed);
  ASSERT_NE(arrow, std::string::npos) << out;
  const size_t from = arrow + needed.size();
  const std::string found = out.substr(from, out.find(' ', from) - from);
  EXPECT_EQ(RealPath(found), RealPath(Programs() + "/QOVDLL.so")) << out;
  ASSERT_EQ(Shell("'" + program + "'", &out), 0) << out;
  EXPECT_NE(out.find("all checks passed"), std::string::npos) << out;
}

}  // namespace
