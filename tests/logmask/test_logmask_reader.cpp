// The card reader's lines: it logs nothing and traces no card data; its trace lines keep their
// digits after the masking step, and the caller gets the card number whole.
#include <string>

#include "qovdll/devices/RdxExports.h"
#include "tests/cardreader/ReaderFixture.h"

using namespace qov::test;
using qov::tools::CardReaderSim;

namespace {

class LogMaskReader : public ReaderTest {};

TEST_F(LogMaskReader, CardNumbersReachTheCallerButNeitherLogNorTrace) {
  const std::string field10("T123456789", 10), field7("MRC0007", 7);
  // Data bytes 0 to 13, then the 37-byte card field.
  const std::string card = "4111111111111111=28121010000";
  const std::string data = "AB1234567 K#Y2" + card + std::string(37 - card.size(), ' ');
  sim_->Answer(0x0A, CardReaderSim::Reply(data));
  ResultBuffer out;
  const int len = RDX2200_CDNo_Req(kReaderPort, 30, field10.c_str(), field7.c_str(), out.data());
  ASSERT_EQ(len, 52);
  EXPECT_NE(out.Text(len).find(card), std::string::npos);

  WriteFile(tracePath_, "");
  sim_->Clear();
  sim_->Answer(0x0A, kNak);
  EXPECT_EQ(RDX2200_CDNo_Req(kReaderPort, 30, field10.c_str(), field7.c_str(), out.data()), 20);
  sim_->Clear();
  EXPECT_EQ(RDX2200_CDNo_Req(kReaderPort, 0, field10.c_str(), field7.c_str(), out.data()), 15);
  const std::string trace = Trace();
  EXPECT_NE(trace.find("strErrCD=[01]\nstrRet=[" + Cp949("01해당카드 정보 없음") + "],ret=[20]\n"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("strRet=[" + Cp949("02TimeOut입니다") + "],ret=[15]\n"), std::string::npos)
      << trace;
  EXPECT_EQ(trace.find("4111111111111111"), std::string::npos);
  EXPECT_FALSE(FileExists(root_.TodaysLog()));
}

}  // namespace
