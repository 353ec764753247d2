/*
 * Helpers that desktop tests use to run programs and inspect an X server. Standins puts its log
 * path and the caller's process and session ids into the environment, installs copies of the
 * program built as QOV_STANDIN_PATH, and parses the records those copies append to the log.
 * XvfbServer starts a private X server and learns its display number through a pipe. ChildProgram
 * runs a program with extra environment and silenced output. XvfbServer and ChildProgram both stop
 * their process on destruction with SIGTERM, then SIGKILL after 5 s. XClient uses xcb to create
 * windows, read properties, pose as a minimal window manager, or wait for a real one. Several
 * XClient methods end with Flush's round trip, so the server has applied their requests before the
 * code under test looks.
 */
#include "tests/desktop/DesktopTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/support/TestSupport.h"

#ifndef QOV_STANDIN_PATH
#error "QOV_STANDIN_PATH names the built stand-in program"
#endif

namespace qov::test {
namespace {

// Creates each parent folder of path but not its last component. For example, "/a/b/c" creates
// "/a" and "/a/b", since starting at 1 skips the leading slash. A failure such as an existing
// folder is ignored.
void MakeFolders(const std::string& path) {
  for (size_t pos = 1; (pos = path.find('/', pos)) != std::string::npos; ++pos)
    ::mkdir(path.substr(0, pos).c_str(), 0700);
}

// Asks a child to end, and ends it after 5 s when it has not.
void StopChild(pid_t pid) {
  ::kill(pid, SIGTERM);
  // 500 rounds of 10 ms make the 5 s grace period before SIGKILL.
  for (int i = 0; i < 500; ++i) {
    // WNOHANG checks without blocking, and a successful wait also reaps the child.
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

// True only when CI is exactly "true".
bool WindowTestsRequired() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

// Programs started later inherit these three variables; the destructor removes them again.
Standins::Standins(const std::string& logPath) : log_(logPath) {
  ::setenv("QOV_STANDIN_LOG", log_.c_str(), 1);
  ::setenv("QOV_STANDIN_CALLER", std::to_string(::getpid()).c_str(), 1);
  ::setenv("QOV_STANDIN_CALLER_SID", std::to_string(::getsid(0)).c_str(), 1);
}

Standins::~Standins() {
  ::unsetenv("QOV_STANDIN_LOG");
  ::unsetenv("QOV_STANDIN_CALLER");
  ::unsetenv("QOV_STANDIN_CALLER_SID");
}

// Copies the program's bytes to path with mode 0755, creating the parent folders first.
void Standins::Install(const std::string& path) const {
  MakeFolders(path);
  WriteFile(path, ReadFile(QOV_STANDIN_PATH), 0755);
}

// Records end with a "--" line. Fields before that line are collected from "exe=", "argv[...]=",
// "session=" and "parent=" lines, and other lines are ignored. For example,
// "exe=/x\nargv[0]=/x\n--\n" yields one record whose argv is {"/x"}. Fields after the last "--"
// are not returned.
std::vector<Standins::Record> Standins::Read() const {
  std::vector<Record> out;
  if (!FileExists(log_)) return out;
  const std::string text = ReadFile(log_);
  Record cur;
  for (size_t pos = 0; pos < text.size();) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) break;  // a record still being written
    std::string line = text.substr(pos, nl - pos);
    pos = nl + 1;
    if (line == "--") {
      out.push_back(cur);
      cur = Record();
    } else if (line.rfind("exe=", 0) == 0) {
      cur.exe = line.substr(4);
    } else if (line.rfind("argv[", 0) == 0) {
      // The index inside the brackets is not used; argv order comes from line order.
      cur.argv.push_back(line.substr(line.find("]=") + 2));
    } else if (line.rfind("session=", 0) == 0) {
      // Any value other than "own" counts as false; the same holds for "caller" below.
      cur.ownSession = line == "session=own";
    } else if (line.rfind("parent=", 0) == 0) {
      cur.childOfCaller = line == "parent=caller";
    }
  }
  return out;
}

// Re-reads the log every 10 ms for up to 20 s. It returns whatever it has at the deadline,
// possibly fewer than count records, so callers must check the size.
std::vector<Standins::Record> Standins::WaitFor(size_t count) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::vector<Record> r = Read();
  while (r.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    r = Read();
  }
  return r;
}

// Waits 300 ms before one read, giving started programs time to write. This suits checks that no
// further record appears.
std::vector<Standins::Record> Standins::Settled() const {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return Read();
}

XvfbServer::XvfbServer(const char* screen) {
  int fds[2];
  // O_CLOEXEC closes both pipe ends at exec. The dup2 onto descriptor 3 makes a copy without that
  // flag, so only descriptor 3 reaches Xvfb.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    why_ = "pipe failed";
    return;
  }
  const pid_t self = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) {
    // Xvfb ends cleanly on SIGTERM, removing its lock file and socket.
    EndWithParent(self, SIGTERM);
    // The server writes its display number to descriptor 3 once it accepts clients.
    ::dup2(fds[1], 3);
    // Xvfb's standard output and error go to /dev/null.
    int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", screen,
             "-noreset", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    why_ = "fork failed";
    return;
  }
  // From here on the destructor owns the child; it is reset to -1 if startup fails.
  pid_ = pid;
  std::string number;
  // Waits up to 30 s for the display number, polling in 200 ms steps.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[32];
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    // Read returns 0 once Xvfb exits without writing, because the parent has closed its own write
    // end. The loop then ends with no number.
    if (n <= 0) break;
    number.append(buf, static_cast<size_t>(n));
    if (number.find('\n') != std::string::npos) break;
  }
  ::close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
  // Trailing newline and spaces are stripped, so "1\n" becomes "1" and the display ":1". An empty
  // number means Xvfb never wrote one, and the child is killed and reaped.
  if (number.empty()) {
    why_ = "Xvfb did not start";
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return;
  }
  display_ = ":" + number;
}

