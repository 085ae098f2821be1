// parse_number on arbitrary text: a number it takes is exactly the single-precision value
// strtof gives for the text with blanks removed; it refuses whatever is no decimal number and
// reports overflow for a number beyond single range.
#include <cstdint>
#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cooldad;
  if (size > 1024) return 0;  // lines hold 255 characters; the model's regex recurses
  const std::string text(reinterpret_cast<const char*>(data), size);
  bool overflow = true;
  const std::optional<float> got = parse_number(text, overflow);
  const fuzz::NumberModel want = fuzz::number_model(text);
  FUZZ_CHECK(got.has_value() == want.ok,
             "\"" + text + "\" taken: " + std::to_string(got.has_value()));
  FUZZ_CHECK(overflow == want.overflow, "\"" + text + "\" overflow: " + std::to_string(overflow));
  if (got) {
    FUZZ_CHECK(fuzz::same_float(*got, want.value), "\"" + text + "\" gave " + std::to_string(*got) +
                                                       ", strtof " + std::to_string(want.value));
  }
  return 0;
}
