// update_install against a loopback update server: the failure path with its texts, a second
// call while one runs, progress publications, a good package that is unpacked beside the running
// version before the stand-in engine stops and the new program starts, and a new program that
// cannot be started.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "engine/engine_failure.hpp"
#include "engine/engine_launch.hpp"
#include "engine/engine_requests.hpp"
#include "engine/engine_stop.hpp"
#include "foundation/launch_args.hpp"
#include "lib/run_events.hpp"
#include "support/test_tls.hpp"
#include "update_fixtures.hpp"
#include "updates/restart.hpp"

namespace tumblora::update_testing {
namespace {

using Kind = PackageEntry::Kind;

// The tests compare whole status values, so a leftover error or progress member fails them as
// surely as a wrong phase.
Json available(const std::string& version) {
  Json value = update_status("available");
  value["version"] = version;
  return value;
}

// After a failure the phase returns to "available", which keeps the update on offer. The text here
// is the general one for the notice; the exact cause goes to the command's answer and to stderr.
Json install_failed(const std::string& version) {
  Json value = available(version);
  value["error"] = "The update didn't install. Try again later.";
  return value;
}

// `progress` is a Json so that the starting value can be the integer 0. Later values are
// floating-point fractions, and the progress tests use that difference to tell them apart.
Json downloading(const std::string& version, Json progress) {
  Json value = update_status("downloading");
  value["version"] = version;
  value["progress"] = std::move(progress);
  return value;
}

class UpdateInstall : public UpdateTest {
 protected:
  // Offers 0.4.0 with the package under `name`, signed as given, and lets a check find it.
  void find_update(const std::string& name, const std::string& signature) {
    server_->offer("0.4.0", server_->package_url(name), signature);
    check(false);
    ASSERT_EQ(current_update(), available("0.4.0"));
  }

