// The stub of the program's bridge that the bare view (memory_baseline_view) runs: the program's
// own bridge script, and answers to the page's first calls from the page tests' recorded session:
// a snapshot of a ready engine with an empty desk and no welcome, as the program shows with the
// stand-in engine under TUMBLORA_TEST. Written into a folder, as the bare view's "--bridge" and
// "--answers" files.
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

inline BareViewStub write_bare_view_stub(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  BareViewStub stub{folder / "bridge.js", folder / "answers.tsv"};
  std::ofstream(stub.bridge) << platform::bridge_script();
  const auto session = read_json_file(TUMBLORA_BENCH_RECORDED_SESSION);
  if (!session || !session->is_object()) {
    throw std::runtime_error("cannot read " + std::string(TUMBLORA_BENCH_RECORDED_SESSION));
  }
  Json answers_by_command = *session;
  Json& snapshot = answers_by_command["engine_snapshot"];
  snapshot["state"]["toys"] = Json::array();
  snapshot["welcome"] = false;
  std::ofstream answers(stub.answers);
  for (auto it = answers_by_command.begin(); it != answers_by_command.end(); ++it) {
    answers << it.key() << '\t' << dump_compact(*it) << '\n';
  }
  return stub;
}

}  // namespace tumblora::bench
