// installed.json's reader against the bounded parse of the whole text: every input must read to
// the same value, or be refused by both.
#include "content/install_records_parse.hpp"
#include "fuzz_input.hpp"

using namespace tumblora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzzing::as_text(data, size);
  const auto whole = parse_json_limited(text);
  const auto read = parse_install_records(text);
  if (read.has_value() != whole.has_value()) __builtin_trap();
  if (whole && !json_strict_equal(*read, *whole)) __builtin_trap();
  return 0;
}
