/*
 * Reads an MDS file record by record and gathers its components along with a list of what breaks
 * the format. Lines hands out records and reports faults of form; inspect() fetches the first
 * record and passes the same Lines to inspect_ram or inspect_rom, which pull the rest. RAM
 * contents are collected in one pass. A ROM is first assembled into an image from header,
 * directory and 32 KB files, and its entries are checked against that image last. Reading goes on
 * after a fault where it can, with flags to hold back repeated reports.
 */
#include "formats/mds_check.h"

#include <algorithm>
#include <cstdio>

#include "formats/mds_layout.h"
#include "formats/mds_record.h"

namespace orvel::mdsinfo {
namespace {

using mds::paragraphs_for;
constexpr char file_type_program = mds::kFileTypeProgram;
constexpr char file_type_handler = mds::kFileTypeHandler;
constexpr char file_type_data = mds::kFileTypeData;
constexpr char file_type_basic = mds::kFileTypeBasic;
constexpr int dev_name_max = mds::kDevNameMax;

using mds::DecodeStatus;
using mds::Record;

constexpr std::size_t rom_file_bytes = 0x8000;  // one ROM MDS file: addresses 0000h-7FFFh

// snprintf cuts a message at 255 characters. The arguments pass through C varargs, so a
// std::string must be given as c_str() and a std::size_t needs %zu.
template <typename... Args>
std::string text(const char* format, Args... args) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

bool is_file_type(char type) {
  return type == file_type_program || type == file_type_handler || type == file_type_data ||
         type == file_type_basic;
}

// The name the converter gives a component that has no "**" trailer.
std::string name_for_type(const std::string& handheld_name, char type) {
  // Any type other than data or BASIC, an invalid one included, gets ".EXE": "ABCD" becomes
  // "ABCD.DAT" for type D and "ABCD.EXE" for type H.
  return handheld_name + (type == file_type_data ? ".DAT" : type == file_type_basic ? ".BAS" : ".EXE");
}

// The record lines of one file in order, with their line numbers. Every fault of
// form (a line that is no record, a checksum, lower-case digits, the end record and
// the 1Ah after it, anything after them) is reported here, once.
class Lines {
 public:
  // Only a view of the text is kept, so the text must outlive this object. The problem list is
  // held by reference, which lets the Lines of several ROM files append to one list.
  Lines(std::string name, std::string_view text, std::vector<Problem>& problems)
      : name_(std::move(name)), text_(text), decoder_(text), problems_(problems) {}

  // The next record; false at the end record (which is checked here) and when the
  // text ends or stops being records (reported).
  bool next() {
    if (done_) return false;
    // Taken before the decoder moves on, because both check_form and report_malformed look at the
    // raw text from where this record starts.
    const std::size_t start = decoder_.position();
    if (decoder_.next(record_) != DecodeStatus::record) {
      done_ = true;
      if (decoder_.status() == DecodeStatus::exhausted)
        problem_after_last(line_ == 0 ? "the file is empty" : "the file ends without an end record");
      else
        report_malformed(start);
      return false;
    }
    ++line_;
    check_form(start);
    if (record_.type != mds::kEndRecord) return true;
    done_ = true;
    // Set even when the end record itself has a fault, so ended() says that the file was read
    // through, not that it is free of problems.
    saw_end_ = true;
    if (record_.length != 0 || record_.address != 0) problem("the end record must read :00000001FF");
    // Once the end record has been returned, the decoder's status tells about what follows it.
    // text_.back() is valid here, since at least one record has been read.
    if (decoder_.status() == DecodeStatus::malformed)
      problem_after_last("text follows the end record and its 1Ah");
    else if (text_.back() != '\x1A')
      problem("the end record is not followed by the 1Ah that closes the file");
    return false;
  }
  const Record& record() const { return record_; }
  std::size_t line() const { return line_; }
  bool ended() const { return saw_end_; }
  const std::string& name() const { return name_; }

  void problem(std::string message) { problem_at(line_, std::move(message)); }
  void problem_at(std::size_t line, std::string message) {
    problems_.push_back({name_, line, std::move(message)});
  }
  void problem_after_last(std::string message) { problem_at(line_ + 1, std::move(message)); }

