// Start-up of vouchterm: the time from process start to the main form shown (first paint done,
// offscreen), and the resident memory then; with the web engine not loaded until the web tab.
// The yardstick is the same measure for a bare Qt program that shows one empty widget: what
// any Qt Widgets program pays before its first frame.
//
//   bench_startup [RUNS]      (default 10 runs of each)
//
// Each run is a fresh process (this program again, as a child), so the figures include the
// loader, the libraries' relocations and the font set-up, as a merchant's start does.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "vouchterm/StartUp.h"

extern char** environ;

namespace {

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

bool WebEngineMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("libQt6WebEngineCore") != std::string::npos) return true;
  return false;
}

// Reports once the widget's first paint has been handled.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(int fd) : fd_(fd) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      QTimer::singleShot(0, [this] {
        char line[128];
        const int n = std::snprintf(line, sizeof line, "%.3f %ld %d\n", NowMs(), ResidentKiB(),
                                    WebEngineMapped() ? 1 : 0);
        if (::write(fd_, line, static_cast<size_t>(n)) != n) std::perror("bench_startup: report");
        QCoreApplication::quit();
      });
    }
    return false;
  }

 private:
  int fd_;
  bool seen_ = false;
};

int Child(const char* mode, int fd) {
  int argc = 1;
  char name[] = "bench_startup";
  char* argv[] = {name, nullptr};
  FirstPaint report(fd);
  // vouchterm's own start, the function its main block runs.
  if (std::strcmp(mode, "form") == 0)
    return qov::vouchterm::RunVouchterm(
        argc, argv, [&report](QApplication&, TfmMain& form) { form.installEventFilter(&report); });
  QApplication app(argc, argv);
  QWidget bare;
  bare.resize(1024, 768);
  bare.installEventFilter(&report);
  bare.show();
  return app.exec();
}

struct Run {
  double ms;
  long kib;
  bool web;
};

bool Measure(const char* self, const char* mode, Run* out) {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return false;
  const std::string fd = std::to_string(p[1]);
  ::fcntl(p[1], F_SETFD, 0);  // the child's end stays open across exec
  char* args[] = {const_cast<char*>(self), const_cast<char*>("--child"), const_cast<char*>(mode),
                  const_cast<char*>(fd.c_str()), nullptr};
  // The children's platform chatter would drown the figures.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  const double start = NowMs();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, self, &quiet, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&quiet);
  ::close(p[1]);
  if (rc != 0) {
    ::close(p[0]);
    return false;
  }
  char buf[128] = {};
  const ssize_t n = ::read(p[0], buf, sizeof buf - 1);
  ::close(p[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  double shown = 0;
  int web = 0;
  if (n <= 0 || std::sscanf(buf, "%lf %ld %d", &shown, &out->kib, &web) != 3) return false;
  out->ms = shown - start;
  out->web = web != 0;
  return true;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return Child(argv[2], std::atoi(argv[3]));
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char self[4096];
  const ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return 1;
  self[len] = '\0';

  double medians[2] = {};
  long kib[2] = {};
  bool web = false;
  const char* modes[2] = {"form", "bare"};
  std::vector<double> ms[2];
  std::vector<double> pairRatios;  // each form run to the bare run right after it
  for (int m = 0; m < 2; ++m) {
    Run warm{};
    Measure(self, modes[m], &warm);  // a first run warms the page cache
  }
  // The two programs run in turn, side by side, so that a shared machine's load falls on both
  // alike and the ratio stays meaningful.
  for (int i = 0; i < runs; ++i) {
    for (int m = 0; m < 2; ++m) {
      Run r{};
      if (!Measure(self, modes[m], &r)) {
        std::fprintf(stderr, "bench_startup: run %d of %s failed\n", i, modes[m]);
        return 1;
      }
      ms[m].push_back(r.ms);
      if (m == 1) pairRatios.push_back(ms[0].back() / r.ms);
      kib[m] = std::max(kib[m], r.kib);
      if (m == 0) web = web || r.web;
    }
  }
  for (int m = 0; m < 2; ++m) {
    std::sort(ms[m].begin(), ms[m].end());
    medians[m] = Median(ms[m]);
    const long worstKib = kib[m];
    std::printf("%-28s median %7.1f ms  min %7.1f  max %7.1f  resident %6.1f MiB (largest)\n",
                m == 0 ? "vouchterm form shown:" : "bare Qt widget shown:", medians[m],
                ms[m].front(), ms[m].back(), worstKib / 1024.0);
  }
  std::printf("web engine loaded at start-up: %s\n", web ? "YES" : "no");
  std::printf("ratio to the bare Qt program: time %.2f (median of the run pairs' ratios %.2f), "
              "memory %.2f\n",
              medians[0] / medians[1], Median(pairRatios),
              static_cast<double>(kib[0]) / static_cast<double>(kib[1]));
  std::printf("targets: under 300 ms (%s), under 80 MiB (%s)\n",
              medians[0] < 300 ? "met" : "MISSED", kib[0] < 80 * 1024 ? "met" : "MISSED");
  return 0;
}
