// barcode_tolerance: measures how far a bar-code reader's clock may be off
// and still be decoded by barcode-handler (HNBC.EXE from the build), at
// every rate code, with 5 % jitter on every edge: for each direction the
// reader's error grows in steps of 0.25 % until one of 20 messages of 60
// characters is not delivered whole. It also counts, up to 8 % either way,
// the reads that would be the worst outcome: 75h with only the first
// characters of the message. Prints the table the README shows.
//
//   build/bin/barcode_tolerance        (KIT_BUILD_DIR: the build, by default this one)

#include "handheld/handlers/barcode_handler_fixture.h"

#include <cstdio>
#include <cstdlib>

namespace kit::handheld::barcode_test {
namespace {

constexpr double step = 0.0025, widest = 0.08;
constexpr int messages_per_step = 20;

class ToleranceMeasure : public BarcodeHandlerTest {
 protected:
  // The largest error in the direction `sign` (-1 fast, +1 slow) at which
  // every message is decoded; the reads ending short with 75h up to 8 %.
  double limit(unsigned rate, int sign, unsigned& shortened) {
    double good = 0;
    bool failed = false;
    std::mt19937 random(rate * 100 + sign + 1);
    for (double error = 0; error <= widest + step / 2; error += step) {
      bool all = true;
      for (int n = 0; n < messages_per_step; ++n) {
        m_.scanner().seed(random());
        const Bytes message = random_text(random, 60);
        reader_scans(message, timing(sign * error, edge_jitter));
        const ReadResult r = bc_.read(300);
        while (!m_.scanner().idle()) m_.idle(1000);
        if (r.status == end_of_message && r.bytes == message) continue;
        all = false;
        if (r.status == end_of_message && r.bytes.size() < message.size()) ++shortened;
      }
      if (!all) failed = true;
      if (!failed) good = error;
    }
    return good;
  }
};

TEST_F(ToleranceMeasure, ReaderErrorPerRateCode) {
  open_plain(1);
  std::printf("| rate code | reader fast by | reader slow by | reads shortened with 75h (up to 8 %%) |\n");
  std::printf("|---|---|---|---|\n");
  for (unsigned rate = 1; rate <= 7; ++rate) {
    ASSERT_EQ(set_params(Bytes{0xFF, uint8_t(rate), 0, 0, 0, 0}), ok);
    unsigned shortened = 0;
    const double fast = limit(rate, -1, shortened);
    const double slow = limit(rate, +1, shortened);
    std::printf("| %u | %.2f %% | %.2f %% | %u |\n", rate, fast * 100, slow * 100, shortened);
  }
}

}  // namespace
}  // namespace kit::handheld::barcode_test

int main(int argc, char** argv) {
  setenv("KIT_BUILD_DIR", KIT_BUILD_DIR_DEFAULT, 0);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
