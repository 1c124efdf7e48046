/*
 * Classifies numeric text and converts it; the converters do no checking, so text must be
 * classified first.
 */
#include "converter/job/digits.h"

namespace orvel {

DigitClass classify_digits(std::string_view text) {
  bool letter_seen = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') continue;
    if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
      letter_seen = true;
      continue;
    }
    // One foreign character refuses the whole text, including a sign, a blank or an "h" suffix.
    return DigitClass::refused;
  }
  return letter_seen ? DigitClass::hexadecimal : DigitClass::decimal;
}

long decimal_value(std::string_view text) {
  long value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

unsigned long hexadecimal_value(std::string_view text) {
  unsigned long value = 0;
  for (char c : text) {
    // Setting bit 20h folds capitals to small letters: 'F' becomes 'f', giving 15.
    int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * 16 + static_cast<unsigned long>(digit);
  }
  return value;
}

}  // namespace orvel
