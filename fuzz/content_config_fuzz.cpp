// resources/content-config.json as the program reads it from its file and checks its settings.
#include "content/content_config.hpp"
#include "fuzz_input.hpp"

using namespace tumblora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto file = fuzzing::scratch_folder() / "content-config.json";
  fuzzing::write_file(file, fuzzing::as_text(data, size));
  if (const auto config = check_content_config(read_content_config(file))) {
    if (config->base_url.empty() || config->base_url.back() == '/') __builtin_trap();
  }
  return 0;
}
