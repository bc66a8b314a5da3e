// The stub of the program's bridge that the bare view (memory_baseline_view) runs: the program's
// own bridge script, and answers to the page's first calls from the page tests' recorded session:
// a snapshot of a ready engine with an empty desk and no welcome, as the program shows with the
// stand-in engine under TUMBLORA_TEST (or, rewritten, the engine's own answers from a start of the
// program). Written into a folder, as the bare view's "--bridge" and "--answers" files.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/page_bridge.hpp"
#include "support/json.hpp"
#include "support/json_store.hpp"

namespace tumblora::bench {

struct BareViewStub {
  std::filesystem::path bridge;
  std::filesystem::path answers;

  // The bare view's arguments for this stub.
  std::vector<std::string> arguments() const {
    return {"--bridge", bridge.string(), "--answers", answers.string()};
  }
};

// The answers by command: the recorded session's, with an empty desk and no welcome.
inline Json recorded_answers() {
  const auto session = read_json_file(TUMBLORA_BENCH_RECORDED_SESSION);
  if (!session || !session->is_object()) {
    throw std::runtime_error("cannot read " + std::string(TUMBLORA_BENCH_RECORDED_SESSION));
  }
  Json answers_by_command = *session;
  Json& snapshot = answers_by_command["engine_snapshot"];
  snapshot["state"]["toys"] = Json::array();
  snapshot["welcome"] = false;
  return answers_by_command;
}

inline void write_answers(const BareViewStub& stub, const Json& answers_by_command) {
  std::ofstream answers(stub.answers, std::ios::trunc);
  for (auto it = answers_by_command.begin(); it != answers_by_command.end(); ++it) {
    answers << it.key() << '\t' << dump_compact(*it) << '\n';
  }
}

// The recorded answers, with what the stand-in engine sent the program in one of its starts
// (its lines, as TUMBLORA_STANDIN_SENT keeps them): its last state in the snapshot, and its
// replies, as the program hands them to the page, for the engine commands. The bare page then
// shows what the program's page shows once its engine has answered.
inline Json answers_with_engine_lines(const std::filesystem::path& sent) {
  Json answers_by_command = recorded_answers();
  std::ifstream lines(sent);
  std::string line;
  while (std::getline(lines, line)) {
    const auto message = parse_json_limited(line);
    if (!message || !message->is_object()) continue;
    const Json& event = member_or_null(*message, "event");
    if (event == "state") {
      answers_by_command["engine_snapshot"]["state"] = (*message)["state"];
    } else if (event == "reply" && member_or_null(*message, "ok") == true) {
      answers_by_command["engine_command"] =
          Json{{"error", nullptr}, {"ok", true}, {"toyId", member_or_null(*message, "toyId")}};
    }
  }
  return answers_by_command;
}

inline BareViewStub write_bare_view_stub(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  BareViewStub stub{folder / "bridge.js", folder / "answers.tsv"};
  std::ofstream(stub.bridge) << platform::bridge_script();
  write_answers(stub, recorded_answers());
  return stub;
}

}  // namespace tumblora::bench
