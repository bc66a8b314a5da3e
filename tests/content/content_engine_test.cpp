// The library commands against the stand-in engine: a real process over the real control
// connection, with the toy library in the engine's own profile so both see the same content index.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "content/catalog_refresh.hpp"
#include "content/content_commands.hpp"
#include "content/content_fixtures.hpp"
#include "content/content_server.hpp"
#include "content/library_fixtures.hpp"
#include "content/toy_download.hpp"
#include "support/engine_harness.hpp"
#include "support/json_store.hpp"

namespace tumblora {
namespace {

namespace fs = std::filesystem;
using testing::run_task;

// A toy whose definition carries every optional key the engine is given.
Json rich_manifest(std::string_view id, int seed) {
  Json manifest = testing::sample_manifest(id, seed);
  manifest["settings"] = {{"arms", 3}};
  manifest["appearance"] = {{"slots", Json::array()}};
  manifest["defaults"] = {{"colors", Json::object()}};
  return manifest;
}

class ContentEngine : public testing::EngineHarness {
 protected:
  ContentEngine() {
    Json catalog_toys = Json::array();
    for (const auto& [toy, seed] : toys_) {
      server_.put(toy["files"]["model"]["path"], testing::sample_model_bytes(seed));
      server_.put(toy["files"]["preview"]["path"], testing::sample_preview_bytes(seed));
      catalog_toys.push_back(toy);
    }
    server_.put("catalog.json", dump_compact(signer_.envelope(testing::catalog_of(catalog_toys))));
    run_task(refresh_catalog_task(content_, fetcher_));
  }

  Json manifest(const std::string& id) const {
    for (const auto& toy : toys_) {
      if (toy.manifest["id"] == id) return toy.manifest;
    }
    return Json();
  }

  fs::path model_file(const std::string& id) const {
    return content_->content_dir / testing::file_name_of(manifest(id)["files"]["model"]);
  }

  // What the engine must be told of an installed toy, built from its manifest.
  Json expected_definition(const std::string& id) const {
    const Json toy = manifest(id);
    Json definition{{"behavior", toy["behavior"]},
                    {"id", toy["id"]},
                    {"model_path", fs::absolute(model_file(id)).string()},
                    {"name", toy["name"]}};
    for (const char* key : {"settings", "appearance", "defaults"}) {
      if (toy.contains(key)) definition[key] = toy[key];
    }
    return definition;
  }

  // The commands the stand-in received of one kind, parsed, in order.
  std::vector<Json> received(const std::string& kind) const {
    std::vector<Json> commands;
    for (const std::string& line : received_lines()) {
      Json command = Json::parse(line);
      if (command["kind"] == kind) commands.push_back(std::move(command));
    }
    return commands;
  }

  Json download(const std::string& id) {
    return run_task(content_download(engine_, content_, fetcher_, nullptr, Json(id)));
  }

  void launch_ready() {
    launch();
    ASSERT_TRUE(wait_ready()) << engine_log();
  }

  bool installed(const std::string& id) const {
    std::lock_guard guard(content_->lock);
    return content_->state.installed.contains(id);
  }

  Json desk_types() const {
    const Json snapshot = current_snapshot(*engine_);
    Json types = Json::array();
    for (const Json& toy : snapshot["state"]["toys"]) types.push_back(toy["type"]);
    return types;
  }

  struct ServedToy {
    Json manifest;
    int seed;
  };
  const std::vector<ServedToy> toys_{{rich_manifest("whirl", 1), 1},
                                     {testing::sample_manifest("spark", 2), 2}};
  testing::TestSigner signer_;
  testing::ContentServer server_;
  testing::SnapshotLog snapshots_;
  // The engine's profile holds the library, so its --content-index names this library's index.
  ContentPtr content_ = create_content(profile_.profile() / "content",
                                       testing::test_content_config(signer_, server_.base_url()),
                                       "1.0.0", snapshots_.callback());
  ContentFetcher fetcher_{server_.ca_file()};
};

struct RegistrationCase {
  const char* name;
  const char* engine_reply_members;  // added by the stand-in to its "register_content" reply
  Json expected_answer;
};

void PrintTo(const RegistrationCase& test_case, std::ostream* out) {
  *out << test_case.name;
}

class ContentEngineRegistration : public ContentEngine,
                                  public ::testing::WithParamInterface<RegistrationCase> {};

TEST_P(ContentEngineRegistration, DownloadRegistersTheDefinitionAndAnswersTheEnginesReply) {
  const RegistrationCase& test_case = GetParam();
  environment_.set("TUMBLORA_STANDIN_REGISTER_REPLY", test_case.engine_reply_members);
  launch_ready();
  {
    std::lock_guard guard(content_->lock);
    ASSERT_EQ(content_->state.status, "ready");
  }

  // A second download of the installed toy registers it again and answers as the first.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(download("whirl"), test_case.expected_answer) << "attempt " << attempt;
  }

