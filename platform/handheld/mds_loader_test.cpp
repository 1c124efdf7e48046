/*
 * Builds MDS texts record by record and loads them into a fresh simulated handheld. One test
 * follows two files into memory and the directory; the other feeds in texts that must be refused
 * and checks that no file appears. The helpers use the format's own encoders, so a text is well
 * formed unless a test spoils it.
 */
#include "platform/handheld/mds_loader.h"

#include "formats/mds_layout.h"
#include "formats/mds_record.h"
#include "platform/handheld/machine.h"

#include <gtest/gtest.h>

namespace kit::handheld {
namespace {

namespace mds = orvel::mds;

std::string record(uint8_t type, uint16_t address, const std::vector<uint8_t>& data, std::string trailer = {}) {
  // The buffer is sized generously and cut back below to where the encoder really stopped.
  std::string line(mds::record_chars(data.size()) + 4 + trailer.size(), '\0');
  char* end = mds::encode_record(line.data(), type, address, data.data(), data.size());
  end = trailer.empty() ? mds::end_line(end) : mds::end_line(mds::append_trailer_name(end, trailer));
  line.resize(static_cast<size_t>(end - line.data()));
  return line;
}

std::string directory(const std::string& name, char type, uint16_t paras, const std::string& dev) {
  mds::RamDirectoryEntry e{name, type, paras, 0};
  const auto bytes = e.encode();
  return record(mds::kDirectoryRecord, 0, std::vector<uint8_t>(bytes.begin(), bytes.end()), dev);
}

std::vector<uint8_t> counting(size_t n, uint8_t from) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(from + i);
  return v;
}

TEST(RamMdsLoader, InstallsEveryComponentWithItsAllocation) {
  // The second data record starts at 10h, exactly where the first one's 16 bytes end. Both count
  // on from each other, so the joined file must equal counting(20, 0).
  const std::string text = directory("PROG", 'A', 2, "A:PROG.EXE") + record(0, 0, counting(16, 0)) +
                           record(0, 0x10, counting(4, 16)) + directory("LOG", 'D', 0x40, "LOG.DAT") +
                           record(0, 0, counting(3, 100)) + std::string(mds::kEndRecordText);
  Machine m;
  const auto files = load_ram_mds(m.os(), text);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].dev_name, "A:PROG.EXE");
  EXPECT_EQ(files[0].size, 20u);
  EXPECT_EQ(m.cpu().read_bytes(cpu::SegOff{files[0].segment, 0}, 20), counting(20, 0));
  const auto log = m.os().find_file("LOG");
  ASSERT_TRUE(log);
  EXPECT_EQ(log->type, 'D');
  // The directory entry's allocation counts, not the contents: three bytes still occupy 40h
  // paragraphs.
  EXPECT_EQ(log->paras, 0x40);
  EXPECT_EQ(log->segment, files[1].segment);
  EXPECT_EQ(m.cpu().read_bytes(cpu::SegOff{log->segment, 0}, 3), counting(3, 100));
}

TEST(RamMdsLoader, RefusesWhatIsNotAWellFormedRamMdsFile) {
  const std::string end(mds::kEndRecordText);
  const std::string good_dir = directory("PROG", 'A', 1, "PROG.EXE");
  std::string bad_checksum = good_dir + record(0, 0, counting(4, 0)) + end;
  // Flipping the lowest bit turns the digit 0 of data byte 01 into 1. It remains a valid digit, so
  // only the checksum can give the change away.
  bad_checksum[good_dir.size() + 9 + 2] ^= 1;  // a data digit
  const std::string cases[] = {
      bad_checksum,
      good_dir + record(0, 0, counting(4, 0)),                             // no end record
      good_dir + record(0, 0x10, counting(4, 0)) + end,                    // gap in the contents
      record(0, 0, counting(16, 0)) + end,                                 // a ROM MDS file
      "this is no MDS file\r\n",
  };
  for (const std::string& text : cases) {
    Machine m;
    EXPECT_THROW(load_ram_mds(m.os(), text), MdsLoadError) << text;
    EXPECT_FALSE(m.os().find_file("PROG"));
  }
}

}  // namespace
}  // namespace kit::handheld