  // The stop and restart counts come from the fixture's default hooks, so these two checks say
  // something only in tests that don't pass hooks of their own. `installing` must be false again,
  // or a later attempt would be taken for a second call during a running one.
  void expect_nothing_installed() {
    EXPECT_EQ(installed_.current_target(), fs::path("versions/0.3.5"));
    EXPECT_EQ(installed_.version_folders(), std::vector<std::string>{"0.3.5"});
    EXPECT_EQ(stops(), 0);
    EXPECT_TRUE(restarts().empty());
    EXPECT_FALSE(require_record<Updates>(app_)->installing.load());
  }
};

TEST_F(UpdateInstall, WithoutAFoundUpdateNothingIsReady) {
  server_->start();
  make_updates();
  // Publishes the "idle" status. It must remain the only publication, which shows that a refused
  // install publishes nothing.
  start_update_status(app_);
  const CommandAnswer answer = install();
  EXPECT_FALSE(answer.resolved);
  EXPECT_EQ(answer.error, "No update is ready.");
  EXPECT_EQ(update_publications(), std::vector<Json>{update_status("idle")});
  expect_nothing_installed();
}

TEST_F(UpdateInstall, FailuresInstallNothingAndCanBeRetried) {
  const std::string good = make_package(application_files("0.4.0"));
  // The first entry is harmless and the second climbs out of the folder, so the refusal has to
  // come from looking at each entry rather than just the first.
  const std::string escaping = make_package(
      {{"tumblora", Kind::file, "x", 0755, ""}, {"../escaped.txt", Kind::file, "x", 0644, ""}});
  // Case i is served as "package-i.tar.gz".
  const auto signed_as = [&](int i, const std::string& bytes) {
    return key_.sign_release(bytes, "0.4.0", "package-" + std::to_string(i) + ".tar.gz");
  };
  // The cases fail at successive steps: the download (404 and 503), the signature, then the
  // unpacking. The third signature is made over the package plus one byte, with the right version
  // and file name, so only the bytes mismatch. The last package is correctly signed, so it gets
  // past the signature check and fails at the entry's path.
  const struct {
    const char* name;
    int status;
    std::string package;
    std::string signature;
    std::string error;
  } cases[] = {
      {"not found", 404, good, signed_as(0, good),
       "Download request failed with status: 404 Not Found"},
      {"server error", 503, good, signed_as(1, good),
       "Download request failed with status: 503 Service Unavailable"},
      {"bad signature", 200, good, signed_as(2, good + "x"),
       "the update package's signature is not valid: the signature does not match the update "
       "package"},
      {"tar leading out", 200, escaping, signed_as(3, escaping),
       "the update package cannot be unpacked: an entry leads out of the package: ../escaped.txt"},
  };
  server_->start();
  make_updates();
  int round = 0;
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    // Rounds count from 0, which makes the first case "package-0.tar.gz", the name that
    // signed_as(0, ...) signed.
    const std::string name = "package-" + std::to_string(round++) + ".tar.gz";
    server_->set_package(name, item.status, item.package);
    // The stored update keeps later checks quiet, so each case offers its package afresh.
    {
      auto updates = require_record<Updates>(app_);
      std::lock_guard guard(updates->found_update_lock);
      updates->found_update.reset();
      updates->store_generation = 0;
    }
    find_update(name, item.signature);
    // Drops what the check published, so the first recorded value below belongs to the install.
    desktop_->clear();

    ::testing::internal::CaptureStderr();
    const CommandAnswer answer = install();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[updates] install failed: " + item.error + "\n");
    EXPECT_FALSE(answer.resolved);
    EXPECT_EQ(answer.error, item.error);
    const auto published = update_publications();
    // A fatal check, because front() and back() on an empty vector are undefined.
    ASSERT_FALSE(published.empty());
    EXPECT_EQ(published.front(), downloading("0.4.0", 0));
    EXPECT_EQ(published.back(), install_failed("0.4.0"));
    EXPECT_EQ(current_update(), install_failed("0.4.0"));
    expect_nothing_installed();
    // From a folder directly inside "versions", "../escaped.txt" would land in "versions" itself.
    // The application's root is checked as well, one level further up.
    EXPECT_FALSE(fs::exists(installed_.root() / "versions" / "escaped.txt"));
    EXPECT_FALSE(fs::exists(installed_.root() / "escaped.txt"));

    // The stored update stays: a second attempt starts again and fails the same way.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(install().error, item.error);
    ::testing::internal::GetCapturedStderr();
  }
}

// A server that stops sending mid-body: the download gives up after the stall limit (there is no
// limit on the whole download), the notice shows the failure, and a retry installs.
TEST_F(UpdateInstall, AStalledDownloadFailsAndCanBeRetried) {
  const std::string package = make_package(application_files("0.4.0"));
  // Both flags are shared by pointer because the handler belongs to the fixture's server, which
  // outlives this test's local variables.
  auto stall = std::make_shared<std::atomic<bool>>(true);
  auto let_go = std::make_shared<std::atomic<bool>>(false);
  // Sets the flag on every way out of the test, including a failed ASSERT. Without it the content
  // provider below would keep looping, and its server thread with it, while the fixture is torn
  // down.
  struct LetGo {
    std::shared_ptr<std::atomic<bool>> flag;
    ~LetGo() { flag->store(true); }
  } release_handler{let_go};
  server_->server().Get(
      "/stall/tumblora-0.4.0.tar.gz",
      [package, stall, let_go](const httplib::Request&, httplib::Response& response) {
        if (!stall->load()) {
          response.set_content(package, "application/octet-stream");
          return;
        }
        // The full package size is announced although only half is sent, so the client keeps
        // waiting for the rest instead of taking the short body as complete.
        response.set_content_provider(
            package.size(), "application/octet-stream",
            [package, let_go](size_t offset, size_t, httplib::DataSink& sink) {
              // The first call sends half the package. The next one comes with a larger offset and
              // sends nothing until the test ends; returning false then breaks off the response.
              if (offset == 0) {
                sink.write(package.data(), package.size() / 2);
                return true;
              }
              while (!let_go->load()) std::this_thread::sleep_for(20ms);
              return false;
            });
      });
  server_->start();
  make_updates();
  // Shortens the wait to one second for this test; the fixture's destructor puts the old limit
  // back.
  timings().download_stall_limit = 1000ms;
  server_->offer("0.4.0", server_->url("/stall/tumblora-0.4.0.tar.gz"),
                 key_.sign_release(package, "0.4.0", "tumblora-0.4.0.tar.gz"));
  check(false);
  ASSERT_EQ(current_update(), available("0.4.0"));

  ::testing::internal::CaptureStderr();
  const CommandAnswer stalled = install();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(stalled.resolved);
  // Only the start of the text is compared, because what follows the last colon is not fixed by
  // this test.
  EXPECT_TRUE(stalled.error.starts_with(
      "the update package could not be downloaded: the request timed out: "))
      << stalled.error;
  EXPECT_EQ(errors, "[updates] install failed: " + stalled.error + "\n");
  EXPECT_EQ(current_update(), install_failed("0.4.0"));
  expect_nothing_installed();

  // From here the same address serves the whole package. No new check runs before the retry, so it
  // can succeed only if the failed attempt kept the stored update.
  stall->store(false);
  const CommandAnswer retried = install();
  EXPECT_TRUE(retried.resolved) << retried.error;
  EXPECT_EQ(restarts().size(), 1u);
}

TEST_F(UpdateInstall, ASecondCallWhileOneRunsAnswersNull) {
  auto gate = std::make_shared<Gate>();
  server_->server().Get("/slow/package.tar.gz",
                        [gate](const httplib::Request&, httplib::Response& response) {
                          gate->wait();
                          response.status = 404;
                        });
  server_->start();
  make_updates();
  // The signature over "x" is never compared with a package, since the download ends with 404.
  server_->offer("0.4.0", server_->url("/slow/package.tar.gz"),
                 key_.sign_release("x", "0.4.0", "package.tar.gz"));
  check(false);
  ASSERT_EQ(current_update(), available("0.4.0"));

  ::testing::internal::CaptureStderr();
  // Started without waiting, because the first install must still be running, held at the gate,
  // when the second is called.
  auto first = spawn_task(update_install(app_));
  // Once this status is visible the first call has claimed the installation, so the next call is
  // certain to be the second one.
  ASSERT_TRUE(eventually([&] { return current_update() == downloading("0.4.0", 0); }));
  // Counted before the second call, to show that a call answered with null publishes nothing at
  // all, not even a repeated status.
  const size_t published = update_publications().size();
  const CommandAnswer second = install();
  EXPECT_TRUE(second.resolved);
  EXPECT_EQ(second.value, nullptr);
  EXPECT_EQ(update_publications().size(), published);

  // Checks during the installation change nothing either.
  check(true);
  EXPECT_EQ(current_update(), downloading("0.4.0", 0));

  // Only now can the first install go on to its 404. Opening the gate earlier could end it before
  // the second call and the check were tried.
  gate->open();
  const CommandAnswer answer = first.get();
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer.error, "Download request failed with status: 404 Not Found");
  EXPECT_EQ(current_update(), install_failed("0.4.0"));
}

