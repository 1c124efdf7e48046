// Any bytes a terminal may send: the decoder ends, reads no byte twice and
// gives only PC keyboard codes. Byte FFh in the input stands for a pause.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/key_decoder.h"

namespace {

class FuzzInput final : public platform::ByteSource {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  int next_byte(int timeout_ms) override {
    while (position_ < size_ && data_[position_] == 0xFF) {
      if (timeout_ms != wait_forever) {
        ++position_;
        return timed_out;
      }
      ++position_;
    }
    if (position_ >= size_) return ended;
    return data_[position_++];
  }
  std::size_t position() const { return position_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const platform::KeySequenceTable table = platform::KeySequenceTable::xterm_class();
  platform::KeyDecoder decoder(table);
  FuzzInput input(data, size);
  std::size_t keys = 0;
  while (auto key = decoder.read(input)) {
    if (++keys > size) std::abort();  // every key takes at least one byte
    const bool character = (*key & 0xFF00) == 0 && *key < 0x80;
    const bool function_key = (*key & 0x00FF) == 0;
    if (!character && !function_key) std::abort();
  }
  return 0;
}
