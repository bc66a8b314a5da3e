// One instance per user: the folder of the lock and socket, the first start's claim, later starts
// handing themselves over, and what the first instance refuses to take.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/single_instance.hpp"
#include "support/temp_profile.hpp"

namespace tumblora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::ForwardedStart;
using platform::InstanceRole;

// Base name of the files in the runtime folder. lock_path() and socket_path() add ".lock" and
// ".sock" to it and must match the names claim_instance() builds, or the checks on those files
// would look at the wrong place.
constexpr std::string_view kName = "dev.example.app";

// Tests the condition first, then sleeps 5 ms between tries, so a condition that already holds
// costs no wait and the limit is spent only on failure. The steady clock keeps the deadline right
// when the wall clock is changed.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The starts a primary was handed, in order.
class Received {
 public:
  std::function<void(ForwardedStart)> handler() {
    return [this](ForwardedStart start) {
      // The handler appends while the test thread may be polling count(), so both sides take the
      // lock.
      std::lock_guard guard(lock_);
      starts_.push_back(std::move(start));
    };
  }
  // Returns a copy made under the lock, so a test can compare the list while more starts arrive.
  std::vector<ForwardedStart> starts() const {
    std::lock_guard guard(lock_);
    return starts_;
  }
  // Goes through starts() and so takes the lock. Calling it with lock_ already held would
  // deadlock, since std::mutex is not recursive.
  size_t count() const { return starts().size(); }

 private:
  mutable std::mutex lock_;
  std::vector<ForwardedStart> starts_;
};

// Sends raw bytes to the socket as a client would.
void send_raw(const fs::path& socket_path, std::string_view bytes) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socket_path.c_str());
  // A fatal gtest assertion returns from the enclosing function, which therefore has to be void.
  // It ends this helper only; the calling test runs on.
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The listener may hang up before an oversized message is through.
  size_t sent = 0;
  while (sent < bytes.size()) {
    // Without MSG_NOSIGNAL, a send after the listener hung up would raise SIGPIPE and end the
    // whole test process. send() may also take just part of the bytes, hence the loop.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  ::close(fd);
}

// Gives each test its own runtime folder, so claims compete only with those of the same test. All
// starts but the one from another user are made inside the test process, by calling claim() again.
class SingleInstanceTest : public ::testing::Test {
 protected:
  SingleInstanceTest() { fs::permissions(runtime_.path(), fs::perms::owner_all); }

  // The wait bounds how long a start tries to reach the holder or get its lock. Tests that expect
  // a failure pass a short one, and those that expect a takeover a long one.
  platform::InstanceClaim claim(const ForwardedStart& start = {{"tumblora"}, "/"},
                                std::chrono::milliseconds wait = 5s) {
    return platform::claim_instance(runtime_.path(), kName, start, wait);
  }
  fs::path socket_path() const { return runtime_.path() / (std::string(kName) + ".sock"); }
  fs::path lock_path() const { return runtime_.path() / (std::string(kName) + ".lock"); }

  testing::TempFolder runtime_;
};