TEST_F(UpdateInstall, AThousandBytesInFourByteChunksGiveAHundredProgressPublications) {
  // The server sends 4 bytes at a time; after each chunk that reaches a new whole percent it waits
  // for that percent's publication, so no two percents ever arrive in one read.
  const std::string body(1000, '\x2a');
  server_->server().Get(
      "/paced/package.tar.gz", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(
            body.size(), "application/octet-stream",
            [&](size_t offset, size_t, httplib::DataSink& sink) {
              const size_t end = offset + 4;
              if (!sink.write(body.data() + offset, 4)) return false;
              // Whole percents are compared by integer division. At offset 8 the chunk ends at 12,
              // and 1200 / 1000 = 1 exceeds 800 / 1000 = 0, so the server waits for a progress of
              // at least 0.012. At offset 12 the chunk ends at 16, still 1 percent, and sending
              // goes on at once.
              if (end * 100 / body.size() > offset * 100 / body.size()) {
                const double reached = static_cast<double>(end) / 1000.0;
                return eventually([&] {
                  const auto published = update_publications();
                  // The integer 0 published at the start is skipped by the float test. If no
                  // fitting value appears in time, `eventually` returns false and the provider
                  // ends the response, so the test fails instead of hanging.
                  return std::any_of(published.begin(), published.end(), [&](const Json& value) {
                    return value["progress"].is_number_float() &&
                           value["progress"].get<double>() >= reached;
                  });
                });
              }
              return true;
            });
      });
  server_->start();
  make_updates();
  // Signed over other bytes, so the download runs to its full length and the install then stops at
  // the signature, with nothing unpacked.
  server_->offer("0.4.0", server_->url("/paced/package.tar.gz"),
                 key_.sign_release("other", "0.4.0", "package.tar.gz"));
  check(false);
  desktop_->clear();

  ::testing::internal::CaptureStderr();
  const CommandAnswer answer = install();
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(answer.resolved) << "the bytes are not the signed package";

  std::vector<double> progress;
  for (const Json& value : update_publications()) {
    if (value["phase"] == "downloading" && value["progress"].is_number_float()) {
      progress.push_back(value["progress"].get<double>());
    }
  }
  // The 250 chunks are smaller than one percent (10 bytes), so no percent is skipped, and chunks
  // that stay within a percent publish nothing. That leaves one value for each percent from 1 to
  // 100.
  ASSERT_EQ(progress.size(), 100u);
  // No multiple of 4 equals 10, so the first percent is reached at 12 bytes and reported as 12 /
  // 1000.
  EXPECT_DOUBLE_EQ(progress.front(), 0.012);
  EXPECT_EQ(progress.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(update_publications().front(), downloading("0.4.0", 0));
}

