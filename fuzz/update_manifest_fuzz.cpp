// The update server's release description as an update check reads it, and the release's version
// against the running one.
#include "fuzz_input.hpp"
#include "updates/update_manifest.hpp"
#include "updates/version_order.hpp"

using namespace tumblora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ParsedManifest parsed = parse_update_manifest(fuzzing::as_text(data, size));
  // Either a release or the reason there is none.
  if (parsed.release.has_value() == !parsed.error.empty()) __builtin_trap();
  if (parsed.release) {
    const bool newer = is_newer_version(parsed.release->version, "0.3.5");
    if (newer && is_newer_version("0.3.5", parsed.release->version)) __builtin_trap();
  }
  return 0;
}