 private:
  void report_malformed(std::size_t start) {
    const std::string_view rest = text_.substr(start);
    const std::size_t line_feed = rest.find('\n');
    // The first line feed after the fault decides. One without a CR before it means LF line ends.
    // No CR LF at all means a cut-off file, unless the rest is a lone 1Ah: that file was closed
    // without an end record and gets the last message.
    if (line_feed != std::string_view::npos && (line_feed == 0 || rest[line_feed - 1] != '\r'))
      problem_after_last("lines end with LF alone; MDS records end with CR LF");
    else if (rest.find("\r\n") == std::string_view::npos && rest != "\x1A")
      problem_after_last("the file ends inside a record: it is cut off");
    else
      problem_after_last("not a record: a colon, hexadecimal pairs and CR LF (or \"**\" and a name) are wanted");
  }
  // The decoder takes lower-case digits and wrong checksums; the system writes neither.
  void check_form(std::size_t start) {
    // This length runs up to and including the checksum, so a "**" name behind it may contain
    // lower-case letters, and the two characters before its end are the checksum as written.
    const std::size_t digits = mds::record_chars(record_.length);
    const std::string_view line = text_.substr(start, digits);
    if (std::any_of(line.begin(), line.end(), [](char c) { return c >= 'a' && c <= 'f'; }))
      problem("hexadecimal digits in lower case");
    if (!record_.checksum_ok) {
      problem(text("checksum %.2s wrong: the record's bytes need %02X", line.data() + digits - 2,
                   static_cast<unsigned>(record_.expected_checksum)));
    }
  }

