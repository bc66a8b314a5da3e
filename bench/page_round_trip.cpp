// Round trip of one page call as the page pays for it, and what `engine_command` adds over a page
// call answered at once, beside the least those extra steps can cost, measured in the same run. A
// small bench page (bench/page_round_trip/) runs in the program's own GTK + WebKitGTK host, started
// the way the program starts (its page bridge and command dispatcher, its set-up records, the
// stand-in engine launched over loopback TCP by the program's engine launch). The page awaits
// `engine_command` calls with a "bump" command one at a time, and as many calls of a no-op command
// that only this program registers, which answers at once with an object of the same shape as the
// engine's reply, timing each call with performance.now() (see round-trip.js for how it reads below
// WebKit's 1 ms clock step). Timed so, each call starts after the page has spun on its clock for up
// to 2 ms, with the program idle meanwhile, as it is when someone clicks. It also times blocks of
// the same calls made back to back as a whole, for their means. The anchor (wake_chain.hpp) is the
// three wakes the engine command needs beyond the no-op (the engine process, the connection's
// thread, the main thread), between two processes, paced like the page's calls. It is made where
// the engine command makes them: by a third page command, on the main thread inside the page's
// call, which is then answered like the no-op; what it adds over the no-op is the anchor. Made
// from a quiet thread of its own instead, the same chain costs less than half as much, as it does
// not meet the processor the way WebKit's work leaves it; that figure is printed beside it.
//
// The verdict comes from rounds in which the page makes one call of each series in turn (no-op,
// anchor, engine command), so that whatever the machine does meanwhile touches the three alike:
// on this machine the cost of every wake changes from one second to the next by as much as the
// whole difference being measured. What one adds over the no-op is the median over blocks of
// rounds of the difference of their medians. The same figures from series timed in blocks of
// their own, one series after the other, are printed beside for information, with the series'
// medians and 99th percentiles and where the time goes (CPU time and runs of each thread per
// call). Exits with 1 when what the engine command adds is more than twice what the anchor adds.
// Needs a display: `xvfb-run -a build/bench/page_round_trip`.
#include <brotli/encode.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/engine.hpp"
#include "engine/engine_lane.hpp"
#include "engine/engine_launch.hpp"
#include "foundation/profile.hpp"
#include "foundation/records.hpp"
#include "lib/dispatcher.hpp"
#include "lib/main_window.hpp"
#include "lib/page_commands.hpp"
#include "lib/quit.hpp"
#include "lib/setup_app.hpp"
#include "lib/startup.hpp"
#include "platform/gtk_host.hpp"
#include "support/main_thread.hpp"
#include "thread_meter.hpp"
#include "wake_chain.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tumblora;
using Clock = std::chrono::steady_clock;
using Samples = std::vector<double>;

constexpr int kWarmUp = 500;
constexpr int kBlocks = 10;
constexpr int kBlockRounds = 500;
constexpr auto kWaitLimit = std::chrono::seconds(60);
constexpr const char* kNoOpCommand = "bench_no_op";
constexpr const char* kChainCommand = "bench_chain";
constexpr const char* kEngineArgs = "{command: {enabled: true, kind: 'bump'}}";
constexpr double kAddedTarget = 2.0;  // the engine command's median added over the anchor's

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "page_round_trip: %s\n", message.c_str());
  // Straight out: the event loop and the runtime's threads may still be running.
  std::_Exit(1);
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) fail("cannot read " + path.string());
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<uint8_t> brotli(const std::string& data) {
  std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             data.size(), reinterpret_cast<const uint8_t*>(data.data()), &size,
                             out.data())) {
    fail("brotli compression failed");
  }
  out.resize(size);
  return out;
}