TEST_F(UpdateInstall, WithoutAnnouncedLengthProgressStaysZero) {
  const std::string body(5000, '\x2a');
  server_->server().Get(
      "/chunked/package.tar.gz", [&](const httplib::Request&, httplib::Response& response) {
        // A chunked response has no Content-Length, so the client has no total to divide by.
        response.set_chunked_content_provider("application/octet-stream",
                                              [&](size_t offset, httplib::DataSink& sink) {
                                                // Ten calls send 500 bytes each. At offset 5000,
                                                // done() ends the body properly, so the download
                                                // itself succeeds and the later failure comes from
                                                // the signature.
                                                if (offset >= body.size()) {
                                                  sink.done();
                                                  return true;
                                                }
                                                return sink.write(body.data() + offset, 500);
                                              });
      });
  server_->start();
  make_updates();
  server_->offer("0.4.0", server_->url("/chunked/package.tar.gz"),
                 key_.sign_release("other", "0.4.0", "package.tar.gz"));
  check(false);
  desktop_->clear();
  ::testing::internal::CaptureStderr();
  install();
  ::testing::internal::GetCapturedStderr();
  // Exactly two values: the 5000 received bytes add no progress publication between the start and
  // the failure.
  EXPECT_EQ(update_publications(),
            (std::vector<Json>{downloading("0.4.0", 0), install_failed("0.4.0")}));
}

// A slow check that began before the update was found can overwrite neither "available" nor
// "downloading".
TEST_F(UpdateInstall, ASlowCheckCannotOverwriteALaterStatus) {
  // Two gates make the overlap certain: `gate` holds the slow check's manifest, and `install_gate`
  // holds the package so that the installation is still running when the slow check ends.
  auto gate = std::make_shared<Gate>();
  auto install_gate = std::make_shared<Gate>();
  server_->server().Get("/held/package.tar.gz",
                        [install_gate](const httplib::Request&, httplib::Response& response) {
                          install_gate->wait();
                          response.status = 404;
                        });
  server_->start();
  make_updates();
  // Answers go by arrival: the slow check, first in, gets 204 for no update, and the quick one
  // after it gets version 0.4.0.
  server_->set_manifest_answers({{204, "", "application/json"},
                                 {200,
                                  manifest_text("0.4.0", server_->url("/held/package.tar.gz"),
                                                key_.sign_release("x", "0.4.0", "package.tar.gz")),
                                  "application/json"}});
  server_->hold_manifest(gate);
  auto slow = spawn_task(check_for_update(app_, true));
  // The server counts a request and picks its gate and answer under one lock. Once the count is 1,
  // the slow check is bound to the gate and to the 204, so removing the gate for later requests
  // can't let it through.
  ASSERT_TRUE(eventually([&] { return server_->manifest_requests() == 1; }));
  server_->hold_manifest(nullptr);
  check(true);
  ASSERT_EQ(current_update(), available("0.4.0"));

  ::testing::internal::CaptureStderr();
  auto installing = spawn_task(update_install(app_));
  ASSERT_TRUE(eventually([&] { return current_update() == downloading("0.4.0", 0); }));
  // Lets the outdated 204 reach the slow check during the download. Waiting for its task to end
  // ensures that anything it might publish is in place before the status is compared.
  gate->open();
  slow.get();
  EXPECT_EQ(current_update(), downloading("0.4.0", 0));
  // The final status alone would miss a value that was published and quickly replaced, so the
  // whole record is searched.
  for (const Json& value : update_publications()) EXPECT_NE(value["phase"], "current");

  install_gate->open();
  EXPECT_FALSE(installing.get().resolved);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(current_update(), install_failed("0.4.0"));
}

