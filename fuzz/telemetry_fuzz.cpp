// telemetry.json as the store loads it (first byte 0), and the form service's reply to a support
// message (first byte 1).
#include "fuzz_input.hpp"
#include "stores/support_message.hpp"
#include "stores/telemetry_store.hpp"

using namespace tumblora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = fuzzing::as_text(data + 1, size - 1);
  if (data[0] == 1) {
    const CommandAnswer answer = support_reply_answer(rest);
    if (!answer.resolved && answer.error.empty()) __builtin_trap();
    return 0;
  }
  static const auto file = fuzzing::scratch_folder() / "telemetry.json";
  fuzzing::write_file(file, rest);
  // Events would go to a closed local port; none is sent while loading.
  const auto store =
      load_telemetry_store(file, AnalyticsService{"http://127.0.0.1:9/capture", "key", {}});
  const Json status = telemetry_status_at(*store, 0);
  const Json& consent = member_or_null(status, "consent");
  if (consent != "unasked" && consent != "granted" && consent != "denied") __builtin_trap();
  return 0;
}
