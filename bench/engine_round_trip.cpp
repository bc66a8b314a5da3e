// Round trip of one request through the engine bridge to the stand-in engine and back, made the
// way the page's commands make it (`request_engine_then` from a thread of the caller's, its answer
// handed back to that thread), beside two anchors measured in the same run: the same requests sent
// to the same stand-in engine over a plain blocking socket (the anchor: the engine's own share of
// the time), and, for information, a plain loopback TCP ping-pong between two threads with lines of
// the same sizes. The three are measured in interleaved blocks so that a change in the machine's
// load touches them alike. Prints the median and the 99th percentile of each and what the bridge
// adds over the anchor; exits with 1 when that is 50 us or more at the median.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "engine/engine.hpp"
#include "engine/engine_failure.hpp"
#include "engine/engine_launch.hpp"
#include "engine/engine_process.hpp"
#include "engine/engine_requests.hpp"
#include "loopback_ping_pong.hpp"
#include "platform/desktop.hpp"
#include "support/runtime.hpp"

extern char** environ;

namespace {

using namespace tumblora;
using Clock = std::chrono::steady_clock;
using Samples = std::vector<double>;
using bench::no_delay;
using bench::read_line;
using bench::send_all;

constexpr int kWarmUp = 2'000;
constexpr int kBlocks = 10;
constexpr int kBlockRounds = 2'000;
constexpr double kAddedTarget = 50;  // us over the engine spoken to directly, at the median

// No windows: the measured requests change nothing that would be shown.
class NullDesktop : public platform::Desktop {
 public:
  void emit_all(std::string_view, const Json&) override {}
  void emit_to(std::string_view, std::string_view, const Json&) override {}
  bool has_window(std::string_view) override { return false; }
  bool create_window(const WindowConfig&) override { return false; }
  void set_window_title(std::string_view, std::string_view) override {}
  void show_window(std::string_view) override {}
  void hide_window(std::string_view) override {}
  bool is_window_visible(std::string_view) override { return false; }
  void set_window_event_handler(std::string_view, platform::WindowEventHandler) override {}
  void set_window_size(std::string_view, int32_t, int32_t) override {}
  void set_window_position(std::string_view, int32_t, int32_t) override {}
  std::optional<std::vector<platform::MonitorInfo>> monitors() override { return std::nullopt; }
  void exit(int) override {}
  void set_exit_request_handler(platform::ExitRequestHandler) override {}
  std::optional<std::string> write_clipboard_text(std::string_view) override { return {}; }
  void reveal_file(const std::filesystem::path&) override {}
};

double micros_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

struct Summary {
  double median;
  double p99;
};

Summary summarize(Samples samples) {
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2], samples[samples.size() * 99 / 100]};
}

std::string bump_line(int id) {
  return dump_compact(
             Json{{"enabled", true}, {"kind", "bump"}, {"requestId", std::to_string(id)}}) +
         "\n";
}

// A listener on 127.0.0.1 with a fresh port.
int listen_loopback(uint16_t& port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener, 1);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return listener;
}

int connect_loopback(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  no_delay(fd);
  return fd;
}

// Two threads in this process answering lines of fixed sizes.
class PlainPingPong {
 public:
  PlainPingPong(size_t request_size, size_t reply_size)
      : request_(std::string(request_size - 1, 'q') + "\n") {
    uint16_t port = 0;
    const int listener = listen_loopback(port);
    server_ = std::thread([listener, reply = std::string(reply_size - 1, 'r') + "\n"] {
      const int peer = ::accept(listener, nullptr, nullptr);
      ::close(listener);
      no_delay(peer);
      std::string pending;
      while (read_line(peer, pending) && send_all(peer, reply)) {
      }
      ::close(peer);
    });
    client_ = connect_loopback(port);
  }
  ~PlainPingPong() {
    ::shutdown(client_, SHUT_RDWR);
    server_.join();
    ::close(client_);
  }
  void run(int rounds, Samples* samples) {
    for (int i = 0; i < rounds; ++i) {
      const auto start = Clock::now();
      send_all(client_, request_);
      read_line(client_, pending_);
      if (samples) samples->push_back(micros_since(start));
    }
  }

 private:
  std::string request_;
  std::string pending_;
  std::thread server_;
  int client_ = -1;
};

