// Update checks against a loopback update server: the status sequences of background and user
// checks, their standard-error lines, the time limit, the held update, and the background task.
#include <gtest/gtest.h>

#include "update_fixtures.hpp"

namespace tumblora::update_testing {
namespace {

Json status(const char* phase) {
  return update_status(phase);
}

// Takes the value by copy, so the shared constants and helper results it starts from stay
// unchanged.
Json with(Json value, const char* key, const char* text) {
  value[key] = text;
  return value;
}

// A failed background check keeps the idle phase and only adds the error text.
const Json kCheckFailed =
    with(status("idle"), "error", "Couldn't check for updates. Try again later.");
// A failed check that the user asked for moves to the error phase, with the same text.
const Json kUserCheckFailed =
    with(status("error"), "error", "Couldn't check for updates. Try again later.");

class UpdateChecks : public UpdateTest {
 protected:
  // Builds a manifest whose signature and trusted comment fit the version and file, so the version
  // alone decides whether the release is offered.
  std::string offered(const std::string& version) {
    return manifest_text(version, server_->package_url("p.tar.gz"),
                         key_.sign_release("package", version, "p.tar.gz"));
  }
};

TEST_F(UpdateChecks, StatusSequencesAndErrorLines) {
  // A user's check publishes "checking" and then the outcome, a background check the outcome
  // alone. Finding nothing new ends as "current" for the user and as "idle" in the background.
  // Versions compare with pre-releases below their release: 0.3.5-rc.1 is older than the running
  // 0.3.5, while 0.4.0-beta.1 is newer. `published` lists the statuses in order, and `error_line`
  // is all that may appear on standard error, with the empty text meaning silence.
  const struct {
    const char* name;
    int status;
    std::string body;
    bool user;
    std::vector<Json> published;
    std::string error_line;
  } cases[] = {
      {"nothing new, background", 204, "", false, {status("idle")}, ""},
      {"nothing new, user", 204, "", true, {status("checking"), status("current")}, ""},
      {"same version", 200, offered("0.3.5"), true, {status("checking"), status("current")}, ""},
      {"older version", 200, offered("0.3.4"), false, {status("idle")}, ""},
      {"pre-release of the running version",
       200,
       offered("0.3.5-rc.1"),
       true,
       {status("checking"), status("current")},
       ""},
      {"newer, background",
       200,
       offered("0.4.0"),
       false,
       {with(status("available"), "version", "0.4.0")},
       ""},
      {"newer pre-release, user",
       200,
       offered("0.4.0-beta.1"),
       true,
       {status("checking"), with(status("available"), "version", "0.4.0-beta.1")},
       ""},
      {"server error, background",
       500,
       "",
       false,
       {kCheckFailed},
       "[updates] check failed: the update server answered with status: 500 Internal Server "
       "Error\n"},
      {"server error, user",
       500,
       "",
       true,
       {status("checking"), kUserCheckFailed},
       "[updates] check failed: the update server answered with status: 500 Internal Server "
       "Error\n"},
      {"not found, user",
       404,
       "",
       true,
       {status("checking"), kUserCheckFailed},
       "[updates] check failed: the update server answered with status: 404 Not Found\n"},
      {"not JSON",
       200,
       "<html>",
       true,
       {status("checking"), kUserCheckFailed},
       "[updates] check failed: the release manifest is not a JSON object\n"},
      {"no url",
       200,
       R"({"version":"0.4.0","signature":"c2ln"})",
       false,
       {kCheckFailed},
       "[updates] check failed: the release manifest has no valid \"url\"\n"},
  };
  server_->start();
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    // A fresh application per case: a found update would hold later checks.
    auto desktop = std::make_shared<testing::RecordingDesktop>();
    AppHandle app(desktop);
    // The engine gets a handle of its own: registered with `app`, it must not own `app`.
    app.manage(create_engine(AppHandle(desktop), scratch_.path() / "profile"));
    // Both records have to be in place before the check runs: the updates record holds the
    // settings and the engine publishes the statuses.
    app.manage(
        std::make_shared<Updates>(UpdaterOptions{{server_->endpoint(), key_.public_key_setting()},
                                                 "0.3.5",
                                                 tls_->ca_certificate,
                                                 installed_.layout()},
                                  UpdateHooks{}));
    // Replaces the previous case's answer. The server is shared by all cases, unlike the
    // application.
    server_->set_manifest(item.status, item.body);

    ::testing::internal::CaptureStderr();
    run_task(check_for_update(app, item.user));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), item.error_line);
    std::vector<Json> published;
    for (const auto& event : desktop->events_named("engine:snapshot")) {
      // The events carry whole engine snapshots, and only their update part is compared.
      published.push_back(event.payload["update"]);
    }
    EXPECT_EQ(published, item.published);
  }
}