  std::string name_;
  std::string_view text_;
  mds::RecordDecoder decoder_;
  std::vector<Problem>& problems_;
  Record record_;
  std::size_t line_ = 0;
  bool done_ = false;
  bool saw_end_ = false;
};

// The handheld name of a directory entry, as the converter makes them: a capital
// letter, up to three more capitals or digits, padded with `pad`. (So a name is
// also safe as a file name when components are extracted.)
bool check_handheld_name(Lines& lines, const std::uint8_t* bytes, std::uint8_t pad) {
  auto capital = [](std::uint8_t c) { return c >= 'A' && c <= 'Z'; };
  // The name ends at the first pad byte, and everything after it must be padding too. With a blank
  // as pad, "A1  " passes, while "A B " has length 1 and fails at its third byte. RAM entries pad
  // with 00h, ROM entries with blanks.
  std::size_t length = 0;
  while (length < 4 && bytes[length] != pad) ++length;
  // The length test also rejects a name that is all padding.
  bool good = length > 0 && capital(bytes[0]);
  for (std::size_t i = 1; i < length; ++i) good = good && (capital(bytes[i]) || (bytes[i] >= '0' && bytes[i] <= '9'));
  for (std::size_t i = length; i < 4; ++i) good = good && bytes[i] == pad;
  if (!good) lines.problem(text("the handheld name is not a capital and up to 3 capitals or digits, padded with %02Xh", pad));
  return good;
}

// The development system file name of the "**" trailer, if there is one.
std::string trailer_dev_name(Lines& lines, const Record& record, const std::string& handheld_name, char type) {
  // Only the first name is used. A missing name, or one of a wrong length, is replaced by the name
  // made from the handheld name and type, so a later listing or lookup still has something to work
  // with.
  if (record.trailer_names.size() > 1) lines.problem("more than one name after \"**\"");
  if (record.trailer_names.empty()) return name_for_type(handheld_name, type);
  const std::string& name = record.trailer_names.front();
  if (name.empty() || name.size() > static_cast<std::size_t>(dev_name_max)) {
    lines.problem(text("the name after \"**\" must have 1-%d characters", dev_name_max));
    return name_for_type(handheld_name, type);
  }
  return name;
}

void check_unique_name(Lines& lines, std::vector<std::pair<std::string, std::size_t>>& seen,
                       const std::string& handheld_name) {
  for (const auto& [name, line] : seen)
    if (name == handheld_name) {
      lines.problem(text("handheld name %s is also used at line %zu", handheld_name.c_str(), line));
      return;
    }
  seen.emplace_back(handheld_name, lines.line());
}

// --- RAM ----------------------------------------------------------------------------

// A program takes exactly the paragraphs of its contents, a data file at least those.
void check_ram_size(Lines& lines, std::size_t line, const Component& component) {
  // For example, 33 bytes need 3 paragraphs of 16 bytes. With 4 allocated, a program is reported
  // and a data file is accepted; with 2, both are reported. An empty program gets its own message
  // instead.
  const std::uint32_t needed = paragraphs_for(component.actual_size);
  const char* name = component.handheld_name.c_str();
  if (component.file_type != file_type_data && component.actual_size == 0)
    lines.problem_at(line, std::string(name) + ": a program without contents");
  else if (component.file_type == file_type_data ? component.allocated_paras < needed
                                                 : component.allocated_paras != needed)
    lines.problem_at(line, text("%s: allocated %04Xh paragraphs, its %06Xh bytes take %04Xh", name,
                                component.allocated_paras, component.actual_size, needed));
}

// The caller has already read the first record. Each turn of the outer loop starts at a directory
// record and takes in the data records up to the next one.
void inspect_ram(Inspection& result, Lines& lines) {
  std::vector<std::pair<std::string, std::size_t>> names;
  bool more = true;  // lines.record() is the next record to look at
  while (more) {
    // This reference names the record held inside `lines`, which the next call of next()
    // overwrites. Whatever is needed from the directory record, its line number included, must be
    // copied before the contents are read.
    const Record& directory_record = lines.record();
    if (directory_record.type != mds::kDirectoryRecord) {
      lines.problem(text("a record of type %02X where a directory record (03) or the end record must stand",
                         directory_record.type));
      more = lines.next();
      continue;
    }
    const std::size_t directory_line = lines.line();
    Component component;
    // An entry of the wrong length cannot be decoded, but its data records are still read and
    // checked, so the loop stays in step with the file. The component is dropped afterwards.
    bool usable = directory_record.length == mds::RamDirectoryEntry::kSize;
    if (!usable) {
      lines.problem(text("a directory record carries 10 bytes, not %u", directory_record.length));
    } else {
      if (directory_record.address != 0) lines.problem("a directory record stands at address 0000");
      const auto entry = mds::RamDirectoryEntry::decode(directory_record.data.data());
      check_handheld_name(lines, directory_record.data.data(), 0x00);
      if (!is_file_type(entry.file_type)) lines.problem("file type is not A, H, D or B");
      if (directory_record.data[5] != 0) lines.problem("byte 5 of a directory entry must be 00h");
      component.handheld_name = entry.handheld_name;
      component.file_type = entry.file_type;
      component.allocated_paras = entry.allocated_paras;
      component.increment_paras = entry.increment_paras;
      component.dev_name = trailer_dev_name(lines, directory_record, entry.handheld_name, entry.file_type);
      check_unique_name(lines, names, entry.handheld_name);
    }
    // The contents: data records from address 0000 on, each one full but the last.
    std::uint16_t address = 0;
    // These start afresh for each component, so each of the three faults is reported at most once
    // per component.
    bool order_reported = false, short_reported = false, length_reported = false;
    std::size_t short_line = 0;
    while ((more = lines.next()) && lines.record().type != mds::kDirectoryRecord) {
      const Record& record = lines.record();
      if (record.type != mds::kDataRecord) {
        lines.problem(text("record type %02X has no place in an MDS file", record.type));
        continue;
      }
      if (!record.trailer_names.empty()) lines.problem("\"**\" and a name follow a data record");
      // A short record is a fault only when another data record follows, which is known one record
      // later. Lengths 16, 16, 5 pass; with 16, 5, 16 the report names the line of the 5.
      if (short_line != 0 && !short_reported) {
        lines.problem_at(short_line, "only the last record of a file may carry fewer than 16 bytes");
        short_reported = true;
      }
      if (record.length == 0 || record.length > mds::kRecordDataBytes) {
        if (!length_reported) lines.problem(text("a data record carries 1-16 bytes, not %u", record.length));
        length_reported = true;
      }
      if (record.address != address && !order_reported) {
        lines.problem(text("record address %04X out of order: %04X comes next", record.address, address));
        order_reported = true;
      }
      if (record.length < mds::kRecordDataBytes) short_line = lines.line();
      // The next address is counted from where this record really stands. The 16-bit sum wraps, so
      // after a full record at FFF0 the contents go on at 0000 and may be longer than 64 KB.
      address = static_cast<std::uint16_t>(record.address + record.length);
      // Bytes are joined in reading order; a wrong address is reported but does not move them.
      component.bytes.insert(component.bytes.end(), record.data.begin(), record.data.begin() + record.length);
    }
    if (!usable) continue;
    // The size of a RAM component is the number of contents bytes read.
    component.actual_size = static_cast<std::uint32_t>(component.bytes.size());
    // Contents cut short by a fault of form have been reported; they are not measured.
    if (more || lines.ended()) check_ram_size(lines, directory_line, component);
    result.space_paras += component.allocated_paras;
    result.components.push_back(std::move(component));
  }
}

// --- ROM ----------------------------------------------------------------------------

struct RomImage {
  // File k covers image offsets k * 8000h up to (k + 1) * 8000h. Bytes that no record fills stay
  // 0.
  std::vector<std::uint8_t> bytes;
  std::vector<bool> file_present;  // per 32 KB file: read to its end record
};

// The contents records of ROM file `file_index`, placed into the image by their
// addresses, from `first_address` on, until its end record; they must run in order
// up to the end of the file or of the image that the header gives.
void read_rom_contents(Lines& lines, RomImage& image, std::size_t file_index, std::size_t first_address,
                       std::size_t image_end) {
  const std::size_t file_start = file_index * rom_file_bytes;
  // Counted within the file, like the record addresses: the first file starts behind the
  // directory, a further file at 0.
  std::size_t expected = first_address;
  bool order_reported = false, length_reported = false, past_reported = false;
  while (lines.next()) {
    const Record& record = lines.record();
    if (record.type != mds::kDataRecord) {
      lines.problem(text("record type %02X has no place in a ROM MDS file", record.type));
      continue;
    }
    if (!record.trailer_names.empty()) lines.problem("\"**\" and a name follow a contents record");
    if (record.length != mds::kRecordDataBytes && !length_reported) {
      lines.problem(text("every record of a ROM MDS file carries 16 bytes, not %u", record.length));
      length_reported = true;
    }
    if (record.address != expected && !order_reported && !past_reported) {
      lines.problem(text("record address %04X out of order: %04zX comes next", record.address, expected));
      order_reported = true;
    }
    const std::size_t at = file_start + record.address;
    // image_end never exceeds the image's size, because the file count is rounded up from it. An
    // accepted offset thus lies inside the image, and the subtraction below cannot wrap.
    if (at >= image_end || expected >= rom_file_bytes) {
      if (!past_reported && !order_reported) lines.problem("a record past the end of the files that the header gives");
      past_reported = true;
    } else {
      // A record at an odd address may reach past the last file's end.
      const std::size_t take = std::min<std::size_t>(record.length, image.bytes.size() - at);
      std::copy(record.data.begin(), record.data.begin() + take, image.bytes.begin() + at);
    }
    // Moves on by a full record whatever address or length this one had, so a single misplaced
    // record does not shift what is expected of those after it.
    expected += mds::kRecordDataBytes;
  }
  // A file that did not end properly has been reported; what it lacks is not counted again.
  image.file_present[file_index] = lines.ended();
  // The last file may end early. With 0900h paragraphs in use the image ends at 9000h, so file 0
  // must reach 8000h and file 1 must reach 9000h.
  const std::size_t wanted = std::min(image_end, file_start + rom_file_bytes);
  if (lines.ended() && !order_reported && !past_reported && file_start + expected < wanted)
    lines.problem(text("the records end at image offset %05zXh, the files run to %05zXh", file_start + expected,
                       wanted));
}

struct RomGeometry {
  // `base` is an absolute paragraph, while `paras_used` counts from it and includes the directory.
  // `directory_bytes` includes the header.
  std::uint16_t base = 0;
  std::size_t directory_bytes = 0;
  std::size_t paras_used = 0;
  std::size_t file_count = 0;
};

// Reads the header record; false when it names no ROM at all.
bool read_rom_header(Inspection& result, Lines& lines, RomGeometry& rom, mds::RomHeader& header) {
  const Record& record = lines.record();
  if (record.type != mds::kDataRecord || record.length != mds::RomHeader::kSize ||
      !mds::RomHeader::has_signature(record.data.data())) {
    lines.problem("not an MDS file: neither a RAM directory record nor a ROM header (*DIR*O) comes first");
    return false;
  }
  if (record.address != 0) lines.problem("the ROM header stands at address 0000");
  if (record.data[5] != static_cast<std::uint8_t>(mds::RomHeader::kSignature[5]))
    lines.problem("the ROM header begins with *DIR*O");
  header = mds::RomHeader::decode(record.data.data());
  // The contents start shortly after the directory, so the distance from the start of the ROM area
  // tells which 32 KB step the ROM begins at: 0840h / 0800h + 1 gives directory 2. A small
  // negative distance would divide to 0 and look like directory 1, hence the separate tests for
  // less than zero.
  const int from_area = header.contents_paragraph - mds::kRomAreaSegment;
  const int directory_number = from_area / mds::kParasPer32Kb + 1;
  const int rom_size_kb =
      from_area < 0 ? 0 : (header.rom_end_paragraph - mds::rom_base_paragraph(directory_number)) / 64;
  if (from_area < 0 || !mds::legal_directory_number(rom_size_kb, directory_number)) {
    lines.problem(text("the ROM header's paragraphs (%04X, %04X) name no ROM of the handheld",
                       header.contents_paragraph, header.rom_end_paragraph));
    return false;
  }
  result.rom_size_kb = rom_size_kb;
  result.directory_number = directory_number;
  rom.base = mds::rom_base_paragraph(directory_number);
  rom.directory_bytes = mds::rom_directory_bytes(rom_size_kb);
  const std::size_t rom_paras = static_cast<std::size_t>(rom_size_kb) * 64;
  const std::size_t directory_paras = rom.directory_bytes / 16;
  // The size in KB was rounded down to whole units of 64 paragraphs, so an end that is slightly
  // off is caught here: 2010h paragraphs count as 128 KB, whose end is 2000h.
  if (header.rom_end_paragraph != rom.base + rom_paras)
    lines.problem(text("the ROM header gives %04Xh as the end of the ROM, not %04Xh", header.rom_end_paragraph,
                       static_cast<unsigned>(rom.base + rom_paras)));
  if (header.contents_paragraph != rom.base + directory_paras)
    lines.problem(text("the ROM header gives %04Xh as the start of the contents, the directory ends at %04Xh",
                       header.contents_paragraph, static_cast<unsigned>(rom.base + directory_paras)));
  // An end before the base counts as 0 instead of wrapping around. The clamp then keeps the end
  // between the directory's end and the ROM's end, and the image built from it has room for the
  // whole directory.
  std::size_t end = header.end_paragraph >= rom.base ? header.end_paragraph - rom.base : 0;
  if (end < directory_paras || end > rom_paras) {
    lines.problem(text("the ROM header gives %04Xh as the end of the files, outside the ROM", header.end_paragraph));
    end = std::clamp(end, directory_paras, rom_paras);
  }
  rom.paras_used = end;
  // Rounded up: 0800h paragraphs fit in one file, 0801h need two. The header names only the files
  // after its own, so one name fewer is wanted.
  rom.file_count = (end + mds::kParasPer32Kb - 1) / mds::kParasPer32Kb;
  const std::size_t names = record.trailer_names.size();
  if (names != rom.file_count - 1)
    lines.problem(text("the ROM header names %zu further file%s, the image needs %zu", names, names == 1 ? "" : "s",
                       rom.file_count - 1));
  return true;
}

// The directory slots after the header. Returns the used entries with their lines.
struct RomSlot {
  mds::RomDirectoryEntry entry;
  std::string dev_name;
  std::size_t line = 0;
};

std::vector<RomSlot> read_rom_directory(Lines& lines, RomImage& image, const RomGeometry& rom,
                                        std::uint16_t& directory_words) {
  std::vector<RomSlot> slots;
  std::vector<std::pair<std::string, std::size_t>> names;
  bool free_seen = false;
  directory_words = 0;
  // The header takes the place of the first slot: a directory of 0400h bytes has 63 slots, the
  // first at address 0010h.
  const std::size_t slot_count = rom.directory_bytes / 16 - 1;
  for (std::size_t slot = 0; slot < slot_count; ++slot) {
    if (!lines.next()) return slots;
    const Record& record = lines.record();
    const auto address = static_cast<std::uint16_t>((slot + 1) * 16);
    if (record.type != mds::kDataRecord || record.length != mds::RomDirectoryEntry::kSize) {
      lines.problem("a directory slot is a data record of 16 bytes");
      continue;
    }
    if (record.address != address) lines.problem(text("directory slot at address %04X, not %04X", record.address, address));
    // Stored where the slot belongs by count, even if the record gives another address.
    std::copy(record.data.begin(), record.data.begin() + 16, image.bytes.begin() + address);
    // The sum wraps at 16 bits on purpose: inspect_rom adds it to the header's sum, and the total
    // must be 0. Free slots are counted as well.
    directory_words = static_cast<std::uint16_t>(directory_words + mds::sum_words(record.data.data(), 16));
    // A first byte of 0 marks a free slot. Entries after one are reported but still collected.
    if (record.data[0] == 0) {
      free_seen = true;
      if (std::any_of(record.data.begin(), record.data.begin() + 16, [](std::uint8_t b) { return b != 0; }) ||
          !record.trailer_names.empty())
        lines.problem("a free directory slot holds nothing but zeros");
      continue;
    }
    if (free_seen) lines.problem("a directory entry after a free slot: the handheld stops at the first free one");
    RomSlot used{mds::RomDirectoryEntry::decode(record.data.data()), {}, lines.line()};
    check_handheld_name(lines, record.data.data(), ' ');
    if (!is_file_type(used.entry.file_type)) lines.problem("file type is not A, H, D or B");
    if (record.data[12] != 0 || record.data[13] != 0) lines.problem("bytes 12-13 of a directory entry must be 0");
    used.dev_name = trailer_dev_name(lines, record, used.entry.handheld_name, used.entry.file_type);
    check_unique_name(lines, names, used.entry.handheld_name);
    slots.push_back(std::move(used));
  }
  return slots;
}

// Whether image offsets [from, to) lie in files that could be read.
bool present(const RomImage& image, std::size_t from, std::size_t to) {
  // A range may cross files: offsets 7FF0h to 8010h need both file 0 and file 1.
  for (std::size_t file = from / rom_file_bytes; file < image.file_present.size() && file * rom_file_bytes < to; ++file)
    if (!image.file_present[file]) return false;
  return true;
}

void check_rom_entries(Inspection& result, Lines& lines, const RomImage& image, const RomGeometry& rom,
                       const mds::RomHeader& header, const std::vector<RomSlot>& slots) {
  const std::size_t end = rom.paras_used;
  // Positions in this function are paragraphs counted from rom.base. The first entry must start
  // right behind the directory, and each later one where the entry before it ends.
  std::size_t running = rom.directory_bytes / 16;
  bool running_known = true;  // after a misplaced entry the next one is not held to it
  // Without a data file the header must give the end of the files as the start of the data.
  std::size_t data_start = end;
  bool data_seen = false, order_reported = false;
  for (const RomSlot& slot : slots) {
    const auto& entry = slot.entry;
    Component component{slot.dev_name, entry.handheld_name, entry.file_type, entry.actual_size,
                        entry.allocated_paras, 0, entry.start_paragraph, {}};
    const std::string& name = entry.handheld_name;
    const std::size_t start = entry.start_paragraph >= rom.base ? entry.start_paragraph - rom.base : 0;
    // The larger of the allocated and the needed paragraphs is taken, so the range test also
    // covers actual_size, and copying the contents below cannot run past the image.
    const std::size_t stop = start + std::max<std::size_t>(entry.allocated_paras, paragraphs_for(entry.actual_size));
    const bool outside = entry.start_paragraph < rom.base + rom.directory_bytes / 16 || stop > end;
    // Suppose entries should follow at 50h and one stands at 60h: that one is reported, the next
    // is accepted where it is, and the one after that is checked again.
    if (!running_known) running = start;
    running_known = !outside && start == running;
    // The tests form a chain, so an entry gets one report about its place or size, and its bytes
    // are filled in only when it passes them and its files could be read. Otherwise the component
    // is listed without contents.
    if (outside) {
      lines.problem_at(slot.line, text("%s: its contents (%04Xh, %04Xh paragraphs) lie outside the image, %04Xh-%04Xh",
                                       name.c_str(), entry.start_paragraph, entry.allocated_paras,
                                       static_cast<unsigned>(rom.base + rom.directory_bytes / 16),
                                       static_cast<unsigned>(rom.base + end)));
    } else if (start != running) {
      lines.problem_at(slot.line, text("%s: its contents start at %04Xh, the file before it ends at %04Xh",
                                       name.c_str(), entry.start_paragraph, static_cast<unsigned>(rom.base + running)));
    } else if (entry.allocated_paras != paragraphs_for(entry.actual_size)) {
      lines.problem_at(slot.line, text("%s: allocated %04Xh paragraphs, its %06Xh bytes take %04Xh", name.c_str(),
                                       entry.allocated_paras, entry.actual_size,
                                       paragraphs_for(entry.actual_size)));
    } else if (present(image, start * 16, stop * 16)) {
      const std::uint8_t* contents = image.bytes.data() + start * 16;
      component.bytes.assign(contents, contents + entry.actual_size);
      if (static_cast<std::uint16_t>(mds::sum_words(contents, entry.actual_size) - entry.data_sum) != 0)
        lines.problem_at(slot.line, text("%s: the check word does not match its contents", name.c_str()));
    }
    if (entry.file_type == file_type_data && !data_seen) {
      data_seen = true;
      data_start = start;
    } else if (entry.file_type != file_type_data && data_seen && !order_reported) {
      lines.problem_at(slot.line, name + ": programs come before the data files");
      order_reported = true;
    }
    running = start + entry.allocated_paras;
    result.components.push_back(std::move(component));
  }
  if (header.data_paragraph != rom.base + data_start)
    lines.problem_at(1, text("the ROM header gives %04Xh as the start of the data files, not %04Xh",
                             header.data_paragraph, static_cast<unsigned>(rom.base + data_start)));
  // An end that is too low needs no test here, since entries reaching beyond it were reported as
  // lying outside.
  if (running < end)
    lines.problem_at(1, text("the ROM header gives %04Xh as the end of the files, the last one ends at %04Xh",
                             header.end_paragraph, static_cast<unsigned>(rom.base + running)));
}

void inspect_rom(Inspection& result, Lines& first, const FurtherFileReader& further) {
  RomGeometry rom;
  mds::RomHeader header;
  if (!read_rom_header(result, first, rom, header)) {
    result.recognised = false;
    return;
  }
  result.rom = true;
  result.space_paras = static_cast<std::uint32_t>(rom.paras_used);
  // Copied now, together with the sum on the next line, because reading the directory overwrites
  // the header record held in `first`.
  const std::vector<std::string> names = first.record().trailer_names;
  const std::uint16_t header_words = mds::sum_words(first.record().data.data(), 16);

  RomImage image;
  image.bytes.assign(rom.file_count * rom_file_bytes, 0);
  image.file_present.assign(rom.file_count, true);
  std::copy(first.record().data.begin(), first.record().data.begin() + 16, image.bytes.begin());
  std::uint16_t directory_words = 0;
  const std::vector<RomSlot> slots = read_rom_directory(first, image, rom, directory_words);
  // The header's own check word is part of its sum, so header and directory together must add up
  // to 0 in 16 bits.
  if (static_cast<std::uint16_t>(header_words + directory_words) != 0)
    first.problem_at(1, "the ROM header's check word does not match the header and the directory");
  const std::size_t image_end = rom.paras_used * 16;
  // Continues with the same Lines right after the directory slots.
  read_rom_contents(first, image, 0, rom.directory_bytes, image_end);

  for (std::size_t k = 1; k < rom.file_count; ++k) {
    std::optional<FurtherFile> file;
    // The header's first name belongs to the second file, hence k - 1. When it names too few
    // files, the missing ones are only marked absent here, as the count was reported with the
    // header.
    if (k - 1 < names.size()) file = further(names[k - 1]);
    if (!file) {
      image.file_present[k] = false;
      if (k - 1 < names.size()) {
        result.files.push_back(names[k - 1]);
        first.problem_at(1, text("file %zu of the ROM, %s, cannot be read", k + 1, names[k - 1].c_str()));
      }
      continue;
    }
    result.files.push_back(file->shown_name);
    Lines lines(file->shown_name, file->text, result.problems);
    read_rom_contents(lines, image, k, 0, image_end);
  }
  // Must wait until all files are read, because an entry's contents may run from one file into the
  // next. The image is moved into the result only after this.
  check_rom_entries(result, first, image, rom, header, slots);
  result.rom_image = std::move(image.bytes);
}

}  // namespace

Inspection inspect(std::string_view name, std::string_view text, const FurtherFileReader& further) {
  Inspection result;
  result.files.emplace_back(name);
  Lines lines(std::string(name), text, result.problems);
  // Looks for a colon at the start of any line to tell a damaged MDS file from some other file.
  // Empty text is let through, so that Lines reports it as empty.
  const bool has_record = text.starts_with(':') || text.find("\n:") != std::string_view::npos;
  if (!text.empty() && !has_record) {
    lines.problem_at(1, "not an MDS file: no record starts with a colon");
    result.recognised = false;
    return result;
  }
  if (!lines.next()) {
    if (lines.ended()) lines.problem("the file holds no component");
    // A file with nothing but an end record still counts as an MDS file; one whose first record
    // cannot be read does not.
    result.recognised = lines.ended();
    return result;
  }
  if (lines.record().type == mds::kDirectoryRecord)
    inspect_ram(result, lines);
  else
    inspect_rom(result, lines, further);
  return result;
}

std::string describe(const Inspection& inspection) {
  std::string out = inspection.files.size() == 1 ? "MDS file: " : "MDS files: ";
  // Further file names are indented by 11 blanks, the width of "MDS files: ", to line up under the
  // first.
  for (std::size_t i = 0; i < inspection.files.size(); ++i)
    out += (i == 0 ? "" : std::string(11, ' ')) + inspection.files[i] + "\n";
  out += "\n";
  if (inspection.rom)
    out += text("ROM MDS file\nDirectory %d (%d KB)\n", inspection.directory_number, inspection.rom_size_kb);
  else
    out += "RAM MDS file\n";
  out += "\nDevelopment System   Handheld    File       Actual   Allocated";
  out += inspection.rom ? "   Paragraph\n" : "      Size\n";
  out += "    File Name        File Name   Type     Size(byte) Size(para)";
  out += inspection.rom ? "     Address\n" : " Increment(para)\n";
  out += std::string(79, '-') + "\n";
  for (const Component& c : inspection.components) {
    std::string line = c.dev_name;
    // Shorter names are padded to 20 columns; a longer one is kept whole and pushes its row to the
    // right.
    line.resize(std::max<std::size_t>(line.size(), 20), ' ');
    std::string handheld = c.handheld_name;
    handheld.resize(4, ' ');
    line += "   " + handheld + std::string(8, ' ') + c.file_type + std::string(8, ' ');
    line += text("%06Xh    %04Xh", c.actual_size & 0xFFFFFF, c.allocated_paras);
    // The last column holds the start paragraph in a ROM and the increment of a data file in RAM.
    // Other RAM components leave it out.
    if (inspection.rom)
      line += text("         %04Xh", c.paragraph);
    else if (c.file_type == file_type_data)
      line += text("         %04Xh", c.increment_paras);
    out += line + "\n";
  }
  const std::size_t count = inspection.components.size();
  out += text("\n\n%zu component file%s.\n", count, count == 1 ? "" : "s");
  out += text("Space required in handheld: %04Xh paragraphs.\n", inspection.space_paras);
  return out;
}

// Either name matches without regard to case, and the first match in file order wins. The pointer
// refers into `inspection`, so it lasts only as long as that object and its component list stay
// unchanged. nullptr means no match.
const Component* find_component(const Inspection& inspection, std::string_view name) {
  auto same = [name](const std::string& other) {
    // Comparing the sizes first keeps std::equal from reading past the end of `name`.
    return other.size() == name.size() &&
           std::equal(other.begin(), other.end(), name.begin(),
                      [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) ==
                                                  std::toupper(static_cast<unsigned char>(b)); });
  };
  for (const Component& c : inspection.components)
    if (same(c.handheld_name) || same(c.dev_name)) return &c;
  return nullptr;
}

}  // namespace orvel::mdsinfo
