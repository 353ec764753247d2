#include "qovdll/pad/qt/DialogHost.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMetaObject>
#include <QThread>

#include <dlfcn.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/waits.h"

namespace qov::paddialog {
namespace {

std::atomic<bool> gDialogRunning{false};

std::mutex gOwnAppMutex;
QApplication* gOwnApp = nullptr;  // our own application object, once our GUI thread runs

// Whether Qt would find the platform plugin: in the folders that QT_QPA_PLATFORM_PLUGIN_PATH
// and QT_PLUGIN_PATH name, or in Qt's own plugin folder.
bool PluginPresent(const std::string& name) {
  const QString file = QStringLiteral("libq") + QString::fromStdString(name) + QStringLiteral(".so");
  QStringList folders;
  if (const char* direct = std::getenv("QT_QPA_PLATFORM_PLUGIN_PATH"))
    folders << QString::fromLocal8Bit(direct);
  if (const char* paths = std::getenv("QT_PLUGIN_PATH")) {
    for (const QString& p : QString::fromLocal8Bit(paths).split(QLatin1Char(':'), Qt::SkipEmptyParts))
      folders << p + QStringLiteral("/platforms");
  }
  folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
  for (const QString& folder : folders) {
    if (QFileInfo::exists(folder + QLatin1Char('/') + file)) return true;
  }
  return false;
}

bool XDisplayReachable() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return false;
  xcb_connection_t* connection = xcb_connect(display, nullptr);
  const bool ok = connection != nullptr && xcb_connection_has_error(connection) == 0;
  if (connection != nullptr) xcb_disconnect(connection);
  return ok;
}

// One platform name of QT_QPA_PLATFORM (without its options after ':').
bool PlatformUsable(std::string name) {
  const size_t colon = name.find(':');
  if (colon != std::string::npos) name.resize(colon);
  if (name.empty()) return false;
  if (!PluginPresent(name)) return false;
  if (name == "xcb") return XDisplayReachable();
  if (name.rfind("wayland", 0) == 0) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland != nullptr && *wayland != '\0';
  }
  return true;  // offscreen, minimal, vnc and the like need no display server
}

// Keeps the library loaded for the life of the process: our GUI thread runs its code.
void PinLibrary() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&PinLibrary), &info) != 0 && info.dli_fname != nullptr) {
    void* self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    (void)self;  // the handle is kept on purpose
  }
}

// Starts our GUI thread with its application object; returns it, or null.
QApplication* OwnApplication() {
  std::unique_lock<std::mutex> lock(gOwnAppMutex);
  if (gOwnApp != nullptr) return gOwnApp;
  PinLibrary();
  std::mutex readyMutex;
  std::condition_variable ready;
  QApplication* created = nullptr;
  bool done = false;
  std::thread gui([&] {
    static int argc = 1;
    static char name[] = "QOVDLL";
    static char* argv[] = {name, nullptr};
    QApplication* app = new QApplication(argc, argv);
    // Our dialogs come and go; the thread's loop stays for the next one.
    QApplication::setQuitOnLastWindowClosed(false);
    {
      // Notified under the lock: once it is released the caller may return and take the
      // condition variable, which lives on its stack, with it.
      std::lock_guard<std::mutex> g(readyMutex);
      created = app;
      done = true;
      ready.notify_one();
    }
    for (;;) app->exec();
  });
  gui.detach();
  std::unique_lock<std::mutex> wait(readyMutex);
  ready.wait(wait, [&] { return done; });
  gOwnApp = created;
  return gOwnApp;
}

// A job handed to the GUI thread: the caller waits for it to start, and gives it up when the
// GUI thread does not take it up in time (a program whose GUI thread is blocked, or waits for
// the very thread that calls the export, would otherwise hold the caller without end).
struct QueuedJob {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false, finished = false, abandoned = false;
  HostStatus status = HostStatus::Failed;
};

// How long the GUI thread may take to begin a job.
constexpr uint32_t kJobStartWaitMs = 5000;

// Runs the job in the thread that owns app, waiting for it.
HostStatus RunOn(QCoreApplication* app, const std::function<void()>& job) {
  auto guarded = [&job]() -> HostStatus {
    try {
      job();
      return HostStatus::Ran;
    } catch (...) {
      return HostStatus::Failed;
    }
  };
  if (QThread::currentThread() == app->thread()) return guarded();
  auto state = std::make_shared<QueuedJob>();
  const bool posted = QMetaObject::invokeMethod(app, [state, &guarded] {
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      if (state->abandoned) return;  // the caller has gone; its job must not run
      state->started = true;
    }
    state->changed.notify_all();
    const HostStatus status = guarded();
    std::lock_guard<std::mutex> lock(state->mutex);
    state->status = status;
    state->finished = true;
    state->changed.notify_all();
  }, Qt::QueuedConnection);
  if (!posted) return HostStatus::Failed;
  std::unique_lock<std::mutex> lock(state->mutex);
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(qov::platform::ScaledWait(kJobStartWaitMs));
  while (!state->started) {
    if (state->changed.wait_until(lock, deadline) == std::cv_status::timeout && !state->started) {
      state->abandoned = true;
      return HostStatus::Failed;
    }
  }
  // Once begun, the dialog ends by its own time-outs.
  state->changed.wait(lock, [&] { return state->finished; });
  return state->status;
}

}  // namespace

bool DisplayUsable() {
  if (QCoreApplication::instance() != nullptr)
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  if (chosen == nullptr || *chosen == '\0') return PlatformUsable("xcb");
  // A list of platforms: Qt takes the first that loads.
  std::string list(chosen);
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = list.find(';', start);
    if (PlatformUsable(list.substr(start, end == std::string::npos ? std::string::npos : end - start)))
      return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

HostStatus RunDialogJob(const std::function<void()>& job) {
  try {
    if (gDialogRunning.exchange(true)) return HostStatus::Busy;
    struct Release {
      ~Release() { gDialogRunning.store(false); }
    } release;
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr) {
      if (qobject_cast<QApplication*>(app) == nullptr) return HostStatus::NoDisplay;
      return RunOn(app, job);
    }
    if (!DisplayUsable()) return HostStatus::NoDisplay;
    QApplication* own = OwnApplication();
    if (own == nullptr) return HostStatus::Failed;
    return RunOn(own, job);
  } catch (...) {
    return HostStatus::Failed;
  }
}

}  // namespace qov::paddialog
