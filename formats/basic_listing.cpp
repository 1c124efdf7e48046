/*
 * Turns a readable listing into the bytes of a tokenized program in two passes. The first takes
 * header settings and variables as it meets them and sets the program lines aside; the second
 * encodes those lines, when every variable name already has its id. References between lines are
 * written as zeros and filled in at the end, once all line offsets are known, and then header,
 * line area and variable table are joined. Helpers report bad input by throwing, and the run turns
 * that into an error text with the number of the current listing line.
 */
#include "formats/basic_listing.h"

#include <charconv>
#include <map>
#include <optional>
#include <stdexcept>

#include "formats/basic_program_files.h"

namespace bastok {
namespace {

namespace code = orvel::basic::code;
namespace tokenized = orvel::basic::tokenized;

// Thrown by helpers that do not know where they are in the listing; Builder::run catches it and
// puts the line number in front.
struct ListingError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A reference whose displacement is known once every line has its place.
struct PendingReference {
  // An offset rather than a pointer, because the line area may move in memory as it grows.
  std::size_t operand;  // offset of the displacement in the line area
  long target_line;
  // Kept so that a missing target, found only in finish, is reported at the line that refers to
  // it.
  int listing_line;
};

struct Variable {
  std::string name;
  std::vector<std::uint8_t> record;
  // The byte offset of the record in the variable table, not its index: after a first variable
  // with a two-letter name, whose record takes 5 + 2 bytes, the next id is 7.
  std::uint16_t id;
};

// Low byte first. Negative values come out in two's complement, so -2 gives FE FF.
void put16(std::vector<std::uint8_t>& out, long value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// Takes decimal, or hexadecimal after 0x, and both limits are inclusive. The whole text must be
// used up, so "12a" is rejected, and a value too big for a long is reported as not being a number.
long parse_number(std::string_view text, long low, long high) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    throw ListingError("not a number: " + std::string(text));
  if (value < low || value > high) throw ListingError("number out of range: " + std::string(text));
  return value;
}

// The added prefix makes parse_number read base 16. An empty text becomes a bare "0x", which is
// too short to count as a prefix and fails on the x.
long parse_hex_byte(std::string_view text, long low, long high) {
  return parse_number("0x" + std::string(text), low, high);
}

// Splits a listing line into words; a word may hold a quoted text in which a
// doubled quote stands for itself (it is kept doubled, as the file holds it).
std::vector<std::string> split_words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // A # opens a comment only where a word would start; inside a word it is kept, which lets
    // var:#7 name a variable by id.
    if (i >= line.size() || line[i] == '#') break;
    std::string word;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
      // A quoted text may begin in the middle of a word, as in str:"A B", and its blanks do not
      // split the word.
      if (line[i] == '"') {
        word.push_back(line[i++]);
        for (;;) {
          if (i >= line.size()) throw ListingError("text without its closing quote");
          // A quote not followed by another one ends the text; it is left in place for the push
          // after the loop to copy.
          if (line[i] == '"' && (i + 1 >= line.size() || line[i + 1] != '"')) break;
          // For a doubled quote this copies the first of the pair and the next statement the
          // second, so the pair cannot be taken for the end.
          if (line[i] == '"') word.push_back(line[i++]);
          word.push_back(line[i++]);
        }
      }
      word.push_back(line[i++]);
    }
    words.push_back(word);
  }
  return words;
}

// The text of a word written as "..." (quotes removed, doubled quotes kept) or bare.
std::string text_of(std::string_view value) {
  // The length test keeps a lone quote from counting as both the opening and the closing one.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    return std::string(value.substr(1, value.size() - 2));
  return std::string(value);
}

// Names may spell bytes they cannot show as \xHH.
std::string unescape_name(std::string_view text) {
  std::string name;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must be there, otherwise the backslash is an ordinary character. Values below
    // 20h are refused because a byte of 1Fh or less ends a name in the variable table.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      name.push_back(static_cast<char>(parse_hex_byte(text.substr(i + 2, 2), 0x20, 0xFF)));
      i += 3;
    } else {
      name.push_back(text[i]);
    }
  }
  return name;
}

