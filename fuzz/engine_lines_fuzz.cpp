// The engine's control lines as the connection takes them: the first line is the hello (token,
// event, window id), every later line a message handed to the engine record.
#include <memory>

#include "engine/engine.hpp"
#include "engine/engine_connection.hpp"
#include "engine/engine_messages.hpp"
#include "fuzz_input.hpp"
#include "support/recording_desktop.hpp"

using namespace tumblora;

namespace {

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

void check_hello(std::string_view line) {
  const Json hello = parse_json_limited(line).value_or(Json());
  hello_token_matches(member_or_null(hello, "token"), kToken);
  if (const Json& window = member_or_null(hello, "windowId"); window.is_string()) {
    parse_window_id(window.get<std::string>());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzzing::as_text(data, size);
  // A fresh record per input, so that nothing one input leaves behind steers the next.
  const auto desktop = std::make_shared<tumblora::testing::RecordingDesktop>();
  const EnginePtr engine = create_engine(AppHandle(desktop), "/nonexistent-profile");
  bool first = true;
  while (!text.empty()) {
    const size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (std::exchange(first, false)) {
      check_hello(line);
    } else if (auto message = parse_json_limited(line)) {
      handle_engine_message(*engine, std::move(*message));
    }
  }
  engine_thumbnails(*engine);
  return 0;
}
