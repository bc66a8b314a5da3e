#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "engine/engine_launch.hpp"
#include "support/engine_harness.hpp"

namespace tumblora {
namespace {

namespace fs = std::filesystem;
using testing::EngineHarness;
using testing::eventually;

class EngineLaunch : public EngineHarness {
 protected:
  fs::path resources() const { return scratch_.path() / "resources"; }

  // Puts the stand-in where the application looks for the packaged or the generic program.
  void install_engine_as(const char* name) {
    // A link keeps the path under resources as the program's first argument, which the expected
    // command lines rely on. Creating it throws if the name is taken, so the folder must be
    // cleared between cases.
    fs::create_directories(resources() / "engine");
    fs::create_symlink(TUMBLORA_TEST_ENGINE, resources() / "engine" / name);
  }

  // The checks are non-fatal because gtest's ASSERT macros need a function returning void; without
  // a record the result is null. The count of one holds only if earlier records were removed.
  Json launch_and_record() {
    launch();
    EXPECT_TRUE(wait_ready());
    const auto records = starts();
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? Json() : records.back();
  }
};

std::vector<std::string> expected_tail(const Json& arguments, const fs::path& profile) {
  // The port is the listener's: the engine connecting proves it; here it must be decimal.
  std::string port_argument;
  // Without a port argument the text stays empty and fails the pattern below, which also refuses
  // 0.
  for (const auto& argument : arguments) {
    const auto text = argument.get<std::string>();
    if (text.starts_with("--control-port=")) port_argument = text;
  }
  EXPECT_TRUE(std::regex_match(port_argument, std::regex("--control-port=[1-9][0-9]*")))
      << port_argument;
  // Godot leaves what follows "--" to the project, so the port and index must come after it.
  return {"--resolution",
          "1x1",
          "--position",
          "-10000,-10000",
          "--",
          port_argument,
          "--content-index=" + (profile / "content" / "godot-index.json").string()};
}

// TUMBLORA_GODOT beats a packaged program, and only the exact text 1 in TUMBLORA_TEST adds
// --no-persist.
TEST_F(EngineLaunch, CommandLineFollowsTheProgramChoiceAndTestFlag) {
  struct Case {
    const char* name;
    const char* installed;                 // program placed among the resources, or none
    bool godot_variable;                   // TUMBLORA_GODOT names the stand-in
    std::optional<std::string> test_flag;  // TUMBLORA_TEST, or unset
    bool no_persist;
  };
  const Case cases[] = {
      {"godot variable wins over packaged", "tumblora", true, std::nullopt, false},
      {"godot variable, test 1", nullptr, true, "1", true},
      {"packaged, test true", "tumblora", false, "true", false},
      {"packaged, test 01", "tumblora", false, "01", false},
      {"packaged, test space 1", "tumblora", false, " 1", false},
      {"packaged, test empty", "tumblora", false, "", false},
      {"packaged, test 1", "tumblora", false, "1", true},
      {"generic program", "godot", false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Leftovers would change this case: an old program could be chosen, and an old record would
    // make the start count two.
    fs::remove_all(resources());
    fs::remove(record_path_);
    if (c.installed) install_engine_as(c.installed);
    if (c.godot_variable) {
      environment_.set("TUMBLORA_GODOT", TUMBLORA_TEST_ENGINE);
    } else {
      environment_.unset("TUMBLORA_GODOT");
    }
    if (c.test_flag) {
      environment_.set("TUMBLORA_TEST", *c.test_flag);
    } else {
      environment_.unset("TUMBLORA_TEST");
    }
    environment_.set("TUMBLORA_STANDIN_MARKER", c.name);

    const Json record = launch_and_record();
    const Json& arguments = record["arguments"];
    std::vector<std::string> expected;
    // This branch must come first: the case without an installed program has a null name, from
    // which std::string must not be built. No case creates the pack file, so its path is expected
    // even when nothing is there.
    if (c.godot_variable) {
      expected = {TUMBLORA_TEST_ENGINE, "--main-pack",
                  (resources() / "engine" / "tumblora.pck").string()};
    } else if (std::string(c.installed) == "tumblora") {
      expected = {(resources() / "engine" / "tumblora").string()};
    } else {
      expected = {(resources() / "engine" / "godot").string(), "--main-pack",
                  (resources() / "engine" / "tumblora.pck").string()};
    }
    for (auto& argument : expected_tail(arguments, profile_.profile()))
      expected.push_back(argument);
    if (c.no_persist) expected.push_back("--no-persist");
    EXPECT_EQ(arguments.get<std::vector<std::string>>(), expected);

    // The whole environment is inherited, plus a fresh token that is never shown.
    const Json& environment = record["environment"];
    // The marker differs per case, so a match also ties the record to this launch.
    EXPECT_EQ(environment["TUMBLORA_STANDIN_MARKER"], c.name);
    EXPECT_EQ(environment["TUMBLORA_CONTROL_TOKEN"], "(withheld)");
    EXPECT_EQ(record["controlToken"]["lowerHex64"], true);
    // Standard input is the null device, output and errors go to the engine log, and nothing
    // else (not the control listener) is inherited.
    EXPECT_EQ(record["stdin"], "/dev/null");
    EXPECT_EQ(record["stdout"], (profile_.profile() / "godot.log").string());
    EXPECT_EQ(record["stderr"], (profile_.profile() / "godot.log").string());
    EXPECT_EQ(dump_compact(record["fds"]), "[0,1,2]");
    // Without this the next launch() would find an engine running and do nothing.
    stop();
  }
}

TEST_F(EngineLaunch, MissingProgramShowsTheErrorState) {
  // With no variable and an empty folder as PATH, the search ends at the bare name godot and
  // fails.
  environment_.unset("TUMBLORA_GODOT");
  fs::create_directories(scratch_.path() / "empty-path");
  environment_.set("PATH", (scratch_.path() / "empty-path").string());
  launch();

  // No wait is needed: the failure is already published when launch() returns.
  const Json snapshot = current_snapshot(*engine_);
  EXPECT_EQ(snapshot["status"], "error");
  EXPECT_EQ(snapshot["error"], "Your toys stopped unexpectedly.");
  EXPECT_EQ(snapshot["errorDetail"],
            "Could not start the engine: could not launch godot: No such file or directory");
  EXPECT_FALSE(running());
  EXPECT_EQ(engine_log(),
            "[shell] Could not start the engine: could not launch godot: No such file or "
            "directory\n");
  // "starting" was published first, then the error.
  const auto published = desktop_->events_named("engine:snapshot");
  ASSERT_EQ(published.size(), 2u);
  EXPECT_EQ(published[0].payload["status"], "starting");
  EXPECT_TRUE(published[0].payload["error"].is_null());
  EXPECT_EQ(published[1].payload["status"], "error");
}

TEST_F(EngineLaunch, UnopenableLogPreventsTheLaunch) {
  // A folder in the log's place makes opening it fail even for root, which file permissions would
  // not.
  fs::create_directories(profile_.profile() / "godot.log");
  launch();
  const Json snapshot = current_snapshot(*engine_);
  EXPECT_EQ(snapshot["status"], "error");
  EXPECT_EQ(snapshot["errorDetail"], "Could not start the engine: Is a directory");
  EXPECT_FALSE(running());
  EXPECT_FALSE(fs::exists(record_path_)) << "no engine process may start";
}

TEST_F(EngineLaunch, StartingWhileRunningDoesNothing) {
  launch();
  // "starting", then the engine's first state.
  ASSERT_TRUE(eventually([&] { return desktop_->events_named("engine:snapshot").size() == 2; }));
  // Both events of the first launch must be in by now, or a late one could pass for an effect of
  // this call.
  launch();
  EXPECT_EQ(desktop_->events_named("engine:snapshot").size(), 2u);
  EXPECT_EQ(starts().size(), 1u);
}

TEST_F(EngineLaunch, OutputIsAppendedToTheEngineLogAndTheTokenNeverShows) {
  testing::write_text(profile_.profile() / "godot.log", "earlier line\n");
  launch();
  ASSERT_TRUE(wait_ready());
  // The record holds a digest of the token, enough to compare two launches.
  const std::string first = starts().at(0)["controlToken"]["sha256"];
  stop();
  launch();
  ASSERT_TRUE(wait_ready());
  stop();

  const auto records = starts();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(records[1]["controlToken"]["sha256"], first) << "every launch draws a new token";
  const std::string log = engine_log();
  EXPECT_TRUE(log.starts_with("earlier line\n"));
  EXPECT_NE(log.find("tumblora stand-in engine: started\n"), std::string::npos);
  EXPECT_NE(log.find("tumblora stand-in engine: connected\n"), std::string::npos);
  // Any run of 64 lower-case hex digits counts as a leak, since that is the token's form; a logged
  // SHA-256 digest would trip this too.
  EXPECT_FALSE(std::regex_search(log, std::regex("[0-9a-f]{64}")));
  EXPECT_FALSE(
      std::regex_search(dump_compact(current_snapshot(*engine_)), std::regex("[0-9a-f]{64}")));
}

// A terminal's interrupt or hang-up goes to the application's process group, not to the engine.
TEST_F(EngineLaunch, EngineLeadsAProcessGroupOfItsOwn) {
  launch();
  ASSERT_TRUE(wait_ready());
  const Json start = starts().at(0);
  // A group's id is its leader's process id, so equality proves the engine leads it; the next
  // check proves the test process is outside.
  EXPECT_EQ(start["processGroup"], start["pid"]);
  EXPECT_NE(start["processGroup"].get<int64_t>(), static_cast<int64_t>(::getpgrp()));
}

TEST_F(EngineLaunch, RequestIdsKeepRisingAcrossLaunches) {
  launch();
  ASSERT_TRUE(wait_ready());
  // The application sends this state request by itself, so the test's own request gets id 2.
  EXPECT_EQ(received_lines().at(0), R"({"kind":"state","requestId":"1"})");
  EXPECT_EQ(request(Json{{"kind", "bump"}, {"enabled", false}})["ok"], true);
  stop();

  launch();
  ASSERT_TRUE(wait_ready());
  const auto lines = received_lines();
  // Two state requests and one bump: the ids run on over the restart instead of beginning again at
  // 1.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], R"({"enabled":false,"kind":"bump","requestId":"2"})");
  EXPECT_EQ(lines[2], R"({"kind":"state","requestId":"3"})");
}

TEST(ControlToken, IsSixtyFourLowerCaseHexDigitsAndFreshEachTime) {
  const std::string first = make_control_token();
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{64}")));
  // Two random draws of 64 hex digits (32 bytes) are too unlikely to be equal for this to fail by
  // chance.
  EXPECT_NE(make_control_token(), first);
}

}  // namespace
}  // namespace tumblora