// The parameter picks the signature form, prehashed or not, for the TEST_P below. The TEST_F that
// shares this class has no parameter and must not call GetParam().
class UpdateInstallGoodPackage : public UpdateInstall, public ::testing::WithParamInterface<bool> {
 protected:
  UpdateInstallGoodPackage() {
    // The old value is copied into a string because setenv may invalidate the pointer from getenv.
    // An empty optional means the variable was not set, so the destructor removes it instead of
    // setting it to nothing.
    saved_godot_ = std::getenv("TUMBLORA_GODOT")
                       ? std::optional<std::string>(std::getenv("TUMBLORA_GODOT"))
                       : std::nullopt;
    ::setenv("TUMBLORA_GODOT", TUMBLORA_TEST_ENGINE, 1);
    engine_resource_folder() = scratch_.path() / "resources";
    fs::create_directories(scratch_.path() / "profile" / "content");
  }
  // Runs before the base fixture's destructor, while `engine_` still exists. It waits for the
  // engine to end before the resource folder and the environment variable, both process-wide, are
  // put back.
  ~UpdateInstallGoodPackage() override {
    engine_->stopping = true;
    kill_engine(*engine_);
    eventually([&] { return !engine_running(); });
    engine_resource_folder().reset();
    if (saved_godot_) {
      ::setenv("TUMBLORA_GODOT", saved_godot_->c_str(), 1);
    } else {
      ::unsetenv("TUMBLORA_GODOT");
    }
  }
  // This and the two accessors below take the engine's lock for each read, because the engine's
  // state changes on other threads while a test polls it.
  bool engine_running() const {
    std::lock_guard guard(engine_->lock);
    return engine_->running;
  }
  pid_t engine_pid() const {
    std::lock_guard guard(engine_->lock);
    return engine_->engine_pid;
  }
  bool engine_connected() const {
    std::lock_guard guard(engine_->lock);
    return engine_->line_writer != nullptr;
  }

  std::optional<std::string> saved_godot_;
};

TEST_P(UpdateInstallGoodPackage, UnpacksStopsTheEngineAndStartsTheNewProgram) {
  const bool prehashed = GetParam();
  const std::string package = make_package(application_files("0.4.0"));
  server_->set_package("tumblora-0.4.0.tar.gz", 200, package);
  server_->start();

  // The hooks fill these from the runtime's threads. The test reads them only after install() has
  // returned, when both steps are over.
  std::vector<bool> running_when_stopped;
  std::vector<std::vector<std::string>> restarts;
  std::vector<std::string> replaced;
  UpdateHooks hooks{
      .stop_engine = [&](const AppHandle&) -> asio::awaitable<void> {
        // Recorded before the kill: true here means the engine kept running through the download
        // and the unpacking.
        running_when_stopped.push_back(engine_running());
        engine_->stopping = true;
        kill_engine(*engine_);
        co_return;
      },
      .restart =
          [&](const std::vector<std::string>& command_line, const std::string& replaced_version) {
            // Checked inside the restart step itself, since a look after install() could not tell
            // whether the engine had ended before or after the restart.
            EXPECT_TRUE(eventually([&] { return !engine_running(); }))
                << "restarted before the engine ended";
            restarts.push_back(command_line);
            replaced.push_back(replaced_version);
          },
      .resume_engine = nullptr,
  };
  make_updates(std::move(hooks));
  run_task(start_engine(engine_));
  // Without a connected engine the test could not show that the install ends a running one.
  ASSERT_TRUE(eventually([&] { return engine_connected(); }));

  server_->offer("0.4.0", server_->package_url("tumblora-0.4.0.tar.gz"),
                 key_.sign_release(package, "0.4.0", "tumblora-0.4.0.tar.gz", prehashed));
  check(true);
  ASSERT_EQ(current_update(), available("0.4.0"));

  ::testing::internal::CaptureStderr();
  const CommandAnswer answer = install();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(answer.resolved) << answer.error;
  EXPECT_EQ(answer.value, nullptr);

  // "current" waits for the new version to confirm its own start.
  EXPECT_EQ(installed_.current_target(), fs::path("versions/0.3.5"));
  // The marker names the version to be confirmed, followed by a newline.
  EXPECT_EQ(testing::read_text(installed_.root() / "update-pending"), "0.4.0\n");
  EXPECT_EQ(
      testing::read_text(installed_.root() / "versions" / "0.4.0" / "engine" / "tumblora.pck"),
      "pack 0.4.0");
  EXPECT_EQ(running_when_stopped, std::vector<bool>{true});
  EXPECT_FALSE(engine_running());

  std::vector<std::string> expected{
      (installed_.root() / "versions" / "0.4.0" / "tumblora").string()};
  // The new program gets the arguments of the running one: element 0, the old program's path, is
  // left out and the path inside the new version's folder takes its place.
  const auto arguments = process_arguments();
  expected.insert(expected.end(), arguments.begin() + 1, arguments.end());
  ASSERT_EQ(restarts.size(), 1u);
  EXPECT_EQ(restarts[0], expected);
  EXPECT_EQ(replaced, std::vector<std::string>{"0.3.5"});
  // A restart step that returns normally counts as success. The status then stays at full progress
  // and `installing` stays set, so a further install call would be answered with null instead of
  // starting again.
  EXPECT_EQ(current_update()["phase"], "downloading");
  EXPECT_EQ(current_update()["progress"], 1.0);
  EXPECT_TRUE(require_record<Updates>(app_)->installing.load());
}