TEST_F(UpdateChecks, IdleStatusAtStartHasNoOtherKey) {
  server_->start();
  make_updates();
  start_update_status(app_);
  // Comparing the text shows that no empty "version" or "error" key is sent along.
  EXPECT_EQ(dump_compact(current_update()), R"({"phase":"idle","supported":true})");
}

TEST_F(UpdateChecks, AHungServerEndsInTheFailedStatus) {
  auto gate = std::make_shared<Gate>();
  server_->hold_manifest(gate);
  server_->start();
  make_updates();
  // Shortened so that the check gives up while the gate still holds the manifest back.
  timings().update_check_limit = 300ms;
  ::testing::internal::CaptureStderr();
  check(true);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  // Opened only after the check has ended, so the time limit and not a late answer decides the
  // result. It also lets the held request finish.
  gate->open();
  // Only the beginning is compared, because what follows the colon is not fixed by this test.
  EXPECT_TRUE(errors.starts_with("[updates] check failed: the request timed out: ")) << errors;
  EXPECT_EQ(update_publications(), (std::vector<Json>{status("checking"), kUserCheckFailed}));
}

// Updates are fetched over HTTPS only: a plain-HTTP endpoint is refused before any request (a
// plain-HTTP package address is refused with the manifest, see UpdateManifest).
TEST_F(UpdateChecks, APlainHttpEndpointIsRefused) {
  // This local hides the status() helper for the rest of the test, so the expected value is built
  // with update_status() directly.
  Json status = update_status("error");
  status["error"] = "Couldn't check for updates. Try again later.";
  // Written out by hand because the loopback server's endpoint used elsewhere passes the https
  // check.
  UpdaterOptions options{
      .settings = {"http://127.0.0.1:9/tumblora/latest/{{target}}-{{arch}}.json",
                   key_.public_key_setting()},
      .running_version = "0.3.5",
      .extra_ca_file = std::nullopt,
      .layout = installed_.layout(),
  };
  app_.manage(std::make_shared<Updates>(std::move(options), UpdateHooks{}));
  ::testing::internal::CaptureStderr();
  check(true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[updates] check failed: the update endpoint is not an https address\n");
  EXPECT_EQ(current_update(), status);
}

TEST_F(UpdateChecks, AnUnusableKeyFailsTheCheckWithoutARequest) {
  server_->start();
  make_updates(std::nullopt, "");
  ::testing::internal::CaptureStderr();
  check(false);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[updates] check failed: no update public key is configured\n");
  EXPECT_EQ(current_update(), kCheckFailed);
  // The server is running and counts requests, so zero shows that the check stopped before
  // contacting it.
  EXPECT_EQ(server_->manifest_requests(), 0);
}

// The trusted comment is signed apart from the package, so a release whose comment does not bind
// its version and file is refused before anything is downloaded: an older signed package cannot
// be offered under a newer version or another file.
TEST_F(UpdateChecks, ReleasesWhoseSignatureDoesNotBindThemAreRefused) {
  // The two foreign keys fail at different points. This one is turned away by its key id, while
  // other_key has the expected id and gets as far as the signature comparison.
  const SigningKey other_id(7, {8, 7, 6, 5, 4, 3, 2, 1});
  const SigningKey other_key(9, {1, 2, 3, 4, 5, 6, 7, 8});
  const std::string comment_0_3_9 = release_comment("0.3.9", "p.tar.gz");
  const struct {
    const char* name;
    std::string signature;
    std::string error;
  } cases[] = {
      {"other key with the same id", other_key.sign_release("package", "0.4.0", "p.tar.gz"),
       "the release's signature is not valid: the trusted comment's signature does not match"},
      {"other key id", other_id.sign_release("package", "0.4.0", "p.tar.gz"),
       "the release's signature is not valid: the signature was made with a different key"},
      {"forged trusted comment", key_.sign_with_forged_comment("package"),
       "the release's signature is not valid: the trusted comment's signature does not match"},
      {"signed for an older version", key_.sign("package", true, comment_0_3_9),
       "the signature's trusted comment does not name version 0.4.0"},
      {"no version in the comment",
       key_.sign("package", true, "timestamp:1700000000\tfile:p.tar.gz"),
       "the signature's trusted comment does not name version 0.4.0"},
      {"a version field that only begins alike",
       key_.sign("package", true, "timestamp:1\tfile:p.tar.gz\tversion:0.4.0.1"),
       "the signature's trusted comment does not name version 0.4.0"},
      {"signed for another file", key_.sign_release("package", "0.4.0", "q.tar.gz"),
       "the signature's trusted comment does not name the package file p.tar.gz"},
  };
  server_->start();
  make_updates();
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    server_->set_manifest(200,
                          manifest_text("0.4.0", server_->package_url("p.tar.gz"), item.signature));
    // Drops the statuses of the case before, so the comparison sees this check only.
    desktop_->clear();
    ::testing::internal::CaptureStderr();
    check(true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[updates] check failed: " + item.error + "\n");
    EXPECT_EQ(update_publications(), (std::vector<Json>{status("checking"), kUserCheckFailed}));
    // Nothing may be held after a refusal. A held update would also make the next case's check
    // return early without testing its signature.
    EXPECT_EQ(require_record<Updates>(app_)->found_update, std::nullopt);
  }
}

// A build without an update key runs no background check and says so once; a user's check ends
// in the failed status.
TEST_F(UpdateChecks, WithoutAKeyNoBackgroundCheckRuns) {
  server_->start();
  make_updates(std::nullopt, "");
  // With both delays at 10 ms, the 200 ms sleep below leaves room for many rounds, so a task that
  // did run would show up in the output and the statuses.
  timings().update_first_check = 10ms;
  timings().update_check_interval = 10ms;
  ::testing::internal::CaptureStderr();
  start_update_status(app_);
  start_update_task(app_);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[updates] this build has no update key; updates are off\n");
  EXPECT_EQ(update_publications(), std::vector<Json>{status("idle")});

  ::testing::internal::CaptureStderr();
  // update_check() counts as the user's own check, so it reports the failure that the background
  // task keeps quiet about.
  run_task(update_check(app_));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[updates] check failed: no update public key is configured\n");
  EXPECT_EQ(current_update(), kUserCheckFailed);
  // Covers both halves of the test: neither the background task nor the user's check sent a
  // request.
  EXPECT_EQ(server_->manifest_requests(), 0);
}

TEST_F(UpdateChecks, AHeldUpdateShortCircuitsLaterChecks) {
  server_->start();
  make_updates();
  server_->set_manifest(200, offered("0.4.0"));
  check(false);
  ASSERT_EQ(current_update(), with(status("available"), "version", "0.4.0"));
  const size_t published = update_publications().size();

  // A check that still went to the server would now fail, leaving an error line and a second
  // request.
  server_->set_manifest(500, "");
  ::testing::internal::CaptureStderr();
  for (bool user : {true, false}) check(user);
  run_task(update_check(app_));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // The one request is that of the first check, which found the update.
  EXPECT_EQ(server_->manifest_requests(), 1);
  // Not even a "checking" status is published, so the available update stays in view.
  EXPECT_EQ(update_publications().size(), published);
}

TEST_F(UpdateChecks, TheBackgroundTaskChecksAfterItsDelayThenAtItsInterval) {
  server_->start();
  make_updates();
  // Set before the task starts. Requests are due at about 30, 90 and 150 ms, so waiting for three
  // of them covers the first delay and the repeated interval.
  timings().update_first_check = 30ms;
  timings().update_check_interval = 60ms;
  start_update_status(app_);
  start_update_task(app_);
  ASSERT_TRUE(eventually([&] { return server_->manifest_requests() >= 3; }));
  EXPECT_EQ(current_update(), status("idle"));

  // Once an update is found, later rounds make no request.
  server_->set_manifest(200, offered("0.4.0"));
  ASSERT_TRUE(eventually(
      [&] { return current_update() == with(status("available"), "version", "0.4.0"); }));
  // Read only once the update shows as available, so the request that found it is already counted.
  const int requests = server_->manifest_requests();
  std::this_thread::sleep_for(300ms);  // five more rounds
  EXPECT_EQ(server_->manifest_requests(), requests);
  // Looks through all statuses since the start, including those from the rounds that found
  // nothing.
  for (const Json& value : update_publications()) {
    EXPECT_NE(value["phase"], "checking") << "background checks publish no checking status";
  }
}

}  // namespace
}  // namespace tumblora::update_testing