// The bench page's files, compressed as the program's own page files are.
PageFileTable bench_page_files() {
  static std::deque<std::vector<uint8_t>> storage;
  const fs::path folder = TUMBLORA_BENCH_PAGE;
  storage.push_back(brotli(read_file(folder / "index.html")));
  const auto& index = storage.back();
  storage.push_back(brotli(read_file(folder / "round-trip.js")));
  const auto& script = storage.back();
  return {{"/index.html", index}, {"/assets/round-trip.js", script}};
}

// The chain that the chain command runs; set before the page calls it.
std::atomic<bench::WakeChain*> page_chain{nullptr};

// Answers as the engine's reply to "bump" is answered.
Json answer_like_the_engine() {
  return Json{{"error", nullptr}, {"ok", true}, {"toyId", nullptr}};
}

// Commands of this program beside the application's own table: the no-op, and the anchor's three
// wakes made right in a page call, on the main thread, before it is answered like the no-op.
const CommandDispatcher& bench_commands() {
  static const CommandDispatcher dispatcher({
      main_command(kNoOpCommand, answer_like_the_engine),
      main_command(kChainCommand,
                   [] {
                     if (!page_chain.load()->exchange()) fail("the wake chain broke");
                     return answer_like_the_engine();
                   }),
  });
  return dispatcher;
}