// A runtime folder is used when it is set, absolute and short enough. Otherwise a folder named
// after the program and user id is chosen under the temporary folder, which has to meet the same
// conditions or is replaced by /tmp.
TEST(InstanceFolderTest, TheRuntimeFolderWhenUsableElseAPrivateFolderOfOurs) {
  // 5 + 90 = 95 characters. With "/tumblora.sock", 14 more, the socket path would be 109
  // characters, which is over the limit although the folder is absolute.
  const std::string long_folder = "/run/" + std::string(90, 'x');
  struct Case {
    const char* runtime;
    const char* temp;
    fs::path folder;
    bool private_fallback;
  };
  const std::vector<Case> cases = {
      {"/run/user/1000", "/var/tmp", "/run/user/1000", false},
      {nullptr, nullptr, "/tmp/tumblora-1000", true},
      {"", "/var/tmp", "/var/tmp/tumblora-1000", true},
      {"run/user/1000", nullptr, "/tmp/tumblora-1000", true},
      {long_folder.c_str(), "relative", "/tmp/tumblora-1000", true},
      {long_folder.c_str(), long_folder.c_str(), "/tmp/tumblora-1000", true},
  };
  for (const auto& c : cases) {
    // The user id is passed in, so the expected names hold whoever runs the tests.
    const auto choice = platform::choose_instance_folder(c.runtime, c.temp, 1000, "tumblora");
    // Streaming a null char pointer is undefined, so the unset case prints a placeholder.
    EXPECT_EQ(choice.folder, c.folder) << (c.runtime ? c.runtime : "(unset)");
    EXPECT_EQ(choice.private_fallback, c.private_fallback) << (c.runtime ? c.runtime : "(unset)");
  }
  // The socket path of the longest accepted folder still fits an address.
  const std::string fitting = "/" + std::string(platform::kMaxSocketPath - 1 - 1 - 13, 'r');
  // "tumblora.sock" has 13 characters. The leading slash, kMaxSocketPath - 15 letters, the
  // separating slash and those 13 add up to exactly kMaxSocketPath, so the limit itself is still
  // accepted.
  EXPECT_EQ(platform::choose_instance_folder(fitting.c_str(), nullptr, 1, "tumblora").folder,
            fitting);
  // One letter more makes the path kMaxSocketPath + 1 long, and the choice moves to the fallback.
  const std::string one_more = fitting + "r";
  EXPECT_TRUE(
      platform::choose_instance_folder(one_more.c_str(), nullptr, 1, "tumblora").private_fallback);
}

