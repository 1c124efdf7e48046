/*
 * Checks the lines of a session script against one table of command forms, which also yields the
 * help text. At the first command, each form's argument text is turned into a list of items, each
 * tied to the kind of word it takes. parse_command splits a line, finds its command and walks the
 * items, letting each kind check its word; the first mistake is thrown as a SessionError. The
 * words come back as text, so the number, byte and register readers at the end serve the checks
 * here and are open to callers too.
 */
#include "tools/hhsim_commands.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>

namespace kit::handheld {

namespace {

// The second text of each row is a small grammar that items_of reads, not just help: [ ] encloses
// words that may be left out together, ... repeats the word before it, and every other word must
// be the name of an entry in kinds. The third text is only printed.
constexpr CommandForm forms[] = {
    {"install", "NAME TYPE FILE", "FILE as RAM file NAME of TYPE (A, H, D, B; * takes H for a handler image, else A); an EXE file gives its load module"},
    {"download", "FILE.MDS", "a RAM MDS file's components, or a ROM MDS file (and the further files its header names) at its directory number"},
    {"files", "", "the handheld directory"},
    {"call", "NAME ENTRY [R=V ...]", "the entry at offset ENTRY of file NAME with a register frame (R: ax bx cx dx si di ds es)"},
    {"program", "NAME [R=V ...] [: BYTE ...]", "a set-up routine's program entry with ES:BX at the bytes after \":\""},
    {"basic", "NAME [ARG ...]", "a set-up routine's BASIC entry; ARG: a decimal number, \"text\" or - for an absent one"},
    {"run", "NAME", "the type A program NAME as the system starts it; its status and run time"},
    {"open", "NAME PORT [\"TEXT\"]", "a handler's open on PORT (the protocol handler with its open text)"},
    {"read", "PORT COUNT", "a read of COUNT bytes: status, count, bytes"},
    {"write", "PORT [BYTES]", "a write: status and count"},
    {"control", "PORT SUB [R=V ...]", "control subfunction SUB"},
    {"close", "PORT", "the handler's close"},
    {"restart", "PORT", "the handler's restart"},
    {"flush", "PORT", "the handler's flush"},
    {"send", "[BYTES]", "the serial partner sends (hex bytes and \"text\", mixed)"},
    {"send-bad", "BYTE ERROR...", "one character with forced line errors (parity, overrun, framing)"},
    {"listen", "", "the partner waits until the handheld listens"},
    {"wait-sent", "N", "the partner waits until the handheld has sent N characters in all"},
    {"pause", "MS", "the partner is silent for MS ms; before pc: the PC takes MS ms for each answer"},
    {"partner-rate", "RATE", "the partner's rate code (0: the handheld's)"},
    {"tx-busy", "[MS]", "the USART's transmitter takes nothing for MS ms (none: ever)"},
    {"pc", "ANSWER ...", "the PC answers the next lines it receives, one ANSWER a line: +, - or none"},
    {"reader-wait", "", "the bar-code reader waits until the handheld listens"},
    {"next-scan", "", "the reader waits for the handheld's next read of the bar-code port (and 10 ms)"},
    {"scan", "RATE BYTES", "the bar-code reader sends at rate code RATE"},
    {"scan-bad", "RATE start|stop BYTE", "one character with its start bit back at 1 early, or its stop bit at 0"},
    {"hold-low", "RATE BITS", "the bar-code line at 0 for BITS bit times"},
    {"reader", "ERROR% JITTER%", "the reader's clock off by ERROR percent (negative: fast), each edge moved by up to JITTER percent of a bit"},
    {"reader-pause", "MS", "the reader waits MS ms before its next scan (after next-scan: the user takes MS ms more)"},
    {"key", "KEY", "the key goes down now"},
    {"key-at", "MS KEY [HOLD]", "the key goes down MS ms from now (and up after HOLD ms)"},
    {"release", "", "the key goes up"},
    {"event", "FLAGS", "the system sets event flags"},
    {"timeout", "TICKS", "the system's time-out, armed"},
    {"fail-alloc", "STATUS", "the allocate service fails with STATUS from now on (0: it allocates again)"},
    {"idle", "MS", "MS ms of handheld time pass (at most 600000)"},
    {"budget", "MS", "no later command runs the program for more than MS ms of handheld time (100000 at the start)"},
    {"params", "PORT", "port PORT's parameter block"},
    {"dump", "SEG:OFF LENGTH", "LENGTH bytes of memory"},
    {"sent", "", "what the handheld has sent on the serial line"},
    {"lines", "", "the same as the lines the PC received, each with the time of its end"},
    {"beeps", "", "the beeps played so far"},
    {"help", "", "this list"},
};

// A register's place in this list is the number register_setting returns for it, so the order is
// part of the result.
const char* const register_names[] = {"ax", "bx", "cx", "dx", "si", "di", "ds", "es"};

// The word is put straight after the message text, which therefore ends in its own separator. Case
// counts.
void one_of(const std::string& word, std::initializer_list<const char*> allowed, const char* what) {
  if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return word == a; }))
    throw SessionError(std::string(what) + word);
}

