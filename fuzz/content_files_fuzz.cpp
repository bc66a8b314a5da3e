// A downloaded toy file against the descriptor made from its own bytes, so that the size and digest
// pass and the structure checks run: a GLB model (first byte even) or a PNG image (odd). The bytes
// also go through the piece-by-piece check, cut where the input says, which must agree.
#include "content/content_verification.hpp"
#include "content_fixtures.hpp"
#include "fuzz_input.hpp"

using namespace tumblora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool model = data[0] % 2 == 0;
  const size_t piece = 1 + data[1];
  const std::string_view bytes = fuzzing::as_text(data + 2, size - 2);
  const Json descriptor = tumblora::testing::content_file(bytes, model ? "glb" : "png");

  const auto whole = validate_content_bytes(descriptor, bytes);
  ContentBytesCheck streamed(descriptor);
  for (size_t at = 0; at < bytes.size(); at += piece) streamed.update(bytes.substr(at, piece));
  if (streamed.finish() != whole) __builtin_trap();
  return 0;
}
