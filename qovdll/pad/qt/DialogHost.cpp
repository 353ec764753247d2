#include "qovdll/pad/qt/DialogHost.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/library.h"
#include "platform/qt/display.h"
#include "platform/waits.h"

namespace qov::paddialog {
namespace {

std::atomic<bool> gDialogRunning{false};

std::mutex gOwnAppMutex;
QApplication* gOwnApp = nullptr;  // our own application object, once our GUI thread runs

// Starts our GUI thread with its application object; returns it, or null.
QApplication* OwnApplication() {
  std::unique_lock<std::mutex> lock(gOwnAppMutex);
  if (gOwnApp != nullptr) return gOwnApp;
  // The library stays loaded for the life of the process: our GUI thread runs its code.
  qov::platform::PinLoadedLibrary(reinterpret_cast<const void*>(&OwnApplication));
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
  const bool posted = QMetaObject::invokeMethod(
      app,
      [state, &guarded] {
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
      },
      Qt::QueuedConnection);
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
  return qov::platform::QtDisplayUsable();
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
