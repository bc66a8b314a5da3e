/*
 * Checks, on threads made for each test, that a thread started inside a ThreadNameScope takes the
 * scope's name and that the runtime's threads keep theirs whoever uses the runtime first.
 */
#include "support/thread_name.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <boost/asio/post.hpp>
#include <future>
#include <string>
#include <thread>

#include "support/runtime.hpp"

namespace tumblora {
namespace {

std::string this_thread_name() {
  // Linux allows 16 bytes with the final NUL, so at most 15 characters come back.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

TEST(ThreadName, ThreadsStartedInsideAScopeTakeItsNameAndTheStarterGetsItsOwnBack) {
  std::string started_inside, starter_after;
  std::thread starter([&] {
    name_this_thread("starter");
    {
      const ThreadNameScope scope("a-name-longer-than-fifteen-bytes");
      std::thread([&] { started_inside = this_thread_name(); }).join();
    }
    starter_after = this_thread_name();
  });
  // The strings are written on the starter thread, so they may be read only after this join.
  starter.join();
  EXPECT_EQ(started_inside, "a-name-longer-t");
  EXPECT_EQ(starter_after, "starter");
}

// The runtime is made on first use by whatever thread gets there first; its threads are still its.
TEST(ThreadName, RuntimeTasksAndBlockingWorkRunOnThreadsNamedRuntime) {
  std::promise<std::string> task_thread, blocking_thread;
  std::thread([&] {
    name_this_thread("first-user");
    boost::asio::post(Runtime::shared().io(),
                      [&] { task_thread.set_value(this_thread_name()); });
    boost::asio::post(Runtime::shared().blocking_pool(),
                      [&] { blocking_thread.set_value(this_thread_name()); });
  }).join();
  // The join above covers only the posting; get() is what waits for the posted work to run.
  EXPECT_EQ(task_thread.get_future().get(), "runtime");
  EXPECT_EQ(blocking_thread.get_future().get(), "runtime");
}

}  // namespace
}  // namespace tumblora