// How to check each kind of argument word. `shape` tells whether a word can
// be one at all, so that an optional or repeated word ends where the next
// kind begins; `check` throws what is wrong with it.
struct Kind {
  // Must match the word in the form to the letter, quotes and bars included, as in "TEXT" with its
  // quotes or start|stop.
  std::string_view name;
  std::function<bool(const std::string&)> shape;
  std::function<void(const std::string&)> check;
};

// Accepts whatever comes, so a repeated item of such a kind takes the rest of the line and has to
// stand last in its form. R=V and ":" have shapes of their own, which lets a group follow the
// settings of program.
bool any(const std::string&) { return true; }

// The checks call the converters for their errors alone and drop the values.
const Kind kinds[] = {
    {"NAME", any, [](const std::string& w) {
       if (w.empty() || w.size() > 4 || w.find_first_of("*?") != std::string::npos)
         throw SessionError("a handheld file name has 1-4 characters: " + w);
     }},
    {"TYPE", any, [](const std::string& w) {
       if (w.size() != 1 || std::string("AHDBahdb*").find(w[0]) == std::string::npos)
         throw SessionError("the file type is A, H, D or B (or *): " + w);
     }},
    {"FILE", any, [](const std::string&) {}},
    {"FILE.MDS", any, [](const std::string&) {}},
    {"ENTRY", any, [](const std::string& w) { hex16(w, "entry offset"); }},
    {"R=V", [](const std::string& w) { return w.find('=') != std::string::npos; },
     [](const std::string& w) { register_setting(w); }},
    {":", [](const std::string& w) { return w == ":"; }, [](const std::string&) {}},
    {"BYTE", any, [](const std::string& w) { bytes_of({w}, 0); }},
    {"BYTES", any, [](const std::string& w) { bytes_of({w}, 0); }},
    {"ARG", any, [](const std::string& w) {
       // The lone "-" is let through first because number refuses a sign; for the same reason a
       // negative argument is an error.
       if (w != "-" && !quoted(w)) number(w, 10, 0xFFFF, "argument");
     }},
    {"PORT", any, [](const std::string& w) { hex8(w, "port"); }},
    {"\"TEXT\"", any, [](const std::string& w) {
       if (!quoted(w)) throw SessionError("the open text is a \"text\"");
     }},
    {"COUNT", any, [](const std::string& w) { number(w, 10, 0x8000, "count"); }},
    {"LENGTH", any, [](const std::string& w) { hex16(w, "count"); }},
    {"SUB", any, [](const std::string& w) { hex8(w, "subfunction"); }},
    {"ERROR", any, [](const std::string& w) {
       one_of(w, {"parity", "overrun", "framing"}, "not a line error (parity, overrun, framing): ");
     }},
    {"N", any, [](const std::string& w) { number(w, 10, 1'000'000, "number of characters"); }},
    {"MS", any, [](const std::string& w) { number(w, 10, 600'000, "milliseconds"); }},
    {"HOLD", any, [](const std::string& w) { number(w, 10, 600'000, "milliseconds"); }},
    {"RATE", any, [](const std::string& w) { number(w, 16, 7, "rate code"); }},
    {"start|stop", any, [](const std::string& w) { one_of(w, {"start", "stop"}, "not a bit to spoil (start, stop): "); }},
    {"BITS", any, [](const std::string& w) { number(w, 10, 100'000, "bit times"); }},
    {"ERROR%", any, [](const std::string& w) { percent(w, -20, 20, "clock error"); }},
    {"JITTER%", any, [](const std::string& w) { percent(w, 0, 45, "jitter"); }},
    {"KEY", any, [](const std::string& w) { hex8(w, "key code"); }},
    {"FLAGS", any, [](const std::string& w) { hex8(w, "event bits"); }},
    {"TICKS", any, [](const std::string& w) { hex16(w, "ticks"); }},
    {"STATUS", any, [](const std::string& w) { hex8(w, "error code"); }},
    {"SEG:OFF", any, [](const std::string& w) {
       // The first colon divides the word: 0040:0017 is checked as segment 0040 and offset 0017.
       const size_t colon = w.find(':');
       if (colon == std::string::npos) throw SessionError("not an address SEG:OFF: " + w);
       hex16(w.substr(0, colon), "segment");
       hex16(w.substr(colon + 1), "offset");
     }},
    {"ANSWER", any, [](const std::string& w) { one_of(w, {"+", "-", "none"}, "an answer is +, - or none: "); }},
};

// One word of a form: its kind, whether it may be left out and whether it repeats.
struct Item {
  // Points into kinds, which lives as long as the program.
  const Kind* kind;
  // True for each word of a group, not only for its first.
  bool optional;
  bool repeats;
  bool opens_group;  // the first word of a [ ... ] group: the rest is there only when it is
};

// "NAME [R=V ...] [: BYTE ...]" gives four items: NAME, required; R=V, optional, repeating and
// opening a group; ":", optional and opening the next group; BYTE, optional and repeating inside
// it.
std::vector<Item> items_of(std::string_view form) {
  std::vector<Item> items;
  bool in_group = false, group_start = false;
  size_t i = 0;
  while (i < form.size()) {
    if (form[i] == ' ') {
      ++i;
      continue;
    }
    size_t end = form.find(' ', i);
    if (end == std::string_view::npos) end = form.size();
    std::string_view token = form.substr(i, end - i);
    i = end;
    // The brackets come off before the name is looked up. One token can both open and close a
    // group, as [HOLD] does.
    if (token.front() == '[') {
      in_group = group_start = true;
      token.remove_prefix(1);
    }
    const bool closes = token.back() == ']';
    if (closes) token.remove_suffix(1);
    // Dots standing alone belong to the item before them, so a form cannot begin with them. Their
    // bracket, as in "...]", still ends the group.
    if (token == "...") {
      items.back().repeats = true;
      if (closes) in_group = false;
      continue;
    }
    // Dots can also be joined to the word, as in ERROR...
    const bool repeats = token.ends_with("...");
    if (repeats) token.remove_suffix(3);
    const auto kind = std::find_if(std::begin(kinds), std::end(kinds), [&](const Kind& k) { return k.name == token; });
    // A logic_error, not a SessionError: the mistake is in the table, not in the user's line.
    if (kind == std::end(kinds)) throw std::logic_error("a command form names no kind: " + std::string(token));
    // BYTES are any number of hex bytes and texts.
    items.push_back(Item{&*kind, in_group, repeats || kind->name == "BYTES", group_start});
    group_start = false;
    // The group ends only after its last word is stored, so that word too counts as optional.
    if (closes) in_group = false;
  }
  return items;
}

struct Command {
  const CommandForm* form;
  std::vector<Item> items;
};

const std::vector<Command>& commands() {
  // Built once, at the first call. Should a form be faulty, the exception leaves nothing stored
  // and the next call builds again.
  static const std::vector<Command> all = [] {
    std::vector<Command> c;
    for (const CommandForm& f : forms) c.push_back(Command{&f, items_of(f.arguments)});
    return c;
  }();
  return all;
}

// Splits a line into words; a "quoted text" is one word, quotes kept.
Words split(const std::string& line) {
  Words words;
  size_t i = 0;
  while (i < line.size()) {
    // The cast is needed because isspace is undefined for negative values, which a plain char
    // above 7Fh may have.
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
    } else if (line[i] == '#') {
      // A comment begins only where a word could: AB#1 stays one word, and a # within quotes is
      // text.
      break;
    } else if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      if (end == std::string::npos) throw SessionError("a text without its closing quote");
      // The word ends at the very next quote, so a text cannot contain one, and characters right
      // after it start a new word.
      words.push_back(line.substr(i, end - i + 1));
      i = end + 1;
    } else {
      // A quote in the middle of a word has no special meaning: a"b c" gives the two words a"b and
      // c".
      size_t end = i;
      while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
      words.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

}  // namespace

std::span<const CommandForm> command_forms() { return forms; }

std::string command_summary() {
  // The form, then the meaning in a column of its own, wrapped.
  constexpr size_t column = 34, width = 100;
  std::string text;
  for (const CommandForm& f : forms) {
    std::string line = "  " + std::string(f.name) + (f.arguments.empty() ? "" : " ") + std::string(f.arguments);
    // The meaning needs two spaces before it. "  files" has 7 characters and gets 27 spaces up to
    // column 34; the form of program takes 37, so its meaning starts on the next line.
    line += line.size() + 2 > column ? "\n" + std::string(column, ' ') : std::string(column - line.size(), ' ');
    // Counts the columns filled on the current output line; equal to column, it means no word
    // stands there yet.
    size_t used = column;
    std::string_view meaning = f.meaning;
    while (!meaning.empty()) {
      const size_t end = std::min(meaning.find(' '), meaning.size());
      // At 95 columns used, a word of 4 still fits (95 + 1 + 4 = 100) and one of 5 wraps. The
      // first test keeps a word too long for any line from leaving an empty line before it.
      if (used > column && used + 1 + end > width) {
        line += "\n" + std::string(column, ' ');
        used = column;
      } else if (used > column) {
        line += ' ';
        ++used;
      }
      line += meaning.substr(0, end);
      used += end;
      // The last word has no space behind it; without the limit, more would be removed than is
      // left.
      meaning.remove_prefix(std::min(end + 1, meaning.size()));
    }
    text += line + "\n";
  }
  return text;
}

Words parse_command(const std::string& line) {
  const Words w = split(line);
  // A blank line or one with only a comment gives an empty list and no error, so callers must
  // expect that.
  if (w.empty()) return w;
  const auto& all = commands();
  const auto command = std::find_if(all.begin(), all.end(), [&](const Command& c) { return c.form->name == w[0]; });
  if (command == all.end()) throw SessionError("unknown command " + w[0] + " (help lists them)");
  const auto usage = [&] {
    return SessionError("usage: " + std::string(command->form->name) +
                        (command->form->arguments.empty() ? "" : " ") + std::string(command->form->arguments));
  };
  size_t at = 1;
  bool group_present = true;
  for (const Item& item : command->items) {
    // Whether a group is there is decided once, at its first word. In "program AB : 01" the ":"
    // has no '=', so the settings are skipped, the next group opens and 01 is its BYTE.
    if (item.opens_group) group_present = at < w.size() && item.kind->shape(w[at]);
    if (item.optional && !group_present) continue;
    // Also reached inside a group that has begun: "program AB :" lacks its byte and gets the usage
    // text.
    if (at == w.size()) throw usage();
    item.kind->check(w[at++]);
    while (item.repeats && at < w.size() && item.kind->shape(w[at])) item.kind->check(w[at++]);
  }
  // Words left over after the last item are an error as well, as in "files x".
  if (at != w.size()) throw usage();
  return w;
}

unsigned long number(const std::string& text, int base, unsigned long max, const char* what) {
  size_t used = 0;
  unsigned long v = 0;
  try {
    // stoul stops at the first character it cannot use and reports how many it took, so 12x is
    // caught below by used being 2 and not 3.
    v = std::stoul(text, &used, base);
  } catch (const std::exception&) {
    used = 0;
  }
  // stoul skips leading space and accepts a sign, turning -1 into a huge value, so these are
  // refused by looking at the text itself. The limit max is itself allowed.
  const bool sign = !text.empty() && (text[0] == '-' || text[0] == '+' || std::isspace(static_cast<unsigned char>(text[0])));
  if (sign || used != text.size() || text.empty() || v > max) throw SessionError(std::string("bad ") + what + ": " + text);
  return v;
}

// The length test keeps a single quote character from counting as both the opening and the closing
// one.
bool quoted(const std::string& w) { return w.size() >= 2 && w.front() == '"' && w.back() == '"'; }
std::string unquoted(const std::string& w) { return quoted(w) ? w.substr(1, w.size() - 2) : w; }

// Words before from are skipped, so a whole command can be passed with the place where its bytes
// begin. The words "AB" 0D, the first in quotes, give 41 42 0D; an empty text adds nothing.
std::vector<uint8_t> bytes_of(const Words& w, size_t from) {
  std::vector<uint8_t> bytes;
  for (size_t i = from; i < w.size(); ++i) {
    if (quoted(w[i])) {
      bytes.insert(bytes.end(), w[i].begin() + 1, w[i].end() - 1);
    } else {
      bytes.push_back(hex8(w[i], "byte"));
    }
  }
  return bytes;
}

// The limits are in percent but the result is a fraction: -5 or -5% gives -0.05.
double percent(const std::string& word, double min, double max, const char* what) {
  const std::string text = !word.empty() && word.back() == '%' ? word.substr(0, word.size() - 1) : word;
  size_t used = 0;
  double v = 0;
  try {
    v = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // Written as a negated range so that "nan", which stod accepts, is refused too: each comparison
  // with it is false.
  if (used != text.size() || text.empty() || !(v >= min && v <= max)) {
    throw SessionError(std::string("bad ") + what + " (percent): " + word);
  }
  return v / 100;
}

RegisterSetting register_setting(const std::string& word) {
  const size_t eq = word.find('=');
  // Without a '=' this takes the whole word, and the test below throws before eq + 1 is used.
  const std::string reg = word.substr(0, eq);
  const auto it = std::find(std::begin(register_names), std::end(register_names), reg);
  if (eq == std::string::npos || it == std::end(register_names)) throw SessionError("not a register setting: " + word);
  // ds=5000 gives register number 6 and the value 5000h.
  return RegisterSetting{static_cast<unsigned>(it - std::begin(register_names)), hex16(word.substr(eq + 1), "register value")};
}

}  // namespace kit::handheld
