// A pad dialog on the simulator: the fixture runs a CSignPadDialog modally and drives it from
// inside its loop, as a person at the screen and a pad on the line would.
#pragma once
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/paths.h"
#include "qovdll/pad/qt/SignPadDialog.h"
#include "tests/paddialog/PadDialogSupport.h"

// The dialog's private working state, as the tests read it.
struct SignPadDialogTestPeer {
  static int ElapsedMs(const CSignPadDialog& d) { return d.m_nElapsedMs; }
  static int SignDots(const CSignPadDialog& d) { return d.m_nSignDots; }
  static bool SignDataBegun(const CSignPadDialog& d) { return d.m_bSignDataBegun; }
};

namespace qov::test {

// Closes every box of the dialog with OK as soon as it shows, and keeps its text.
class BoxCloser {
 public:
  BoxCloser() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts_.push_back(box->text().toStdString());
        titles_.push_back(box->windowTitle());
        widths_.push_back(box->width());
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
          ok->click();
        else
          box->done(QMessageBox::Ok);
      }
    });
    timer_.start();
  }
  const std::vector<std::string>& Texts() const { return texts_; }
  const std::vector<QString>& Titles() const { return titles_; }
  const std::vector<int>& Widths() const { return widths_; }

 private:
  QTimer timer_;
  std::vector<std::string> texts_;
  std::vector<QString> titles_;
  std::vector<int> widths_;
};

// Ends a pad dialog still open kGraceSeconds after its own time-out should have ended it: the
// test fails then with a message, rather than hanging until ctest's limit. Dialogs of any
// export run on this thread are watched, not only the fixture's own.
class DialogWatchdog {
 public:
  static constexpr int kGraceSeconds = 10;
  DialogWatchdog() {
    timer_.setInterval(100);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Check(); });
    timer_.start();
  }

 private:
  void Check() {
    const auto now = std::chrono::steady_clock::now();
    std::map<const CSignPadDialog*, std::chrono::steady_clock::time_point> open;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = dynamic_cast<CSignPadDialog*>(w);
      if (d == nullptr || !d->isVisible()) continue;
      auto it = shown_.find(d);
      const auto since = it != shown_.end() ? it->second : now;
      // A time-out beyond the tests' own is taken as theirs at most.
      const int limit = std::clamp(d->m_nTimeout, 0, 30) + kGraceSeconds;
      if (now - since > std::chrono::seconds(limit)) {
        ADD_FAILURE() << "the pad dialog was still open " << limit << " s after it showed (its "
                      << "time-out: " << d->m_nTimeout << " s); the test closes it";
        d->reject();
        continue;
      }
      open[d] = since;
    }
    shown_.swap(open);
  }

  QTimer timer_;
  std::map<const CSignPadDialog*, std::chrono::steady_clock::time_point> shown_;
};

class DialogTest : public PadRootTest {
 protected:
  DialogWatchdog watchdog_;
  // The dialog's fixed 2000 ms waits become 500 ms; the caller's time-outs stay real.
  qov::platform::testing::ScopedWaitScale scale_{250};
  qov::tools::PadSim sim_{kSimPort};
  BoxCloser boxes_;

  std::unique_ptr<CSignPadDialog> Make(int mode, int timeoutSec = 30) {
    auto d = std::make_unique<CSignPadDialog>();
    d->m_nMode = static_cast<PadMode>(mode);
    d->m_nPort = kSimPort;
    d->m_pszLine1 = line1_.c_str();
    d->m_nTimeout = timeoutSec;
    return d;
  }

  // DoModal, with drive run once from inside the dialog's loop.
  int Run(CSignPadDialog& d, std::function<void()> drive = {}) {
    if (drive) QTimer::singleShot(0, drive);
    return d.DoModal();
  }

  // The commands the library sent, in order.
  std::vector<int> Commands() const {
    std::vector<int> out;
    for (const auto& f : sim_.Frames()) out.push_back(f.cmd);
    return out;
  }
  // Waits, handling the dialog's events meanwhile, until the pad has seen count frames of cmd.
  bool WaitFor(unsigned char cmd, size_t count = 1, int timeoutMs = 5000) {
    return QTest::qWaitFor([&] { return sim_.FramesOf(cmd).size() >= count; }, timeoutMs);
  }
  std::string SignFilePath() const { return qov::platform::MapWindowsPath("c:\\sign.bmp"); }

  std::string line1_ = "LINE ONE";
};

}  // namespace qov::test