// Only a server that started, with pid_ positive, is stopped.
XvfbServer::~XvfbServer() {
  if (pid_ <= 0) return;
  StopChild(pid_);
}

// In the child, the given variables are set first. QT_QPA_PLATFORM is then removed, so it is unset
// even if env supplied it.
ChildProgram::ChildProgram(const std::vector<std::string>& argv,
                           const std::vector<std::pair<std::string, std::string>>& env) {
  const pid_t self = ::getpid();
  pid_ = ::fork();
  // The parent returns at once. After a failed fork pid_ is negative, which Running and the
  // destructor treat as no child.
  if (pid_ != 0) return;
  EndWithParent(self, SIGKILL);
  for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
  ::unsetenv("QT_QPA_PLATFORM");
  const int devnull = ::open("/dev/null", O_RDWR);
  ::dup2(devnull, 1);
  ::dup2(devnull, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

ChildProgram::~ChildProgram() {
  if (pid_ <= 0) return;
  StopChild(pid_);
}

// Once the child has exited, it is reaped and pid_ becomes -1, so the destructor does not signal
// that pid again.
bool ChildProgram::Running() {
  if (pid_ <= 0) return false;
  if (::waitpid(pid_, nullptr, WNOHANG) != pid_) return true;
  pid_ = -1;
  return false;
}

XClient::XClient(const std::string& display) {
  conn_ = xcb_connect(display.c_str(), nullptr);
  // On a connection error root_ is left unset.
  if (xcb_connection_has_error(conn_)) return;
  root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
}

XClient::~XClient() {
  if (conn_ != nullptr) xcb_disconnect(conn_);
}

// Returns a 32-bit-format property as values. It asks for up to 64 units of four bytes of any
// type, and the byte length is divided by 4 to count items. A missing property or another format
// gives an empty vector.
std::vector<uint32_t> XClient::Cardinals(xcb_window_t w, const char* name) const {
  std::vector<uint32_t> out;
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      conn_, xcb_get_property(conn_, 0, w, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
  if (r != nullptr && r->format == 32) {
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
    out.assign(v, v + xcb_get_property_value_length(r) / 4);
  }
  std::free(r);
  return out;
}

bool XClient::HasAtom(xcb_window_t w, const char* property, const char* atom) const {
  const std::vector<uint32_t> atoms = Cardinals(w, property);
  return std::find(atoms.begin(), atoms.end(), Atom(atom)) != atoms.end();
}

// True only when the window is mapped in the X sense of viewable.
bool XClient::Viewable(xcb_window_t w) const {
  xcb_get_window_attributes_reply_t* r =
      xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, w), nullptr);
  const bool viewable = r != nullptr && r->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(r);
  return viewable;
}

// Sends a 32-bit client message about w to the root window, using the redirect and notify masks a
// window manager listens on. At most five data words fit; further elements are ignored.
void XClient::AskManager(xcb_window_t w, const char* type,
                         const std::vector<uint32_t>& data) const {
  xcb_client_message_event_t ev = {};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = w;
  ev.type = Atom(type);
  for (size_t i = 0; i < data.size() && i < 5; ++i) ev.data.data32[i] = data[i];
  xcb_send_event(conn_, 0, root_,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
  Flush();
}

// Interns the name, creating the atom if it does not exist. It returns XCB_ATOM_NONE when no reply
// arrives.
xcb_atom_t XClient::Atom(const char* name) const {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
      conn_, xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  xcb_atom_t a = r != nullptr ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

// Creates a 200 by 100 window at x, y under parent, or under the root when parent is 0. The window
// receives structure and focus events, gets whichever titles are non-empty, and is mapped before a
// round trip.
xcb_window_t XClient::MakeWindow(const Title& title, bool takesDelete, int x, int y,
                                 xcb_window_t parent) {
  xcb_window_t w = xcb_generate_id(conn_);
  const uint32_t mask = XCB_CW_EVENT_MASK;
  const uint32_t values[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE};
  xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, parent != 0 ? parent : root_,
                    static_cast<int16_t>(x), static_cast<int16_t>(y), 200, 100, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, mask, values);
  if (!title.netWmName.empty())
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"),
                        8, static_cast<uint32_t>(title.netWmName.size()), title.netWmName.data());
  if (!title.wmName.empty())
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title.wmName.size()), title.wmName.data());
  // Listing WM_DELETE_WINDOW in WM_PROTOCOLS lets a manager ask the window to close with a client
  // message.
  if (takesDelete) {
    xcb_atom_t del = Atom("WM_DELETE_WINDOW");
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, Atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1,
                        &del);
  }
  xcb_map_window(conn_, w);
  Flush();
  return w;
}

