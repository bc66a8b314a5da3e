// update_check and update_install as page commands: their dispatcher entries, answers and threads.
#include <gtest/gtest.h>

#include <future>

#include "lib/dispatcher.hpp"
#include "update_fixtures.hpp"

namespace tumblora::update_testing {
namespace {

class UpdateCommands : public UpdateTest {
 protected:
  // Each call builds its own dispatcher, sends the command with an empty argument object, and
  // blocks until the callback has delivered the answer.
  CommandAnswer call(std::string_view name) {
    const CommandDispatcher dispatcher({
        task_command("update_check", update_check, app_param),
        task_command("update_install", update_install, app_param),
    });
    // A promise cannot be copied, so the callback shares it by pointer and stays copyable itself.
    auto answer = std::make_shared<std::promise<CommandAnswer>>();
    auto future = answer->get_future();
    EXPECT_TRUE(dispatcher.dispatch(app_, name, Json::object(), [answer](CommandAnswer value) {
      answer->set_value(std::move(value));
    }));
    EXPECT_EQ(future.wait_for(30s), std::future_status::ready);
    return future.get();
  }
};

TEST_F(UpdateCommands, AnswerThroughTheDispatcher) {
  // Status 500 makes the check fail, so no update gets stored. The install further down is
  // therefore refused before any download, with its own fixed text.
  server_->set_manifest(500, "");
  server_->start();
  make_updates();

  ::testing::internal::CaptureStderr();
  const CommandAnswer checked = call("update_check");
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(checked.resolved) << "a failed check still answers null";
  EXPECT_EQ(checked.value, nullptr);

  const CommandAnswer installed = call("update_install");
  EXPECT_FALSE(installed.resolved);
  EXPECT_EQ(installed.error, "No update is ready.");
}

}  // namespace
}  // namespace tumblora::update_testing
