// Helpers of the launcher's tests: stand-in programs and their records, an Xvfb server on a
// free display, a small X client that makes windows with known titles.
#pragma once
#include <xcb/xcb.h>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qov::test {

// True under CI (CI=true in the environment): there a window test that finds no X server, no
// window manager or no input tool fails, as a skip would let a window fault pass unseen.
bool WindowTestsRequired();

// Ends a window test that cannot run here: skipped on a developer's machine, failed under CI.
#define QOV_WINDOW_TEST_UNAVAILABLE(why)                         \
  do {                                                           \
    if (::qov::test::WindowTestsRequired()) GTEST_FAIL() << why; \
    GTEST_SKIP() << why << " (fails under CI=true)";             \
  } while (false)

// Installs copies of the stand-in program and reads what they record.
class Standins {
 public:
  // Records go to logPath; QOV_STANDIN_LOG and QOV_STANDIN_CALLER are set for the children.
  explicit Standins(const std::string& logPath);
  ~Standins();
  // A copy of the stand-in at path (folders made as needed), executable.
  void Install(const std::string& path) const;

  struct Record {
    std::string exe;
    std::vector<std::string> argv;
    bool ownSession = false;
    bool childOfCaller = false;
  };
  std::vector<Record> Read() const;
  // Waits until at least count records are there (20 s at most); the records so far.
  std::vector<Record> WaitFor(size_t count) const;
  // The records after a pause long enough for a start that should not have happened to show.
  std::vector<Record> Settled() const;

 private:
  std::string log_;
};

// An Xvfb server on a display number it picks itself (-displayfd), stopped on destruction;
// its one screen is screen ("WxHxDEPTH").
class XvfbServer {
 public:
  explicit XvfbServer(const char* screen = "1024x768x24");
  ~XvfbServer();
  bool ok() const { return pid_ > 0 && !display_.empty(); }
  const std::string& display() const { return display_; }  // ":N"
  const std::string& why() const { return why_; }

 private:
  int pid_ = -1;
  std::string display_;
  std::string why_;
};

// A program started with these variables added to its environment (QT_QPA_PLATFORM removed, so
// that it takes the display), its output dropped; stopped on destruction.
class ChildProgram {
 public:
  ChildProgram(const std::vector<std::string>& argv,
               const std::vector<std::pair<std::string, std::string>>& env);
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;
  // False once the program has ended.
  bool Running();

 private:
  pid_t pid_ = -1;
};

// A client of the display making top-level windows for the tests.
class XClient {
 public:
  explicit XClient(const std::string& display);
  ~XClient();
  bool ok() const { return conn_ != nullptr && !xcb_connection_has_error(conn_); }
  xcb_connection_t* conn() const { return conn_; }
  xcb_window_t root() const { return root_; }
  xcb_atom_t Atom(const char* name) const;
  // A 32-bit property of w (atoms, cardinals, windows), empty when w has none.
  std::vector<uint32_t> Cardinals(xcb_window_t w, const char* name) const;
  // Whether the atom property of w (a list of atoms) holds the atom named atom.
  bool HasAtom(xcb_window_t w, const char* property, const char* atom) const;
  // Whether w is mapped and all its ancestors are.
  bool Viewable(xcb_window_t w) const;
  // A client message to the window manager about w, as a taskbar or a title bar's menu sends it.
  void AskManager(xcb_window_t w, const char* type, const std::vector<uint32_t>& data) const;

  struct Title {
    std::string netWmName;  // UTF-8, set as _NET_WM_NAME when not empty
    std::string wmName;     // set as WM_NAME of type STRING (Latin-1 bytes) when not empty
  };
  // A mapped 200 x 100 window at (x, y), a child of parent (the root when 0).
  xcb_window_t MakeWindow(const Title& title, bool takesDelete, int x = 10, int y = 10,
                          xcb_window_t parent = 0);
  void SetWindows(xcb_window_t on, const char* property, const std::vector<xcb_window_t>& windows);
  // Pretends a window manager: _NET_SUPPORTING_WM_CHECK, _NET_SUPPORTED with these atoms, and
  // a client list; listens on the root for the messages clients send to the manager.
  void PretendWindowManager(const std::vector<std::string>& supported,
                            const std::vector<xcb_window_t>& clients);
  // Waits until a window manager takes new windows: its check window is on the root, and a
  // probe window it is given gets WM_STATE. A manager just started drops the map requests of
  // its first moments (openbox does), so the probe is mapped again every 200 ms; a window
  // mapped before this returns may never be managed. False when managerRunning() turns false
  // or timeoutMs pass.
  bool WaitForWindowManager(const std::function<bool()>& managerRunning, int timeoutMs);
  // The next client message for this client (10 s at most); false when none came.
  bool NextClientMessage(xcb_client_message_event_t* out, int timeoutMs = 10000);
  // Root's children from bottom to top.
  std::vector<xcb_window_t> Stacking() const;
  xcb_window_t Focus() const;
  void Flush() const;

 private:
  xcb_connection_t* conn_ = nullptr;
  xcb_window_t root_ = 0;
};

}  // namespace qov::test