// Good for one run only: the tables, offsets and line area keep growing and are never reset.
class Builder {
 public:
  BuildResult run(std::string_view listing) {
    BuildResult result;
    try {
      std::vector<std::pair<int, std::string>> element_lines;
      int number = 0;
      bool in_variables = false;
      std::size_t start = 0;
      // The <= gives a last line without a newline its turn; the loop ends because start then
      // moves past the size.
      while (start <= listing.size()) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string_view::npos) end = listing.size();
        std::string_view line = listing.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++number;
        listing_line_ = number;
        auto words = split_words(line);
        start = end + 1;
        // Blank and comment lines are skipped only after being counted, so error messages match
        // the listing.
        if (words.empty()) continue;
        // There is no way back from this section: every later line is read as a variable, even one
        // that starts with "header".
        if (words[0] == "variables")
          in_variables = true;
        else if (in_variables)
          add_variable(words);
        else if (words[0] == "header" || words[0] == "checksum" || words[0] == "budget")
          set_header(words);
        else
          element_lines.emplace_back(number, std::string(line));
      }
      // Encoding waits until here because lines name variables that are declared after them.
      for (auto& [at, text] : element_lines) {
        listing_line_ = at;
        add_line(split_words(text));
      }
      result.bytes = finish();
    } catch (const ListingError& e) {
      result.bytes.clear();
      result.error = "line " + std::to_string(listing_line_) + ": " + e.what();
    }
    return result;
  }

 private:
  void set_header(const std::vector<std::string>& words) {
    if (words[0] == "header") {
      // The word "header" itself sits at index 0, so index i is also the header word it sets.
      // Words 0 and 9 are thus out of reach and are filled by finish; words not given stay 0.
      if (words.size() < 2 || words.size() > tokenized::checksum_word)
        throw ListingError("header takes words 1 to 8");
      for (std::size_t i = 1; i < words.size(); ++i)
        header_[i] = static_cast<std::uint16_t>(parse_number(words[i], 0, 0xFFFF));
    } else if (words.size() != 2) {
      throw ListingError(words[0] + " takes one number");
    } else if (words[0] == "checksum") {
      checksum_ = static_cast<std::uint16_t>(parse_number(words[1], 0, 0xFFFF));
    } else {
      budget_ = static_cast<std::uint16_t>(parse_number(words[1], 0, 0xFFFF));
    }
  }

  void add_variable(const std::vector<std::string>& words) {
    // The short form, name and type, leaves the four bytes between type and name as zeros.
    if (words.size() != 2 && words.size() != 6) throw ListingError("a variable is: name type [four bytes]");
    Variable var;
    var.name = unescape_name(words[0]);
    var.id = static_cast<std::uint16_t>(variable_bytes_);
    var.record.push_back(
        static_cast<std::uint8_t>(parse_hex_byte(words[1], 0, tokenized::last_variable_type)));
    for (std::size_t i = 1; i < tokenized::variable_name; ++i)
      var.record.push_back(
          words.size() == 6 ? static_cast<std::uint8_t>(parse_hex_byte(words[1 + i], 0, 0xFF)) : 0);
    var.record.insert(var.record.end(), var.name.begin(), var.name.end());
    variable_bytes_ += var.record.size();
    variables_.push_back(std::move(var));
  }

  std::uint16_t variable_id(std::string_view name) {
    // A number after # is used as the id directly and is not looked up among the variables.
    if (!name.empty() && name[0] == '#')
      return static_cast<std::uint16_t>(parse_number(name.substr(1), 0, 0xFFFF));
    std::string wanted = unescape_name(name);
    // When a name is declared twice, the first declaration wins.
    for (const auto& var : variables_)
      if (var.name == wanted) return var.id;
    throw ListingError("no variable named " + wanted);
  }

  void add_line(const std::vector<std::string>& words) {
    long number = parse_number(words[0], 0, 0xFFFF);
    if (line_offsets_.count(number)) throw ListingError("line " + words[0] + " twice");
    std::size_t start = line_area_.size();
    line_offsets_[number] = start;
    // The length is known only when the elements are in. It counts the whole record, itself and
    // the ending 0 included: a line holding just key:30 takes 1 + 2 + 1 + 1 = 5 bytes.
    line_area_.push_back(0);  // its length, below
    put16(line_area_, number);
    for (std::size_t i = 1; i < words.size(); ++i) add_element(words[i]);
    line_area_.push_back(code::end_of_line);
    std::size_t length = line_area_.size() - start;
    if (length > 255) throw ListingError("line record longer than 255 bytes");
    line_area_[start] = static_cast<std::uint8_t>(length);
  }

  void add_text(std::uint8_t code, std::string_view value) {
    line_area_.push_back(code);
    std::string text = text_of(value);
    line_area_.insert(line_area_.end(), text.begin(), text.end());
    line_area_.push_back(0);
  }

  void add_reference(std::uint8_t code, std::string_view target) {
    line_area_.push_back(code);
    // Taken after the code byte is pushed, so the stored offset is that of the two zero bytes that
    // follow.
    pending_.push_back({line_area_.size(), parse_number(target, 0, 0xFFFF), listing_line_});
    put16(line_area_, 0);
  }

  void add_element(const std::string& word) {
    static const std::map<std::string, std::uint8_t> punctuation = {{"(", code::open_paren},
                                                                    {")", code::close_paren},
                                                                    {"=", code::equals},
                                                                    {",", code::comma},
                                                                    {":", code::separator}};
    // Must come before the search for a colon, since ":" is itself a punctuation element.
    if (auto p = punctuation.find(word); p != punctuation.end()) {
      line_area_.push_back(p->second);
      return;
    }
    // Only the first colon divides kind from value, so str:"A:B" keeps its own colon.
    std::size_t colon = word.find(':');
    if (colon == std::string::npos) throw ListingError("unknown element " + word);
    std::string kind = word.substr(0, colon);
    std::string_view value = std::string_view(word).substr(colon + 1);
    if (kind == "key")
      line_area_.push_back(
          static_cast<std::uint8_t>(parse_hex_byte(value, code::first_keyword, code::last_keyword)));
    else if (kind == "op")
      line_area_.push_back(
          static_cast<std::uint8_t>(parse_hex_byte(value, code::open_paren, code::last_operator)));
    else if (kind == "lay")
      line_area_.push_back(static_cast<std::uint8_t>(parse_hex_byte(value, code::first_layout, 0xFF)));
    else if (kind == "fn") {
      line_area_.push_back(code::function);
      line_area_.push_back(static_cast<std::uint8_t>(parse_hex_byte(value, 0, 0xFF)));
    } else if (kind == "int") {
      line_area_.push_back(code::integer);
      // The range covers signed and unsigned spellings, so -1 and 0xFFFF both give FF FF.
      put16(line_area_, parse_number(value, -32768, 0xFFFF));
    } else if (kind == "num")
      add_text(code::numeric_text, value);
    else if (kind == "str")
      add_text(code::string, value);
    else if (kind == "text")
      add_text(code::text, value);
    else if (kind == "note")
      add_text(code::annotation, value);
    else if (kind == "data")
      add_text(code::data_text, value);
    else if (kind == "var" || kind == "par" || kind == "fname") {
      line_area_.push_back(kind == "var"   ? code::variable
                           : kind == "par" ? code::parameter
                                           : code::function_name);
      put16(line_area_, variable_id(value));
    } else if (kind == "ref")
      add_reference(code::line_reference, value);
    else if (kind == "dataref")
      add_reference(code::next_data_reference, value);
    else if (kind == "unres") {
      // This reference is not put on the pending list, so its displacement stays 0; the annotation
      // after it carries the given text.
      line_area_.push_back(code::line_reference);
      put16(line_area_, 0);
      add_text(code::annotation, value);
    } else if (kind == "undef") {
      // Stores the line number itself, not a displacement, and does not require the line to exist.
      line_area_.push_back(code::undefined_line);
      put16(line_area_, parse_number(value, 0, 0xFFFF));
    } else if (kind == "raw") {
      if (value.empty() || value.size() % 2 != 0) throw ListingError("raw takes pairs of hex digits");
      for (std::size_t i = 0; i < value.size(); i += 2)
        line_area_.push_back(static_cast<std::uint8_t>(parse_hex_byte(value.substr(i, 2), 0, 0xFF)));
    } else {
      throw ListingError("unknown element " + word);
    }
  }

  std::vector<std::uint8_t> finish() {
    for (const auto& ref : pending_) {
      listing_line_ = ref.listing_line;
      auto target = line_offsets_.find(ref.target_line);
      if (target == line_offsets_.end()) throw ListingError("no line " + std::to_string(ref.target_line));
      // Counted from the byte after the operand. If the first line holds only a reference to
      // itself, its operand is at offset 4, so the displacement is 0 - (4 + 2) = -6, stored as FA
      // FF.
      long displacement = static_cast<long>(target->second) - static_cast<long>(ref.operand + 2);
      line_area_[ref.operand] = static_cast<std::uint8_t>(displacement & 0xFF);
      line_area_[ref.operand + 1] = static_cast<std::uint8_t>((displacement >> 8) & 0xFF);
    }
    std::vector<std::uint8_t> table;
    for (const auto& var : variables_) table.insert(table.end(), var.record.begin(), var.record.end());
    // The ending 0 is part of the table and counts towards the default budget.
    table.push_back(0);
    std::uint16_t budget = budget_ ? *budget_ : static_cast<std::uint16_t>(table.size());
    header_[tokenized::table_end_word] =
        static_cast<std::uint16_t>(budget + header_[tokenized::table_start_word]);
    // The sum includes word 0, so it has to be taken after the table end is set. A checksum from
    // the listing replaces it unchanged.
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < tokenized::checksum_word; ++i)
      sum = static_cast<std::uint16_t>(sum + header_[i]);
    header_[tokenized::checksum_word] = checksum_ ? *checksum_ : sum;

    std::vector<std::uint8_t> file;
    for (std::uint16_t word : header_) put16(file, word);
    file.insert(file.end(), line_area_.begin(), line_area_.end());
    // Stands where the next record's length would be; a real record is at least 4 bytes long, so 0
    // cannot be mistaken for one.
    file.push_back(0);
    file.insert(file.end(), table.begin(), table.end());
    return file;
  }

  int listing_line_ = 0;
  std::uint16_t header_[tokenized::header_words] = {};
  // Optional, so that an explicit 0 in the listing differs from a setting that was not given.
  std::optional<std::uint16_t> checksum_, budget_;
  std::vector<Variable> variables_;
  std::size_t variable_bytes_ = 0;
  std::vector<std::uint8_t> line_area_;
  // Maps a line number to the offset of its record. It serves lookups and finds duplicates; the
  // records themselves stay in listing order.
  std::map<long, std::size_t> line_offsets_;
  std::vector<PendingReference> pending_;
};

}  // namespace

BuildResult build_program(std::string_view listing) { return Builder().run(listing); }

}  // namespace bastok