void XClient::SetWindows(xcb_window_t on, const char* property,
                         const std::vector<xcb_window_t>& windows) {
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, on, Atom(property), XCB_ATOM_WINDOW, 32,
                      static_cast<uint32_t>(windows.size()), windows.data());
  Flush();
}

// Imitates a running manager. A small input-only check window names itself in
// _NET_SUPPORTING_WM_CHECK, the root names it too, and the root lists the supported atoms and the
// given clients. It then watches the root for substructure changes.
void XClient::PretendWindowManager(const std::vector<std::string>& supported,
                                   const std::vector<xcb_window_t>& clients) {
  xcb_window_t check = xcb_generate_id(conn_);
  xcb_create_window(conn_, XCB_COPY_FROM_PARENT, check, root_, -10, -10, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  SetWindows(check, "_NET_SUPPORTING_WM_CHECK", {check});
  SetWindows(root_, "_NET_SUPPORTING_WM_CHECK", {check});
  std::vector<xcb_atom_t> atoms;
  for (const std::string& s : supported) atoms.push_back(Atom(s.c_str()));
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, root_, Atom("_NET_SUPPORTED"), XCB_ATOM_ATOM,
                      32, static_cast<uint32_t>(atoms.size()), atoms.data());
  SetWindows(root_, "_NET_CLIENT_LIST", clients);
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &mask);
  Flush();
}

// Waits in three stages, each step sleeping 20 ms until managerRunning turns false or the deadline
// passes. First the root must gain _NET_SUPPORTING_WM_CHECK. Then an off-screen probe window must
// gain WM_STATE. Finally the destroyed probe must leave _NET_CLIENT_LIST.
bool XClient::WaitForWindowManager(const std::function<bool()>& managerRunning, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  auto waitOnce = [&] {
    if (!managerRunning() || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
  };
  while (Cardinals(root_, "_NET_SUPPORTING_WM_CHECK").empty())
    if (!waitOnce()) return false;
  const xcb_window_t probe = MakeWindow({}, false, -300, -300);
  bool taken = false;
  for (int round = 1; !taken && waitOnce(); ++round) {
    taken = !Cardinals(probe, "WM_STATE").empty();
    // Every 10 rounds, about 200 ms, the probe is unmapped and mapped again in case the manager
    // missed its first map.
    if (!taken && round % 10 == 0) {
      xcb_unmap_window(conn_, probe);
      xcb_map_window(conn_, probe);
      Flush();
    }
  }
  xcb_destroy_window(conn_, probe);
  Flush();
  // Gone from the manager's list too, so that no test finds it among the windows it manages.
  auto listed = [&] {
    for (uint32_t w : Cardinals(root_, "_NET_CLIENT_LIST"))
      if (w == probe) return true;
    return false;
  };
  while (taken && listed())
    if (!waitOnce()) return false;
  return taken;
}

// Events already queued that are not client messages are discarded. The 0x7F mask drops the bit
// that marks events sent by another client, so sent messages match too. Otherwise it waits on the
// connection's descriptor for the remaining time.
bool XClient::NextClientMessage(xcb_client_message_event_t* out, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
      const bool message = (ev->response_type & 0x7F) == XCB_CLIENT_MESSAGE;
      if (message) *out = *reinterpret_cast<xcb_client_message_event_t*>(ev);
      std::free(ev);
      if (message) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || xcb_connection_has_error(conn_)) return false;
    pollfd p{xcb_get_file_descriptor(conn_), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left.count()));
  }
}

// Returns the root's children in the order the query returns them, which X defines as bottom to
// top in stacking order.
std::vector<xcb_window_t> XClient::Stacking() const {
  std::vector<xcb_window_t> out;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root_), nullptr);
  if (tree == nullptr) return out;
  xcb_window_t* c = xcb_query_tree_children(tree);
  out.assign(c, c + xcb_query_tree_children_length(tree));
  std::free(tree);
  return out;
}

// Returns 0 when the focus query gets no reply.
xcb_window_t XClient::Focus() const {
  xcb_get_input_focus_reply_t* r =
      xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr);
  xcb_window_t w = r != nullptr ? r->focus : 0;
  std::free(r);
  return w;
}

// The input-focus request is used only for its round trip; its reply is freed unread.
void XClient::Flush() const {
  xcb_flush(conn_);
  // A round trip, so the server has handled everything before the code under test looks.
  std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
}

}  // namespace qov::test
