// The four pad dialog exports in a process without a Qt application of its own, so that the
// dialog runs on the library's GUI thread while the caller waits. Only the calling thread's
// allocations fail: Qt itself is not written to survive a failed allocation, and the dialog's
// thread is all Qt; what is tested is the export's own part around it (the pad's turn, the key,
// handing the dialog over, the texts and the log line).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "qovdll/pad/PadExports.h"
#include "tests/faults/FaultRun.h"
#include "tests/paddialog/PadDialogSupport.h"

namespace qov::test {
namespace {

using qov::tools::PadSim;

constexpr char kFill = static_cast<char>(0xEE);

class DialogFaults : public PadRootTest {
 protected:
  qov::platform::testing::ScopedWaitScale scale_{100};
  std::unique_ptr<PadSim> sim_;
  char len_[5 + 8];
  char data_[2048 + 8];

  // The outputs of a call that wrote lenText and dataText (with its zero).
  static std::string Written(const std::string& lenText, const std::string& dataText) {
    std::string len = lenText + '\0', data = dataText + '\0';
    return len + std::string(sizeof len_ - len.size(), kFill) + data +
           std::string(sizeof data_ - data.size(), kFill);
  }
  static std::string Length(const std::string& text) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", static_cast<int>(text.size()));
    return digits;
  }

  // script readies the pad simulator made for each call.
  ExportRun Dialog(const char* name, std::function<void(PadSim&)> script, std::function<int()> call,
                   const std::string& lenText, const std::string& dataText, bool sign) {
    ExportRun run;
    run.name = name;
    run.arrange = [this, script] {
      sim_.reset();
      sim_ = std::make_unique<PadSim>(kSimPort);
      ASSERT_TRUE(sim_->ok());
      sim_->Always(0xA0, PadAck());
      script(*sim_);
      std::memset(len_, kFill, sizeof len_);
      std::memset(data_, kFill, sizeof data_);
    };
    run.call = std::move(call);
    run.outputs = [this] {
      return std::string(len_, sizeof len_) + std::string(data_, sizeof data_);
    };
    run.normal = {0, Written(lenText, dataText)};
    const std::string fault = sign ? Cp949("사인패드이상") : Cp949("패드이상");
    run.failures = {{-2, Written(Length(fault), fault)}};
    run.failureLog = {"Data[" + fault};
    return run;
  }
};

TEST_F(DialogFaults, PinNormal) {
  ExportRun run = Dialog(
      "CARVIO_PinNormal", [](PadSim& pad) { pad.Answer(0xA3, PadSim::Frame(0xB3, "041234")); },
      [this] { return CARVIO_PinNormal(kSimPort, "PIN", 30, len_, data_); }, "0004", "1234", false);
  EXPECT_GT(FailEveryAllocation(run, root_), 0);
}

TEST_F(DialogFaults, PinCrypt) {
  const std::string block = "0F1E2D3C4B5A6978";
  ExportRun run = Dialog(
      "CARVIO_PinCrypt",
      [block](PadSim& pad) { pad.Answer(0xA4, PadSim::Frame(0xB4, "01zz" + block)); },
      [this] {
        return CARVIO_PinCrypt(kSimPort, "1234567890", 3, "FIELD", "PIN", 30, len_, data_);
      },
      "0016", block, false);
  EXPECT_GT(FailEveryAllocation(run, root_), 0);
}

TEST_F(DialogFaults, SignView) {
  const std::string text = TestSignatureText();
  const auto signs = [text](PadSim& pad) {
    pad.Answer(0xA1, PadAck() + Points(30));
    pad.Answer(0xA2, SignDataFrame(text));
  };
  ExportRun run = Dialog(
      "CARVIO_Sign_View", signs,
      [this] { return CARVIO_Sign_View(kSimPort, "SIGN", 30, len_, data_); }, Length(text), text,
      true);
  EXPECT_GT(FailEveryAllocation(run, root_), 0);
}

TEST_F(DialogFaults, SignPrint) {
  const std::string text = TestSignatureText();
  const auto signs = [text](PadSim& pad) {
    pad.Answer(0xA1, PadAck() + Points(30));
    pad.Answer(0xA2, SignDataFrame(text));
  };
  ExportRun run = Dialog(
      "CARVIO_Sign_Print", signs,
      [this] { return CARVIO_Sign_Print(kSimPort, "L1", "L2", "L3", "L4", 30, len_, data_); },
      Length(text), text, true);
  EXPECT_GT(FailEveryAllocation(run, root_), 0);
}

}  // namespace
}  // namespace qov::test
