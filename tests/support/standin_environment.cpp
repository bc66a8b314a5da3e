#include "support/standin_environment.hpp"

#include "support/timings.hpp"

namespace tumblora::testing {

void prepare_standin_environment(ScopedEnvironment& environment,
                                 const std::filesystem::path& starts_record,
                                 const std::filesystem::path& commands_record) {
  environment.set("TUMBLORA_GODOT", TUMBLORA_TEST_ENGINE);
  environment.set("TUMBLORA_STANDIN_RECORD", starts_record.string());
  environment.set("TUMBLORA_STANDIN_COMMANDS", commands_record.string());
  // Values inherited from the calling shell would otherwise reach the launched program.
  for (const char* name :
       {"TUMBLORA_TEST", "TUMBLORA_TEST_WELCOME", "TUMBLORA_CONTROL_TOKEN",
        "TUMBLORA_STANDIN_CONNECT", "TUMBLORA_STANDIN_HELLO", "TUMBLORA_STANDIN_SILENT",
        "TUMBLORA_STANDIN_IGNORE_QUIT", "TUMBLORA_STANDIN_EXIT", "TUMBLORA_STANDIN_EXIT_AT",
        "TUMBLORA_STANDIN_EXIT_ONCE", "TUMBLORA_STANDIN_WINDOW", "TUMBLORA_STANDIN_WINDOW_ID",
        "TUMBLORA_STANDIN_TOYS", "TUMBLORA_STANDIN_WAITING", "TUMBLORA_STANDIN_ON_EOF",
        "TUMBLORA_STANDIN_REFUSE", "TUMBLORA_STANDIN_REGISTER_REPLY",
        "TUMBLORA_STANDIN_REMOVALS"}) {
    environment.unset(name);
  }
  // The tests that wait these limits out shorten their own.
  timings().engine_accept_limit = std::chrono::seconds(20);
  timings().engine_hello_limit = std::chrono::seconds(10);
  timings().engine_reply_wait = std::chrono::seconds(10);
}

}  // namespace tumblora::testing