// ensure_private_folder() answers nothing on success and the reason as text otherwise. Each
// refused folder here is wrong in one way only, so the text shows which check caught it.
TEST(InstanceFolderTest, OurFolderIsMadePrivateAndAnythingElseIsRefused) {
  testing::TempFolder base;
  const fs::path made = base.path() / "made";
  EXPECT_EQ(platform::ensure_private_folder(made), std::nullopt);
  // The mask keeps the nine read, write and execute bits, so a set-group-id bit inherited from the
  // parent would not fail the comparison.
  EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(platform::ensure_private_folder(made), std::nullopt);  // again: fine

  const fs::path open = base.path() / "open";
  fs::create_directory(open);
  // The mode is set explicitly to 0750 because the one given by create_directory() depends on the
  // umask.
  fs::permissions(open, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_EQ(platform::ensure_private_folder(open), open.string() + " is open to other users");

  const fs::path link = base.path() / "link";
  // The link leads to a folder that passes on its own, so the refusal shows that links are not
  // followed.
  fs::create_directory_symlink(made, link);
  EXPECT_EQ(platform::ensure_private_folder(link), link.string() + " is not a folder");

  // Giving a folder to another user needs root, so this part runs only then. Mode 0700 is set
  // first, which leaves the owner as the one thing wrong.
  if (::geteuid() == 0) {
    const fs::path foreign = base.path() / "foreign";
    fs::create_directory(foreign, made);
    fs::permissions(foreign, fs::perms::owner_all);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_EQ(platform::ensure_private_folder(foreign),
              foreign.string() + " belongs to another user");
  }
}

TEST(ForwardedStartTest, OnlyWellFormedMessagesAreRead) {
  // Spaces, non-ASCII text and a newline inside an argument have to survive the round trip, so
  // none of them may end an argument or the message.
  const ForwardedStart start{{"/opt/tumblora", "--autostart", "ünï cødé", "a\nb"}, "/home/a b"};
  EXPECT_EQ(platform::decode_forwarded_start(platform::encode_forwarded_start(start)), start);
  // The list covers empty input, other JSON types at the top, a missing working folder, wrongly
  // typed fields and nested arrays. All give an empty result.
  for (const std::string_view bad :
       {"", "null", "[]", "{\"arguments\":[\"x\"]}", "{\"arguments\":[1],\"workingFolder\":\"/\"}",
        "{\"arguments\":\"x\",\"workingFolder\":\"/\"}", "{\"arguments\":[],\"workingFolder\":7}",
        "{\"arguments\":[[[[[\"x\"]]]]],\"workingFolder\":\"/\"}", "not json"}) {
    EXPECT_EQ(platform::decode_forwarded_start(bad), std::nullopt) << bad;
  }
}

TEST_F(SingleInstanceTest, TheFirstStartIsPrimaryAndLaterStartsHandThemselvesOver) {
  auto first = claim();
  ASSERT_EQ(first.role, InstanceRole::primary) << first.error;
  ASSERT_TRUE(first.server);
  Received received;
  first.server->serve(received.handler());

  const ForwardedStart second{{"/opt/tumblora", "--autostart"}, "/home/someone"};
  const ForwardedStart third{{"/opt/tumblora", "with space", "ü"}, "/"};
  // claim() returns before the next one begins, which fixes the order in which the two starts are
  // expected below.
  EXPECT_EQ(claim(second).role, InstanceRole::forwarded);
  EXPECT_EQ(claim(third).role, InstanceRole::forwarded);
  // The handler may run a little after the claim has returned, so the count is polled.
  ASSERT_TRUE(eventually([&] { return received.count() == 2; }));
  EXPECT_EQ(received.starts(), (std::vector<ForwardedStart>{second, third}));
}

TEST_F(SingleInstanceTest, StartsWaitingBeforeTheFirstServesAreTakenOnceItDoes) {
  auto first = claim();
  ASSERT_EQ(first.role, InstanceRole::primary) << first.error;
  const ForwardedStart early{{"/opt/tumblora", "early"}, "/"};
  // The start waits for the first to take it.
  InstanceRole role = InstanceRole::unavailable;
  // This claim waits until serve() is called further down. Made on the test thread, it would block
  // the very call it waits for.
  std::thread second([&] { role = claim(early).role; });
  Received received;
  first.server->serve(received.handler());
  // Joining first makes it valid to read `role`, a plain variable the thread writes.
  second.join();
  EXPECT_EQ(role, InstanceRole::forwarded);
  ASSERT_GE(received.count(), 1u);
  EXPECT_EQ(received.starts().front(), early);
}

// A first instance that is ending takes no more starts: a start still queued on its socket, or
// made afterwards, is not handed over but waits for the lock and becomes the primary.
TEST_F(SingleInstanceTest, StartsMadeWhileTheFirstIsEndingWaitAndThenBecomePrimary) {
  for (const bool queued_before_the_end : {true, false}) {
    SCOPED_TRACE(queued_before_the_end ? "queued on the socket" : "made after");
    auto first = claim();
    ASSERT_EQ(first.role, InstanceRole::primary) << first.error;
    platform::InstanceClaim next;
    std::thread next_start;
    // The thread writes `next` by reference, so the test reads it only after join(). The 20 s wait
    // is far longer than the pauses below, so the start is still waiting when the lock goes.
    const auto start_next = [&] {
      next_start = std::thread([&] { next = claim({{"tumblora", "next"}, "/"}, 20s); });
    };
    if (queued_before_the_end) {
      start_next();
      std::this_thread::sleep_for(100ms);  // gives it time to send itself
    }
    first.server->stop_taking_starts();
    // The socket is already gone while the server still exists, so a start made from here on finds
    // nothing to connect to.
    EXPECT_FALSE(fs::exists(socket_path()));
    if (!queued_before_the_end) start_next();
    std::this_thread::sleep_for(100ms);
    // This has to come before join(): the waiting start cannot become primary while this server
    // holds the lock.
    first.server.reset();  // the first instance ends: its lock goes
    next_start.join();
    EXPECT_EQ(next.role, InstanceRole::primary) << next.error;
  }
}

TEST_F(SingleInstanceTest, WhenTheFirstEndsTheNextStartBecomesPrimary) {
  {
    auto first = claim();
    ASSERT_EQ(first.role, InstanceRole::primary) << first.error;
    // Serving first means the end of the block also has to stop a running listener.
    first.server->serve([](ForwardedStart) {});
    EXPECT_TRUE(fs::exists(socket_path()));
  }
  EXPECT_FALSE(fs::exists(socket_path()));
  auto next = claim();
  EXPECT_EQ(next.role, InstanceRole::primary) << next.error;
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashedInstanceIsReplaced) {
  {
    // A bound socket whose owner is gone, and no lock holder.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_path().c_str());
    // bind() creates the socket file and close() leaves it behind. A later bind() to the same path
    // fails with "address in use" until the file is removed.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  auto first = claim();
  ASSERT_EQ(first.role, InstanceRole::primary) << first.error;
  Received received;
  first.server->serve(received.handler());
  EXPECT_EQ(claim().role, InstanceRole::forwarded);
  EXPECT_TRUE(eventually([&] { return received.count() == 1; }));
}

TEST_F(SingleInstanceTest, AHolderThatNeverListensLeavesTheStartUnhandedButKnown) {
  const int lock = ::open(lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  // An flock lock belongs to the open file description, not to the process, so it keeps out a
  // claim made by this same process.
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  const auto result = claim({{"tumblora"}, "/"}, 200ms);
  EXPECT_EQ(result.role, InstanceRole::unavailable);
  EXPECT_TRUE(result.other_instance_running);
  // rfind() from position 0 can match only at the start, so this checks that the error begins with
  // the socket path.
  EXPECT_EQ(result.error.rfind(socket_path().string() + ": ", 0), 0u) << result.error;
  EXPECT_FALSE(result.server);
  EXPECT_FALSE(fs::exists(socket_path()));  // never removed or made without the lock
  ::close(lock);
}

TEST_F(SingleInstanceTest, MalformedMessagesAreDroppedAndTheListenerGoesOn) {
  auto first = claim();
  ASSERT_EQ(first.role, InstanceRole::primary) << first.error;
  Received received;
  first.server->serve(received.handler());
  send_raw(socket_path(), "not json");
  send_raw(socket_path(), "{\"arguments\":[1],\"workingFolder\":\"/\"}");
  send_raw(socket_path(), std::string(2 << 20, 'x'));
  // The distinct working folder tells this start apart from anything read out of the bad messages.
  // That it is forwarded shows the listener survived them.
  const ForwardedStart good{{"tumblora"}, "/after"};
  EXPECT_EQ(claim(good).role, InstanceRole::forwarded);
  ASSERT_TRUE(eventually([&] { return received.count() >= 1; }));
  std::this_thread::sleep_for(50ms);  // anything wrongly taken would have arrived first
  EXPECT_EQ(received.starts(), std::vector<ForwardedStart>{good});
}

TEST_F(SingleInstanceTest, StartsFromAnotherUserAreNotTaken) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to start a process as another user";
  auto first = claim();
  ASSERT_EQ(first.role, InstanceRole::primary) << first.error;
  Received received;
  first.server->serve(received.handler());
  // Let the other user reach the socket: only the peer check stands in the way.
  fs::permissions(runtime_.path(), fs::perms::all);
  // Connecting to a Unix socket needs search permission on its folder and write permission on the
  // socket file, so both are opened up.
  fs::permissions(socket_path(), fs::perms::all);
  // The message is well formed, which leaves its sender as the only ground for refusing it.
  const std::string message =
      platform::encode_forwarded_start(ForwardedStart{{"tumblora", "--from-nobody"}, "/"});
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first because after setuid() the process no longer has the right to
    // change it. The child leaves through _exit(), so it runs no gtest code or destructors
    // inherited from the parent.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_path().c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(4);
    if (::send(fd, message.data(), message.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(message.size())) {
      ::_exit(5);
    }
    ::close(fd);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // The first instance may close the connection on seeing the peer before the send ends (5).
  ASSERT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 5)
      << "the other user could not connect: " << WEXITSTATUS(status);
  const ForwardedStart own{{"tumblora"}, "/own"};
  EXPECT_EQ(claim(own).role, InstanceRole::forwarded);
  // Waiting for at least one start, not exactly one, lets the comparison below show a wrongly
  // taken start as well.
  ASSERT_TRUE(eventually([&] { return received.count() >= 1; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(received.starts(), std::vector<ForwardedStart>{own});
}

}  // namespace
}  // namespace tumblora