  const Json definition = expected_definition("whirl");
  const std::vector<Json> registrations = received("register_content");
  ASSERT_EQ(registrations.size(), 2u);
  for (const Json& registration : registrations) {
    EXPECT_EQ(registration["definition"], definition);
    EXPECT_TRUE(registration["requestId"].is_string());
    EXPECT_EQ(registration.size(), 3u) << registration;
  }
  EXPECT_TRUE(fs::exists(definition["model_path"].get<std::string>()));
  EXPECT_EQ(server_.count("/" + manifest("whirl")["files"]["model"]["path"].get<std::string>()),
            1u);

  // The index handed to the engine at its next launch names the same definition.
  const std::string index_argument =
      "--content-index=" + (profile_.profile() / "content" / "godot-index.json").string();
  const Json arguments = starts().at(0)["arguments"];
  EXPECT_NE(std::find(arguments.begin(), arguments.end(), Json(index_argument)), arguments.end())
      << arguments;
  EXPECT_EQ(read_json_file(content_->content_dir / "godot-index.json"),
            (Json{{"schemaVersion", 1}, {"toys", Json::array({definition})}}));

  // Whatever the engine answered, the toy stays installed.
  EXPECT_TRUE(installed("whirl"));
}

INSTANTIATE_TEST_SUITE_P(
    EngineReplies, ContentEngineRegistration,
    ::testing::Values(
        RegistrationCase{"Accepted", R"({"error":"from the engine","toyId":"engine-7"})",
                         Json{{"error", "from the engine"}, {"ok", true}, {"toyId", "engine-7"}}},
        RegistrationCase{
            "Refused", R"({"ok":false,"error":"Unknown behaviour."})",
            Json{{"error", "This toy couldn't be set up. Try again later."}, {"ok", false}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContentEngine, RemoveTakesEveryDeskCopyOffBeforeDeletingTheFiles) {
  for (const char* id : {"whirl", "spark"}) {
    ASSERT_TRUE(download_toy(*content_, fetcher_, id)) << id;
  }
  const fs::path removals = scratch_.path() / "removals.jsonl";
  environment_.set("TUMBLORA_STANDIN_TOYS", "whirl,spark,whirl,orbit");
  environment_.set("TUMBLORA_STANDIN_REMOVALS", removals.string());
  launch_ready();
  ASSERT_EQ(desk_types(), Json::parse(R"(["whirl","spark","whirl","orbit"])"));

  EXPECT_EQ(run_task(content_remove(engine_, content_, "whirl")), (Json{{"ok", true}}));

  // One "remove" per copy, in desk order, each sent while the model file was still there.
  std::vector<Json> removes = received("remove");
  ASSERT_EQ(removes.size(), 2u);
  EXPECT_EQ(removes[0]["id"], "1");
  EXPECT_EQ(removes[1]["id"], "3");
  std::istringstream lines(testing::read_text(removals));
  std::vector<Json> seen;
  for (std::string line; std::getline(lines, line);) seen.push_back(Json::parse(line));
  EXPECT_EQ(seen,
            (std::vector<Json>{Json::parse(R"({"id":"1","modelPresent":true,"type":"whirl"})"),
                               Json::parse(R"({"id":"3","modelPresent":true,"type":"whirl"})")}));

  // Afterwards the toy's files and records are gone; the other toy's stay.
  EXPECT_FALSE(fs::exists(model_file("whirl")));
  EXPECT_TRUE(fs::exists(model_file("spark")));
  EXPECT_FALSE(installed("whirl"));
  EXPECT_EQ(read_json_file(content_->content_dir / "godot-index.json"),
            (Json{{"schemaVersion", 1}, {"toys", Json::array({expected_definition("spark")})}}));
  EXPECT_TRUE(testing::eventually([&] {
    return desk_types() == Json::parse(R"(["spark","orbit"])");
  })) << current_snapshot(*engine_);

  // Copies of a toy that isn't downloaded still go, and the library's refusal is the answer.
  EXPECT_EQ(run_task(content_remove(engine_, content_, "orbit")),
            (Json{{"error", "This toy isn't downloaded."}, {"ok", false}}));
  removes = received("remove");
  ASSERT_EQ(removes.size(), 3u);
  EXPECT_EQ(removes[2]["id"], "4");
  EXPECT_TRUE(fs::exists(model_file("spark")));
}

}  // namespace
}  // namespace tumblora
