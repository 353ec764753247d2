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
#include "platform/qt/translation.h"
#include "platform/waits.h"

namespace qov::paddialog {
namespace {

std::atomic<bool> gDialogRunning{false};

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

// How long the process's exit waits for our GUI thread to take its dialog and its application
// object down; a thread stuck past it is left to the exit.
constexpr uint32_t kOwnThreadEndWaitMs = 5000;

// Our own GUI thread and its application object. Jobs are posted to the application object
// only while gOwnApp names it; the thread takes it down itself when asked to end.
std::mutex gOwnAppMutex;
QApplication* gOwnApp = nullptr;
bool gOwnAppEnded = false;  // once ended (the process is exiting) no new one starts
std::thread* gOwnThread = nullptr;
std::atomic<bool> gOwnAppStop{false};
std::mutex gOwnThreadDoneMutex;
std::condition_variable gOwnThreadDone;
bool gOwnAppDeleted = false;

// Ends our GUI thread's work before the process's exit takes Qt apart: its loops (a dialog's
// among them) end, it deletes its application object on its own thread, and the exit waits
// for that. Exit handlers run last registered first, and Qt registers the ends of its parts as
// it first uses them, also inside a dialog: so this is registered again after every dialog,
// and runs before the end of anything Qt has set up so far (the first run ends the work, any
// later one finds nothing to do).
void EndOwnApplication() {
  std::thread* thread = nullptr;
  {
    std::lock_guard<std::mutex> lock(gOwnAppMutex);
    gOwnAppEnded = true;
    if (gOwnApp == nullptr || gOwnThread == nullptr) return;
    gOwnAppStop.store(true);
    QMetaObject::invokeMethod(
        gOwnApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    thread = gOwnThread;
    gOwnThread = nullptr;
  }
  std::unique_lock<std::mutex> wait(gOwnThreadDoneMutex);
  gOwnThreadDone.wait_for(wait, std::chrono::milliseconds(kOwnThreadEndWaitMs),
                          [] { return gOwnAppDeleted; });
  wait.unlock();
  // The thread stays parked (or, past the wait, stuck) until the process ends: never joined.
  thread->detach();
  delete thread;
}

// The body of our GUI thread: the application object, its loop until the exit asks it to end,
// then the application object's end on this same thread. The thread itself never ends: Qt's
// own exit handlers, which run after this, still delete objects that were made on it (the
// instances of the plugins it loaded, their loaders) and read its Qt thread data, which the
// thread's end would free under them.
void OwnGuiThread(std::mutex* readyMutex, std::condition_variable* ready, QApplication** created) {
  static int argc = 1;
  static char name[] = "QOVDLL";
  static char* argv[] = {name, nullptr};
  QApplication* app = new QApplication(argc, argv);
  // Our dialogs come and go; the thread's loop stays for the next one.
  QApplication::setQuitOnLastWindowClosed(false);
  qov::platform::LoadQtKoreanTranslation(*app);
  {
    // Notified under the lock: once it is released the caller may return and take the
    // condition variable, which lives on its stack, with it.
    std::lock_guard<std::mutex> g(*readyMutex);
    *created = app;
    ready->notify_one();
  }
  while (!gOwnAppStop.load()) app->exec();
  {
    std::lock_guard<std::mutex> lock(gOwnAppMutex);
    gOwnApp = nullptr;
  }
  delete app;
  {
    std::lock_guard<std::mutex> g(gOwnThreadDoneMutex);
    gOwnAppDeleted = true;
    gOwnThreadDone.notify_all();
  }
  // Parked on no object of ours, so that the exit's destructors find nothing waited on.
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

// Starts our GUI thread with its application object; returns it, or null once the process is
// exiting. The caller holds gOwnAppMutex.
QApplication* OwnApplication() {
  if (gOwnApp != nullptr || gOwnAppEnded) return gOwnApp;
  // The library stays loaded for the life of the process: our GUI thread runs its code.
  qov::platform::PinLoadedLibrary(reinterpret_cast<const void*>(&OwnApplication));
  std::mutex readyMutex;
  std::condition_variable ready;
  QApplication* created = nullptr;
  auto gui = std::make_unique<std::thread>(OwnGuiThread, &readyMutex, &ready, &created);
  std::unique_lock<std::mutex> wait(readyMutex);
  ready.wait(wait, [&] { return created != nullptr; });
  gOwnApp = created;
  gOwnThread = gui.release();
  return gOwnApp;
}

using GuardedJob = std::function<HostStatus()>;

GuardedJob Guarded(const std::function<void()>& job) {
  return [&job]() -> HostStatus {
    try {
      job();
      return HostStatus::Ran;
    } catch (...) {
      return HostStatus::Failed;
    }
  };
}

// Posts the job to the thread that owns app; null when it could not be posted. guarded must
// stay until the job has finished or has been given up (WaitFor).
std::shared_ptr<QueuedJob> Post(QCoreApplication* app, const GuardedJob& guarded) {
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
  return posted ? state : nullptr;
}

// Waits for a posted job to start (giving it up when it has not within kJobStartWaitMs, or when
// the thread that was to run it ended first) and then to finish.
HostStatus WaitFor(const std::shared_ptr<QueuedJob>& state) {
  if (state == nullptr) return HostStatus::Failed;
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

// Runs the job in the thread that owns app, waiting for it.
HostStatus RunOn(QCoreApplication* app, const std::function<void()>& job) {
  const GuardedJob guarded = Guarded(job);
  if (QThread::currentThread() == app->thread()) return guarded();
  return WaitFor(Post(app, guarded));
}

// Runs the job on our own GUI thread, started first when need be; the job is posted while the
// application object is certain to stand.
HostStatus RunOnOwnApplication(const std::function<void()>& job) {
  const GuardedJob guarded = Guarded(job);
  std::shared_ptr<QueuedJob> state;
  {
    std::lock_guard<std::mutex> lock(gOwnAppMutex);
    QApplication* own = OwnApplication();
    if (own == nullptr || gOwnThread == nullptr) return HostStatus::Failed;
    // Told by the thread's own id: asking Qt would give the caller's thread a Qt thread object
    // of its own that outlives everything.
    if (std::this_thread::get_id() == gOwnThread->get_id()) return guarded();
    state = Post(own, guarded);
  }
  const HostStatus status = WaitFor(state);
  std::atexit(EndOwnApplication);
  return status;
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
    return RunOnOwnApplication(job);
  } catch (...) {
    return HostStatus::Failed;
  }
}

}  // namespace qov::paddialog