double median_of(Samples samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

struct Summary {
  double median = 0;
  double p99 = 0;
  double block_mean = 0;  // the median of the blocks' mean call times; 0 when not measured
};

struct Series {
  Samples calls;          // each call's time
  Samples block_medians;  // the median call time of each block of calls timed one at a time
  Samples block_means;    // the mean call time of each block timed as a whole

  Summary summary() const {
    Samples sorted = calls;
    std::sort(sorted.begin(), sorted.end());
    return {sorted[sorted.size() / 2], sorted[sorted.size() * 99 / 100],
            block_means.empty() ? 0.0 : median_of(block_means)};
  }
};

// Where engine_command's time goes in the program, timed around its answer: from the page's call
// reaching the dispatcher to the answer, and from the answer to the main thread, which hands it to
// the page. The no-op's answer is timed the same way (and not kept), so both pay for the timing.
class NativeSplit {
 public:
  Responder timed(Responder respond, bool kept) {
    const auto called = Clock::now();
    return [this, called, kept, respond = std::move(respond)](CommandAnswer answer) {
      const auto answered = Clock::now();
      // The answer goes on in the same main-thread task that times its arrival there, so the
      // timing adds no hop of its own (on the main thread both run at once).
      run_on_main([this, called, answered, kept, respond, answer = std::move(answer)]() mutable {
        record(called, answered, Clock::now(), kept);
        respond(std::move(answer));
      });
    };
  }

  void start_recording() { recording_ = true; }

  std::pair<double, double> medians() {
    std::lock_guard guard(lock_);
    if (to_answer_.empty()) return {0, 0};
    return {median_of(to_answer_), median_of(to_main_)};
  }

 private:
  void record(Clock::time_point called, Clock::time_point answered, Clock::time_point on_main,
              bool kept) {
    if (!recording_ || !kept) return;
    std::lock_guard guard(lock_);
    to_answer_.push_back(std::chrono::duration<double, std::micro>(answered - called).count());
    to_main_.push_back(std::chrono::duration<double, std::micro>(on_main - answered).count());
  }

  std::atomic<bool> recording_{false};
  std::mutex lock_;
  Samples to_answer_, to_main_;
};

pid_t this_thread_id() {
  return static_cast<pid_t>(::syscall(SYS_gettid));
}

// The stand-in engine among this process's children; 0 when there is none.
pid_t engine_process() {
  std::error_code ignored;
  const fs::path engine = fs::canonical(TUMBLORA_BENCH_ENGINE, ignored);
  for (const auto& task : fs::directory_iterator("/proc/self/task", ignored)) {
    std::ifstream children(task.path() / "children");
    pid_t child = 0;
    while (children >> child) {
      const fs::path program = fs::read_symlink("/proc/" + std::to_string(child) + "/exe", ignored);
      if (!ignored && program == engine) return child;
    }
  }
  return 0;
}

// What the program's threads and the engine used over one series' timed calls.
struct SeriesUse {
  bench::ThreadUse main, lane, engine;
  double calls = 0;
};

// Drives the measurement from a thread of its own while the program's event loop runs.
class Measurement {
 public:
  Measurement(std::shared_ptr<platform::DesktopHost> host, AppHandle app, NativeSplit& split,
              pid_t main_thread)
      : host_(std::move(host)), app_(std::move(app)), split_(split), main_thread_(main_thread) {}

  void run(size_t request_size, size_t reply_size) {
    const auto engine = require_record<Engine>(app_);
    wait_until("the stand-in engine became ready",
               [&] { return current_snapshot(*engine)["status"] == "ready"; });
    wait_until("the bench page loaded", [&] {
      const auto ready =
          page_function("return document.body !== null && document.body.dataset.ready === 'yes';");
      return ready && *ready == true;
    });

    std::promise<pid_t> lane_thread;
    boost::asio::post(engine_lane(), [&] { lane_thread.set_value(this_thread_id()); });
    lane_thread_ = lane_thread.get_future().get();
    engine_process_ = engine_process();
    if (engine_process_ == 0) fail("the stand-in engine's process was not found");

    bench::WakeChain chain(request_size, reply_size);
    page_chain = &chain;
    chain.run(kWarmUp, nullptr);
    page_calls(kNoOpCommand, "{}", kWarmUp, nullptr);
    page_calls(kChainCommand, "{}", kWarmUp, nullptr);
    page_calls("engine_command", kEngineArgs, kWarmUp, nullptr);
    split_.start_recording();
    for (int block = 0; block < kBlocks; ++block) {
      chain_run(chain, kBlockRounds);
      page_calls(kNoOpCommand, "{}", kBlockRounds, &no_op_, &no_op_use_);
      page_calls(kChainCommand, "{}", kBlockRounds, &chain_in_page_, &chain_in_page_use_);
      page_calls("engine_command", kEngineArgs, kBlockRounds, &engine_, &engine_use_);
      page_block(kNoOpCommand, "{}", kBlockRounds, no_op_);
      page_block("engine_command", kEngineArgs, kBlockRounds, engine_);
      page_interleaved(kBlockRounds);
    }
    page_chain = nullptr;
    request_quit(app_);  // stops the engine in order and ends the event loop
  }

  // The series timed call by call in turn: the no-op, the anchor, the engine command.
  const Series& interleaved_no_op() const { return interleaved_[0]; }
  const Series& interleaved_chain() const { return interleaved_[1]; }
  const Series& interleaved_engine() const { return interleaved_[2]; }
  const Series& chain() const { return chain_; }
  const Series& no_op() const { return no_op_; }
  const Series& chain_in_page() const { return chain_in_page_; }
  const SeriesUse& chain_in_page_use() const { return chain_in_page_use_; }
  const Series& engine() const { return engine_; }
  const SeriesUse& chain_use() const { return chain_use_; }
  const SeriesUse& no_op_use() const { return no_op_use_; }
  const SeriesUse& engine_use() const { return engine_use_; }
  // The step of the page's clock, in microseconds.
  double clock_step() const { return clock_step_; }

 private:
  void wait_until(const char* what, const std::function<bool()>& condition) {
    const auto deadline = Clock::now() + kWaitLimit;
    while (!condition()) {
      if (Clock::now() > deadline) fail(std::string("timed out waiting until ") + what);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Runs an async function body in the main window's page; nothing when it failed.
  std::optional<Json> page_function(const std::string& body) {
    auto done = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    auto result = done->get_future();
    platform::run_page_function(*host_, "main", body, [done](bool ok, std::string text) {
      done->set_value({ok, std::move(text)});
    });
    if (result.wait_for(kWaitLimit) != std::future_status::ready) fail("the page did not answer");
    auto [ok, text] = result.get();
    if (!ok) return std::nullopt;
    return Json::parse(text);
  }

  // The result of `window.<function>(command, args, count)` in the page; a refused call fails.
  Json page_run(const std::string& function, const std::string& command, const std::string& args,
                int count) {
    const auto result = page_function("return await window." + function + "('" + command + "', " +
                                      args + ", " + std::to_string(count) + ");");
    if (!result) fail("the page's calls of " + command + " failed");
    const Json& refused = member_or_null(*result, "refused");
    if (!refused.is_null()) fail(command + " was refused: " + dump_compact(refused));
    return *result;
  }

  // The chain's calling thread stands for the main thread, its reader for the engine lane.
  void chain_run(bench::WakeChain& chain, int count) {
    const pid_t self = ::getpid();
    const pid_t caller = this_thread_id();
    const auto main_before = bench::thread_use(self, caller);
    const auto lane_before = bench::thread_use(self, chain.reader_thread());
    const auto engine_before = bench::thread_use(chain.child(), chain.child());
    chain.run(count, &chain_.calls);
    chain_use_.main += bench::thread_use(self, caller) - main_before;
    chain_use_.lane += bench::thread_use(self, chain.reader_thread()) - lane_before;
    chain_use_.engine += bench::thread_use(chain.child(), chain.child()) - engine_before;
    chain_use_.calls += count;
  }

  void page_calls(const std::string& command, const std::string& args, int count, Series* series,
                  SeriesUse* use = nullptr) {
    const pid_t self = ::getpid();
    // The chain command's reader and answering process stand for the lane and the engine.
    const bench::WakeChain* chain = command == kChainCommand ? page_chain.load() : nullptr;
    const pid_t lane = chain ? chain->reader_thread() : lane_thread_;
    const pid_t engine = chain ? chain->child() : engine_process_;
    const auto main_before = bench::thread_use(self, main_thread_);
    const auto lane_before = bench::thread_use(self, lane);
    const auto engine_before = bench::thread_use(engine, engine);
    const Json result = page_run("roundTrips", command, args, count);
    if (use) {
      use->main += bench::thread_use(self, main_thread_) - main_before;
      use->lane += bench::thread_use(self, lane) - lane_before;
      use->engine += bench::thread_use(engine, engine) - engine_before;
      use->calls += count;
    }
    clock_step_ = result["stepMicros"].get<double>();
    if (!series) return;
    Samples block;
    for (const Json& value : result["micros"]) block.push_back(value.get<double>());
    series->calls.insert(series->calls.end(), block.begin(), block.end());
    series->block_medians.push_back(median_of(std::move(block)));
  }

  void page_interleaved(int count) {
    const std::string calls = std::string("[['") + kNoOpCommand + "', {}], ['" + kChainCommand +
                              "', {}], ['engine_command', " + kEngineArgs + "]]";
    const auto result = page_function("return await window.interleavedRoundTrips(" + calls + ", " +
                                      std::to_string(count) + ");");
    if (!result) fail("the page's interleaved calls failed");
    const Json& refused = member_or_null(*result, "refused");
    if (!refused.is_null()) fail("an interleaved call was refused: " + dump_compact(refused));
    const Json& micros = (*result)["micros"];
    for (size_t series = 0; series < interleaved_.size(); ++series) {
      Samples block;
      for (const Json& value : micros[series]) block.push_back(value.get<double>());
      interleaved_[series].calls.insert(interleaved_[series].calls.end(), block.begin(),
                                        block.end());
      interleaved_[series].block_medians.push_back(median_of(std::move(block)));
    }
  }

  void page_block(const std::string& command, const std::string& args, int count, Series& series) {
    series.block_means.push_back(
        page_run("meanRoundTrip", command, args, count)["mean"].get<double>());
  }

  std::shared_ptr<platform::DesktopHost> host_;
  AppHandle app_;
  NativeSplit& split_;
  pid_t main_thread_;
  pid_t lane_thread_ = 0;
  pid_t engine_process_ = 0;
  Series chain_, no_op_, chain_in_page_, engine_;
  std::array<Series, 3> interleaved_;
  SeriesUse chain_use_, no_op_use_, chain_in_page_use_, engine_use_;
  double clock_step_ = 0;
};

// What `series` adds over `base`: the median over the blocks of the difference of the two blocks'
// medians measured side by side, so that a change in the machine's load between blocks touches
// both sides of each difference alike.
double added_over(const Series& series, const Series& base) {
  Samples differences;
  for (size_t i = 0; i < series.block_medians.size() && i < base.block_medians.size(); ++i) {
    differences.push_back(series.block_medians[i] - base.block_medians[i]);
  }
  return differences.empty() ? 0.0 : median_of(std::move(differences));
}

void print_row(const char* name, const Summary& summary) {
  std::printf("  %-32s median %7.1f   p99 %8.1f", name, summary.median, summary.p99);
  if (summary.block_mean > 0) std::printf("   block mean %7.1f", summary.block_mean);
  std::printf("\n");
}

void print_use(const char* name, const SeriesUse& use) {
  const double calls = use.calls > 0 ? use.calls : 1;
  std::printf(
      "  %-31s main thread %6.1f us %4.2f runs   engine lane %6.1f us %4.2f runs   engine "
      "%6.1f us %4.2f runs\n",
      name, use.main.cpu_micros / calls, use.main.runs / calls, use.lane.cpu_micros / calls,
      use.lane.runs / calls, use.engine.cpu_micros / calls, use.engine.runs / calls);
}

}  // namespace

int main() {
  if (!std::getenv("DISPLAY")) fail("needs a display: run it under xvfb-run");
  char pattern[] = "/tmp/tumblora-page-round-trip-XXXXXX";
  if (!::mkdtemp(pattern)) fail("no temporary folder");
  const fs::path work(pattern);
  for (const char* folder : {"data", "config", "cache"}) fs::create_directories(work / folder);
  ::setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (work / "cache").c_str(), 1);
  ::setenv("TUMBLORA_GODOT", TUMBLORA_BENCH_ENGINE, 1);
  ::setenv("TUMBLORA_TEST", "1", 1);  // the stand-in keeps nothing; no first-run welcome

  // The lines the bridge exchanges with the engine for the last "bump": the request and its reply.
  const std::string last_id = std::to_string(kWarmUp + 3 * kBlocks * kBlockRounds);
  const size_t request_size =
      dump_compact(Json{{"enabled", true}, {"kind", "bump"}, {"requestId", last_id}}).size() + 1;
  const size_t reply_size =
      dump_compact(Json{{"event", "reply"}, {"ok", true}, {"requestId", last_id}}).size() + 1;

  // The program's start-up (src/lib/gtk_run.cpp) without the tray, the shortcut, the updater and
  // the catalogue refresh, none of which a page call touches.
  std::weak_ptr<platform::DesktopHost> built_host;
  NativeSplit split;
  std::unique_ptr<Measurement> measurement;
  std::thread driver;
  StartupParts parts;
  parts.page_files = bench_page_files();
  parts.build_context = [](PageFileTable files) { return build_context(std::move(files)); };
  parts.build_app = [&](const std::shared_ptr<const Context>& context) {
    platform::HostSettings settings;
    settings.context = context;
    settings.website_data_folder = [] { return profile_dir() / "webview"; };
    settings.open_links_with_system = true;
    auto host = platform::make_gtk_host(std::move(settings));
    built_host = host;
    return host;
  };
  parts.prepare = [](const AppHandle& app) { prepare_setup(app, SetupHooks{}, false); };
  parts.setup = [&](const AppHandle& app) {
    auto host = built_host.lock();
    host->set_invoke_handler(
        [app, &split](std::string_view name, const Json& args, Responder respond) {
          const bool engine_call = name == "engine_command";
          respond = split.timed(std::move(respond), engine_call);
          if (!engine_call && bench_commands().dispatch(app, name, args, respond)) return true;
          return handle_invoke(app, name, args, std::move(respond));
        });
    show_main_window(app);
    Runtime::shared().spawn(start_engine(require_record<Engine>(app)));
    measurement = std::make_unique<Measurement>(std::move(host), app, split, this_thread_id());
    driver = std::thread([&] { measurement->run(request_size, reply_size); });
  };
  const int code = start_application(std::move(parts));
  if (driver.joinable()) driver.join();
  fs::remove_all(work);
  if (code != 0) fail("the event loop ended with code " + std::to_string(code));

  const Summary chain = measurement->chain().summary();
  const Summary no_op = measurement->no_op().summary();
  const Summary engine = measurement->engine().summary();
  const Summary chain_in_page = measurement->chain_in_page().summary();
  std::printf(
      "page call round trip, %d calls each, awaited one at a time, microseconds (page clock step "
      "%.0f us; block mean: the median over %d blocks of %d calls back to back, timed as a "
      "whole)\n",
      kBlocks * kBlockRounds, measurement->clock_step(), kBlocks, kBlockRounds);
  std::printf(" each series in blocks of its own:\n");
  print_row("three-wake chain, own thread", chain);
  print_row("no-op page command", no_op);
  print_row("three-wake chain in a page call", chain_in_page);
  print_row("engine_command (\"bump\")", engine);
  // Added over the no-op: the median of the blocks' differences (see added_over), beside the
  // difference of the medians of all calls and of the blocks' means.
  const double block_added = added_over(measurement->engine(), measurement->no_op());
  const double block_anchor = added_over(measurement->chain_in_page(), measurement->no_op());
  std::printf(
      "  the chain in a page call adds %.1f us over the no-op (all calls' medians %.1f us; on its "
      "own thread the chain takes %.1f us)\n",
      block_anchor, chain_in_page.median - no_op.median, chain.median);
  std::printf(
      "  engine_command adds %.1f us over the no-op (all calls' medians %.1f us, blocks' means "
      "%.1f us): %.2f times the chain's\n",
      block_added, engine.median - no_op.median, engine.block_mean - no_op.block_mean,
      block_added / block_anchor);
  std::printf(" the three series call by call in turn, %d rounds:\n", kBlocks * kBlockRounds);
  print_row("no-op page command", measurement->interleaved_no_op().summary());
  print_row("three-wake chain in a page call", measurement->interleaved_chain().summary());
  print_row("engine_command (\"bump\")", measurement->interleaved_engine().summary());
  const double anchor =
      added_over(measurement->interleaved_chain(), measurement->interleaved_no_op());
  const double added =
      added_over(measurement->interleaved_engine(), measurement->interleaved_no_op());
  std::printf("  the chain in a page call (anchor) adds %.1f us over the no-op\n", anchor);
  std::printf("  engine_command adds %.1f us over the no-op\n", added);
  const auto [to_answer, to_main] = split.medians();
  std::printf(
      "  engine_command in the program (medians): call to answer %.1f us, answer to the main "
      "thread %.1f us\n",
      to_answer, to_main);
  std::printf(
      "  used per timed call in the blocks of each series (CPU time, times put on a "
      "processor):\n");
  print_use("three-wake chain, own thread", measurement->chain_use());
  print_use("no-op page command", measurement->no_op_use());
  print_use("three-wake chain in a page call", measurement->chain_in_page_use());
  print_use("engine_command (\"bump\")", measurement->engine_use());
  const double ratio = added / anchor;
  const bool met = ratio <= kAddedTarget;
  std::printf("verdict: added over the anchor %.2f (target <= %.1f): %s\n", ratio, kAddedTarget,
              met ? "met" : "MISSED");
  return met ? 0 : 1;
}
