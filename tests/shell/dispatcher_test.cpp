// The command dispatcher: name matching, the argument readers and their rejection texts, records,
// and main commands against task commands.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "engine/engine.hpp"
#include "lib/dispatcher.hpp"
#include "lib/page_commands.hpp"
#include "support/recording_desktop.hpp"

namespace tumblora {
namespace {

// Collects the answers a call gets, from any thread.
class Answers {
 public:
  // The returned callback keeps a pointer to this object, so the object must stay alive until
  // every call given it has answered. Tasks answer from other threads, hence the lock around the
  // list.
  Responder responder() {
    return [this](CommandAnswer answer) {
      std::lock_guard guard(lock_);
      answers_.push_back(std::move(answer));
      changed_.notify_all();
    };
  }
  std::vector<CommandAnswer> wait_for(size_t count) {
    std::unique_lock guard(lock_);
    // The condition is checked again on each wake-up, and answers that came before the wait count
    // at once. After 30 seconds it gives up and returns what there is, so callers have to check
    // the size.
    changed_.wait_for(guard, std::chrono::seconds(30), [&] { return answers_.size() >= count; });
    return answers_;
  }
  // Does not wait, which lets a test show that an answer is already there or still missing.
  std::vector<CommandAnswer> now() {
    std::lock_guard guard(lock_);
    return answers_;
  }

 private:
  // Guards answers_; readers get a copy made under the lock.
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<CommandAnswer> answers_;
};

class DispatcherTest : public ::testing::Test {
 protected:
  // Dispatches and gives the one answer of a main command.
  CommandAnswer call(const CommandDispatcher& dispatcher, std::string_view name, const Json& args) {
    Answers answers;
    EXPECT_TRUE(dispatcher.dispatch(app, name, args, answers.responder()));
    // Looks without waiting on purpose: a main command must have answered by the time dispatch
    // returns, and a late answer fails here.
    const auto got = answers.now();
    EXPECT_EQ(got.size(), 1u);
    return got.empty() ? CommandAnswer::reject("no answer") : got.front();
  }

  // An Engine on a handle of its own: registered in `app`, it would hold the registry that holds
  // it, and the test would leak the pair.
  EnginePtr engine_for_test() { return create_engine(AppHandle(desktop), "/profile"); }