// The stand-in engine spoken to directly: this process plays the application's side with a plain
// blocking socket.
class DirectEngine {
 public:
  DirectEngine() {
    uint16_t port = 0;
    const int listener = listen_loopback(port);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    environment.push_back("TUMBLORA_CONTROL_TOKEN=" + std::string(64, 'a'));
    EngineSpawn spawn{
        TUMBLORA_BENCH_ENGINE, {"--", "--control-port=" + std::to_string(port)}, environment, 2};
    process_ = std::get<std::shared_ptr<EngineProcess>>(spawn_engine_process(spawn));
    peer_ = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    no_delay(peer_);
    read_line(peer_, pending_);  // the hello
  }
  ~DirectEngine() {
    ::close(peer_);  // the stand-in ends when the connection does
    process_->reap();
  }
  void run(int rounds, Samples* samples) {
    for (int i = 0; i < rounds; ++i) {
      const std::string line = bump_line(++id_);
      const auto start = Clock::now();
      send_all(peer_, line);
      read_line(peer_, pending_);
      if (samples) samples->push_back(micros_since(start));
    }
  }

 private:
  std::shared_ptr<EngineProcess> process_;
  int peer_ = -1;
  int id_ = 0;
  std::string pending_;
};

// Each request is made from this thread, as the page's are from the main thread, and its answer
// handed back to it.
void run_bridge(const EnginePtr& engine, int rounds, Samples* samples) {
  for (int i = 0; i < rounds; ++i) {
    Json command{{"enabled", true}, {"kind", "bump"}};
    std::atomic<bool> answered{false};
    Json reply;
    const auto start = Clock::now();
    request_engine_then(engine, std::move(command), [&](Json answer) {
      reply = std::move(answer);
      answered.store(true, std::memory_order_release);
      answered.notify_one();
    });
    answered.wait(false, std::memory_order_acquire);
    if (samples) samples->push_back(micros_since(start));
    if (reply["ok"] != true) {
      std::fprintf(stderr, "request failed: %s\n", dump_compact(reply).c_str());
      std::exit(2);
    }
  }
}

bool wait_for(const std::function<bool()>& condition) {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void print_row(const char* name, const Summary& summary) {
  std::printf("  %-28s median %7.1f   p99 %8.1f\n", name, summary.median, summary.p99);
}

}  // namespace

int main() {
  std::string folder = (std::filesystem::temp_directory_path() / "engine-bench-XXXXXX").string();
  if (!::mkdtemp(folder.data())) return 1;
  const std::filesystem::path profile(folder);
  std::filesystem::create_directories(profile / "content");
  ::setenv("TUMBLORA_GODOT", TUMBLORA_BENCH_ENGINE, 1);

  auto engine = create_engine(AppHandle(std::make_shared<NullDesktop>()), profile);
  asio::co_spawn(Runtime::shared().io(), start_engine(engine), asio::use_future).get();
  if (!wait_for([&] { return current_snapshot(*engine)["status"] == "ready"; })) {
    std::fprintf(stderr, "the stand-in engine did not become ready\n");
    return 1;
  }

  // The bridge's lines: a "bump" request and the stand-in's reply to it.
  const int last_id = kWarmUp + kBlocks * kBlockRounds;
  const size_t request_size = bump_line(last_id).size();
  const size_t reply_size =
      dump_compact(Json{{"event", "reply"}, {"ok", true}, {"requestId", std::to_string(last_id)}})
          .size() +
      1;
  PlainPingPong plain(request_size, reply_size);
  DirectEngine direct;

  plain.run(kWarmUp, nullptr);
  direct.run(kWarmUp, nullptr);
  run_bridge(engine, kWarmUp, nullptr);
  Samples plain_samples, direct_samples, bridge_samples;
  for (int block = 0; block < kBlocks; ++block) {
    plain.run(kBlockRounds, &plain_samples);
    direct.run(kBlockRounds, &direct_samples);
    run_bridge(engine, kBlockRounds, &bridge_samples);
  }

  kill_engine(*engine);
  wait_for([&] {
    std::lock_guard guard(engine->lock);
    return !engine->running;
  });
  std::filesystem::remove_all(profile);

  const auto plain_summary = summarize(plain_samples);
  const auto direct_summary = summarize(direct_samples);
  const auto bridge_summary = summarize(bridge_samples);
  std::printf("round trip, %d requests each (%zu-byte request, %zu-byte reply), microseconds\n",
              kBlocks * kBlockRounds, request_size, reply_size);
  print_row("plain loopback ping-pong", plain_summary);
  print_row("stand-in engine, direct (anchor)", direct_summary);
  print_row("through the engine bridge", bridge_summary);
  std::printf("  ratio bridge / engine direct median %7.2f   p99 %8.2f\n",
              bridge_summary.median / direct_summary.median,
              bridge_summary.p99 / direct_summary.p99);
  const double added = bridge_summary.median - direct_summary.median;
  const bool met = added < kAddedTarget;
  std::printf("  the bridge adds %.1f us over the ping-pong at the median (information)\n",
              bridge_summary.median - plain_summary.median);
  std::printf(
      "verdict: the bridge adds %.1f us over the engine spoken to directly (target: under "
      "%.0f us): %s\n",
      added, kAddedTarget, met ? "met" : "MISSED");
  return met ? 0 : 1;
}