// The new program cannot be executed: with the product's own stop, exec and resume steps and the
// stand-in engine, the engine comes back, the program keeps behaving as before (requests reach
// the engine, a closed window does not quit), "current" stays and the version is remembered as
// failed.
TEST_F(UpdateInstallGoodPackage, ARestartThatCannotExecuteBringsTheEngineBack) {
  const std::string package = make_package(application_files("0.4.0"));
  server_->set_package("tumblora-0.4.0.tar.gz", 200, package);
  server_->start();
  UpdateHooks hooks = product_update_hooks(
      [](const AppHandle& app) { return stop_engine(require_record<Engine>(app)); });
  // The product's restart, with a program that does not exist.
  hooks.restart = [](const std::vector<std::string>&, const std::string& replaced) {
    exec_restart({"/nonexistent/tumblora"}, replaced);
  };
  make_updates(std::move(hooks));
  run_task(start_engine(engine_));
  ASSERT_TRUE(eventually([&] { return engine_connected(); }));
  // Kept to tell a newly launched engine from the old one still running.
  const pid_t first_pid = engine_pid();
  server_->offer("0.4.0", server_->package_url("tumblora-0.4.0.tar.gz"),
                 key_.sign_release(package, "0.4.0", "tumblora-0.4.0.tar.gz"));
  check(true);
  ASSERT_EQ(current_update(), available("0.4.0"));

  ::testing::internal::CaptureStderr();
  const CommandAnswer answer = install();
  const std::string error = "the new version could not be started: No such file or directory";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[updates] install failed: " + error + "\n");
  EXPECT_FALSE(answer.resolved);
  EXPECT_EQ(answer.error, error);
  EXPECT_EQ(current_update(), install_failed("0.4.0"));
  EXPECT_FALSE(require_record<Updates>(app_)->installing.load());

  // The stop step's flag must be cleared again, or the program would go on treating the engine as
  // one being shut down.
  EXPECT_FALSE(engine_->stopping.load());
  EXPECT_FALSE(allow_exit_without_code(app_)) << "closing the window would quit";
  // The relaunch takes time, so the new connection is awaited first; only then is the process id
  // sure to be the new engine's.
  ASSERT_TRUE(eventually([&] { return engine_connected(); }));
  EXPECT_NE(engine_pid(), first_pid) << "a new engine was launched";
  // A connection alone does not mean the engine is ready, so the request below waits for that
  // status.
  EXPECT_TRUE(eventually([&] { return current_snapshot(*engine_)["status"] == "ready"; }));
  Json command{{"kind", "hide_all"}, {"hidden", true}};
  // A full round trip to the new engine, which the snapshot's status alone would not prove.
  const Json reply = run_task(request_engine(engine_, std::move(command)));
  EXPECT_EQ(reply["ok"], true) << reply;

  EXPECT_EQ(installed_.current_target(), fs::path("versions/0.3.5"));
  // With the marker gone, the next start finds no version waiting for confirmation. The failed
  // version is recorded separately.
  EXPECT_FALSE(fs::exists(installed_.root() / "update-pending"));
  EXPECT_EQ(failed_version(installed_.layout()), "0.4.0");
}

// Runs the TEST_P once for each signature form and names the runs "Prehashed" and "Legacy" instead
// of by index.
INSTANTIATE_TEST_SUITE_P(SignatureForms, UpdateInstallGoodPackage, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Prehashed" : "Legacy"; });

}  // namespace
}  // namespace tumblora::update_testing