  std::shared_ptr<testing::RecordingDesktop> desktop =
      std::make_shared<testing::RecordingDesktop>();
  AppHandle app{desktop};
};

TEST_F(DispatcherTest, NamesMatchByteForByte) {
  app.manage(engine_for_test());
  // Near misses in letter case, surrounding spaces and length, plus the empty name. None is
  // trimmed or folded into a match.
  for (const char* name :
       {"engine_Snapshot", "ENGINE_SNAPSHOT", "engine_snapshot ", " engine_snapshot",
        "engine_snapsho", "engine_snapshotx", "", "event:listen", "snapshot"}) {
    // For an unknown name the call returns false and leaves the callback untouched, so the caller
    // has to produce the answer itself.
    bool answered = false;
    EXPECT_FALSE(handle_invoke(app, name, Json::object(), [&](CommandAnswer) { answered = true; }))
        << name;
    EXPECT_FALSE(answered) << name;
  }
  // The name is repeated exactly as given, so its trailing space leaves two spaces before "not".
  EXPECT_EQ(command_not_found("engine_Snapshot "), "Command engine_Snapshot  not found");
}

TEST_F(DispatcherTest, EngineSnapshotAnswersTheCurrentSnapshot) {
  auto engine = engine_for_test();
  app.manage(engine);
  // Publishes something first, so the answer is compared with a snapshot that carries this test's
  // own change.
  publish_snapshot(*engine, Json{{"welcome", true}});
  const auto answer = call(page_commands(), "engine_snapshot", Json::object());
  ASSERT_TRUE(answer.resolved) << answer.error;
  EXPECT_TRUE(json_strict_equal(answer.value, current_snapshot(*engine)));
  // Unused arguments are ignored.
  EXPECT_TRUE(call(page_commands(), "engine_snapshot", Json{{"extra", 1}}).resolved);
}

TEST_F(DispatcherTest, AMissingRecordRejectsNamingTheParameterAndCommand) {
  // Nothing was registered in app, so the engine parameter cannot be filled. That becomes an
  // ordinary rejection, not an exception or a crash.
  const auto answer = call(page_commands(), "engine_snapshot", Json::object());
  EXPECT_FALSE(answer.resolved);
  EXPECT_EQ(answer.error,
            "state not managed for field `engine` on command `engine_snapshot`: the record was "
            "never registered");
}

// Stand-ins with the readers of the application's commands, recording what their bodies get.
struct Seen {
  std::vector<std::string> calls;
};

// Each entry gives a name, a body and one reader per body parameter, in the same order. The bodies
// hold seen by reference, so it must outlive the table.
CommandDispatcher reader_table(Seen& seen) {
  return CommandDispatcher({
      main_command(
          "menu_size",
          [&seen](const AppHandle&, Shell&, double width, double height) {
            // to_string prints six decimals, which is why 240 is expected as 240.000000.
            seen.calls.push_back("menu_size " + std::to_string(width) + " " +
                                 std::to_string(height));
          },
          app_param, shell_param, number_arg("width"), number_arg("height")),
      main_command(
          "designs_save",
          [&seen](Json toy, Json name) {
            // The values arrive as unconverted JSON and are dumped again, so the record tells the
            // string "12" from the number 12 and shows a null.
            seen.calls.push_back("designs_save " + dump_compact(toy) + " " + dump_compact(name));
            return Json{{"ok", true}};
          },
          any_arg("toyId"), any_arg("name")),
      main_command(
          "content_download",
          [&seen](Json id) {
            seen.calls.push_back("content_download " + dump_compact(id));
            return Json{{"ok", true}};
          },
          any_arg("id")),
      main_command(
          "content_remove",
          [&seen](std::string id) { seen.calls.push_back("content_remove " + id); },
          text_arg("id")),
      main_command(
          "app_launch_at_login",
          [&seen](bool enabled) {
            seen.calls.push_back(std::string("app_launch_at_login ") +
                                 (enabled ? "true" : "false"));
          },
          flag_arg("enabled")),
      main_command(
          "telemetry_consent",
          [](const std::string& consent) {
            // A body may return a finished answer and so reject by itself; its text then reaches
            // the caller without the "invalid args" opening. It records nothing in seen.
            if (consent != "granted") return CommandAnswer::reject("Invalid request");
            return CommandAnswer::resolve(nullptr);
          },
          text_arg("consent")),
      main_command(
          "menu_current", [](const std::shared_ptr<Shell>&) { return Json(nullptr); }, shell_param),
      main_command("throws", []() -> Json { throw std::runtime_error("broken body"); }),
  });
}

TEST_F(DispatcherTest, ArgumentReadersAcceptAndRejectAsTheirTypes) {
  // The menu commands take the Shell record, so without it their cases would be rejected before
  // any argument was read.
  app.manage(std::make_shared<Shell>(std::chrono::steady_clock::now()));
  Seen seen;
  const auto table = reader_table(seen);
  const std::string type_error = "[json.exception.type_error.302] type must be ";
  struct Case {
    const char* name;
    const char* args;
    const char* rejection;  // null: resolved
    const char* body_saw;   // null: the body did not run
  };
  // A number reader takes whole numbers, fractions and exponents, but no numeric string and no
  // boolean. A key holding null counts as present for the readers that take any value, while a
  // missing key rejects, and null in place of the whole argument object acts like an object
  // without keys. For telemetry_consent a null last column says nothing about the body, because
  // that body leaves no record.
  const std::vector<Case> cases = {
      {"menu_size", R"({"width":240,"height":300})", nullptr, "menu_size 240.000000 300.000000"},
      {"menu_size", R"({"width":240.5,"height":1e2})", nullptr, "menu_size 240.500000 100.000000"},
      {"menu_size", R"({"width":"240","height":300})",
       "invalid args `width` for command `menu_size`: "
       "[json.exception.type_error.302] type must be number, but is string",
       nullptr},
      {"menu_size", R"({"width":true,"height":300})",
       "invalid args `width` for command `menu_size`: "
       "[json.exception.type_error.302] type must be number, but is boolean",
       nullptr},
      {"menu_size", R"({"width":240})",
       "invalid args `height` for command `menu_size`: "
       "command menu_size missing required key height",
       nullptr},
      {"designs_save", R"({"toyId":"12"})",
       "invalid args `name` for command `designs_save`: "
       "command designs_save missing required key name",
       nullptr},
      {"designs_save", R"({"toyId":"12","name":null})", nullptr, R"(designs_save "12" null)"},
      {"content_download", R"({"id":null})", nullptr, "content_download null"},
      {"content_download", R"({"id":7})", nullptr, "content_download 7"},
      {"content_download", R"({})",
       "invalid args `id` for command `content_download`: "
       "command content_download missing required key id",
       nullptr},
      {"content_download", "null",
       "invalid args `id` for command `content_download`: "
       "command content_download missing required key id",
       nullptr},
      {"content_remove", R"({"id":7})",
       "invalid args `id` for command `content_remove`: "
       "[json.exception.type_error.302] type must be string, but is number",
       nullptr},
      {"content_remove", R"({"id":"spinner"})", nullptr, "content_remove spinner"},
      {"app_launch_at_login", R"({"enabled":1})",
       "invalid args `enabled` for command `app_launch_at_login`: "
       "[json.exception.type_error.302] type must be boolean, but is number",
       nullptr},
      {"app_launch_at_login", R"({"enabled":false})", nullptr, "app_launch_at_login false"},
      {"telemetry_consent", R"({"consent":"maybe"})", "Invalid request", nullptr},
      {"telemetry_consent", R"({"consent":"granted"})", nullptr, nullptr},
      {"throws", R"({})", "broken body", nullptr},
  };
  for (const auto& c : cases) {
    // Without this the comparison below would also see the calls of earlier cases.
    seen.calls.clear();
    const auto answer = call(table, c.name, Json::parse(c.args));
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    if (c.rejection) {
      EXPECT_FALSE(answer.resolved);
      // The full text is compared, including for the throwing body, whose exception message
      // becomes the rejection unchanged.
      EXPECT_EQ(answer.error, c.rejection);
    } else {
      EXPECT_TRUE(answer.resolved) << answer.error;
    }
    if (c.body_saw) {
      EXPECT_EQ(seen.calls, std::vector<std::string>{c.body_saw});
    } else {
      EXPECT_TRUE(seen.calls.empty());
    }
  }
  // A body with nothing to give answers null; an object answer is passed on.
  EXPECT_TRUE(call(table, "content_remove", Json{{"id", "x"}}).value.is_null());
  EXPECT_EQ(call(table, "content_download", Json{{"id", "x"}}).value, Json({{"ok", true}}));
}

TEST_F(DispatcherTest, TheFirstParameterThatCannotBeFilledRejects) {
  Seen seen;
  // The table is the same as in the previous test, but this time no Shell is registered.
  const auto table = reader_table(seen);
  // No Shell registered: the record comes before the arguments, which are not read.
  const auto answer = call(table, "menu_size", Json{{"width", "wide"}});
  // The arguments are wrong too: width is a string and height is missing. Had they been read
  // first, the text would name width.
  EXPECT_EQ(answer.error,
            "state not managed for field `shell` on command `menu_size`: the record was never "
            "registered");
  // This body takes the Shell as a shared pointer instead of a reference, and a missing record
  // rejects there as well rather than passing a null pointer.
  EXPECT_TRUE(call(table, "menu_current", Json::object()).error.find("`shell`") !=
              std::string::npos);
  EXPECT_TRUE(seen.calls.empty());
}

TEST_F(DispatcherTest, ASlowTaskDoesNotHoldUpAMainCommand) {
  app.manage(std::make_shared<Shell>(std::chrono::steady_clock::now()));
  std::promise<void> release;
  // A shared future can be copied, so the waiting lambda can carry its own copy into the blocking
  // work.
  std::shared_future<void> released = release.get_future().share();
  // Atomic because the task writes it on one thread and the test reads it on another.
  std::atomic<std::thread::id> task_thread;
  // The first body refers to task_thread on this stack and belongs to the table, so the test waits
  // for each task's answer before these locals go out of scope.
  const CommandDispatcher table({
      task_command(
          "engine_command",
          [&](const AppHandle&, Shell&, Json command) -> asio::awaitable<Json> {
            // Noted before the first suspension, so it is the thread on which the body started.
            task_thread = std::this_thread::get_id();
            auto wait = [released] { released.wait(); };
            // The task is suspended here until the release, with the wait itself handed to
            // run_blocking.
            co_await run_blocking(std::move(wait));
            co_return Json{{"ok", true}, {"echo", command}};
          },
          app_param, shell_param, any_arg("command")),
      task_command(
          "engine_restart", [](const std::string&) -> asio::awaitable<void> { co_return; },
          text_arg("reason")),
      main_command("menu_close", []() {}),
  });

  Answers slow;
  // True means the name was found and the task started, not that it has finished.
  ASSERT_TRUE(table.dispatch(app, "engine_command", Json{{"command", {{"kind", "undo"}}}},
                             slow.responder()));
  Answers quick;
  ASSERT_TRUE(table.dispatch(app, "menu_close", Json::object(), quick.responder()));
  ASSERT_EQ(quick.now().size(), 1u);  // answered inside the dispatch, on this thread
  EXPECT_TRUE(quick.now()[0].value.is_null());
  // No matter of timing: the task cannot get past its wait before release is set below.
  EXPECT_TRUE(slow.now().empty());

  release.set_value();
  const auto answers = slow.wait_for(1);
  ASSERT_EQ(answers.size(), 1u);
  // The echo shows that the command argument is still intact in the body after the suspension.
  EXPECT_EQ(answers[0].value, Json::parse(R"({"echo":{"kind":"undo"},"ok":true})"));
  // The task body ran away from the dispatching thread, which is what leaves this thread free for
  // menu_close.
  EXPECT_NE(task_thread.load(), std::this_thread::get_id());

  // A task's arguments are read in the task; a wrong one rejects there and the body never runs.
  Answers rejected;
  ASSERT_TRUE(table.dispatch(app, "engine_restart", Json{{"reason", 1}}, rejected.responder()));
  // The dispatch returned true although the argument is wrong, so the rejection has to be waited
  // for.
  const auto rejection = rejected.wait_for(1);
  ASSERT_EQ(rejection.size(), 1u);
  EXPECT_EQ(rejection[0].error,
            "invalid args `reason` for command `engine_restart`: "
            "[json.exception.type_error.302] type must be string, but is number");
  Answers done;
  ASSERT_TRUE(table.dispatch(app, "engine_restart", Json{{"reason", "x"}}, done.responder()));
  // A task that returns nothing still answers, and its answer is a resolved null, as with a main
  // command without a result.
  ASSERT_EQ(done.wait_for(1).size(), 1u);
  EXPECT_TRUE(done.now()[0].resolved);
  EXPECT_TRUE(done.now()[0].value.is_null());
}

}  // namespace
}  // namespace tumblora
