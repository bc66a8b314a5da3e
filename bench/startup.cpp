// Start-up times of the program against a bare WebKitGTK window built like its main window
// (memory_baseline_view), each started the same way, interleaved, under the same display, and
// watched from outside through the display's pixels (run it under Xvfb: `xvfb-run -a -s "-screen 0
// 1920x1080x24" build/bench/startup`):
//   - program start to engine ready: from the spawn of the program (the stand-in engine keeping an
//     empty desk under TUMBLORA_TEST, a fresh profile but for its cache folder, which each side
//     keeps from one start to the next as a user's is) to the first line the program sends the
//     engine, which it sends once it has taken the engine's hello and set-up has succeeded (the
//     tray built, the main window shown). Target: a median under 200 ms. Beside it, its floor: the
//     bare window below (same libraries, same web context and view) from its spawn to its window
//     first shown, the point the program's set-up must reach before the engine may be driven
//     (the program's own main window first shown is printed too);
//   - program start to the live snapshot on screen: from the same spawn to the first moment the
//     main window's header, read from the display, shows the ready engine's snapshot (its volume
//     controls enabled) as it does once the page has settled;
//   - the anchor: the bare window showing the same built page with a stub of the bridge (the
//     program's own bridge script, answering the page's first calls at once with a recorded ready
//     snapshot whose engine state and command replies are those the stand-in sent the program in
//     its settling start, so both pages settle on the same content), from its spawn to the moment
//     its header shows that snapshot as settled. Target: the program's median within 1.05 times the
//     anchor's;
//   - for information, the bare window showing a trivial page (a line of text, no script).
// Each side's settled picture is taken first, in a start of its own left until the watched rows
// have not changed for a while; the timed starts poll the window's pixels (MIT-SHM) until the
// watched rows match it.
// Prints the medians and ranges of 10 starts each and the verdict; exits with 1 on a miss. With
// TUMBLORA_BENCH_PICTURES set to a folder, the settled pictures are written there (PPM). With
// --engine-ready as the first argument, only the engine-ready row and its floor are measured.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bare_view_stub.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kStarts = 10;
constexpr auto kLimit = std::chrono::seconds(30);
constexpr auto kSettledFor = std::chrono::seconds(3);
constexpr double kReadyTarget = 200;      // ms, median
constexpr double kOnScreenTarget = 1.05;  // the program's median over the anchor's
// The rows of the window whose pixels show the live snapshot: the header, whose volume controls
// are enabled only under a snapshot of the ready engine. The rest of the page goes on changing
// after that (toy pictures and previews arriving, transitions), on either side.
constexpr int kWatchedRows = 48;
// The share of the watched pixels that may differ visibly from the settled picture, and by how
// much a colour channel may differ without counting.
constexpr double kPixelTolerance = 0.0005;
constexpr int kChannelTolerance = 48;
// The main window is 1360 x 900; anything this large is it.
constexpr int kMinimumSide = 600;

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "startup: %s\n", message.c_str());
  std::exit(2);
}

// The environment of this process with the given entries replacing or adding theirs.
std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text(*entry);
    const std::string name = text.substr(0, text.find('='));
    if (name.starts_with("TUMBLORA_") || name.starts_with("XDG_") || name == "HOME") continue;
    entries.push_back(text);
  }
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<char*> argv, envp;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) fail("could not start " + args[0] + ": " + std::strerror(error));
  return pid;
}

void stop(pid_t pid) {
  kill(pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  int status = 0;
  while (Clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}

bool ended(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Area&) const = default;
};

// The display's pixels, read as a client of it, through shared memory.
class DisplayPixels {
 public:
  DisplayPixels() : display_(XOpenDisplay(nullptr)) {
    if (!display_) fail("cannot open the display");
    // A window may go away between two requests about it: that is no reason to stop.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    if (!XShmQueryExtension(display_)) fail("the display has no MIT-SHM");
    root_ = DefaultRootWindow(display_);
  }
  ~DisplayPixels() {
    release();
    XCloseDisplay(display_);
  }
  DisplayPixels(const DisplayPixels&) = delete;
  DisplayPixels& operator=(const DisplayPixels&) = delete;

  // The viewable top-level window at least kMinimumSide on each side, if any.
  std::optional<Area> large_window() {
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, root_, &root_return, &parent, &children, &count)) return {};
    std::optional<Area> found;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display_, children[i], &attributes)) continue;
      if (attributes.map_state == IsViewable && attributes.width >= kMinimumSide &&
          attributes.height >= kMinimumSide) {
        found = Area{attributes.x, attributes.y, attributes.width, attributes.height};
      }
    }
    if (children) XFree(children);
    return found;
  }

  // The pixels of the area as the display shows them now.
  const std::vector<uint32_t>& grab(const Area& area) {
    if (!(area == area_)) allocate(area);
    if (!XShmGetImage(display_, root_, image_, area.x, area.y, AllPlanes)) {
      pixels_.clear();
      return pixels_;
    }
    const auto* data = reinterpret_cast<const uint32_t*>(image_->data);
    pixels_.assign(data, data + static_cast<size_t>(area.width) * area.height);
    return pixels_;
  }

 private:
  void allocate(const Area& area) {
    release();
    const int screen = DefaultScreen(display_);
    image_ = XShmCreateImage(display_, DefaultVisual(display_, screen), 24, ZPixmap, nullptr,
                             &segment_, area.width, area.height);
    if (!image_ || image_->bits_per_pixel != 32) fail("the display is not 24-bit");
    segment_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * area.height,
                            IPC_CREAT | 0600);
    segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    segment_.readOnly = False;
    XShmAttach(display_, &segment_);
    XSync(display_, False);
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    area_ = area;
  }
  void release() {
    if (!image_) return;
    XShmDetach(display_, &segment_);
    XDestroyImage(image_);
    shmdt(segment_.shmaddr);
    image_ = nullptr;
    area_ = {};
  }

  Display* display_;
  Window root_ = 0;
  XShmSegmentInfo segment_{};
  XImage* image_ = nullptr;
  Area area_;
  std::vector<uint32_t> pixels_;
};

// Whether the pixels hold more than a plain fill: a page's text and drawings, not only the
// window's background before the web view has drawn.
bool has_content(const std::vector<uint32_t>& pixels) {
  std::vector<uint32_t> colours;
  for (size_t i = 0; i < pixels.size() && colours.size() < 16; i += 7) {
    const uint32_t colour = pixels[i] & 0xFFFFFF;
    if (std::find(colours.begin(), colours.end(), colour) == colours.end()) {
      colours.push_back(colour);
    }
  }
  return colours.size() >= 16;
}

// The share of pixels that differ visibly: a channel more than kChannelTolerance apart. Software
// drawing of gradients and scaled images varies by a few levels from one start to the next, and
// the header's icons were seen drawn a little brighter in some starts than in others.
double differing_share(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                       size_t count) {
  if (a.size() != b.size() || a.size() < count || count == 0) return 1.0;
  const auto apart = [](uint32_t x, uint32_t y, int shift) {
    return std::abs(static_cast<int>((x >> shift) & 0xFF) - static_cast<int>((y >> shift) & 0xFF)) >
           kChannelTolerance;
  };
  size_t differing = 0;
  for (size_t i = 0; i < count; ++i) {
    if (a[i] == b[i]) continue;
    differing += apart(a[i], b[i], 0) || apart(a[i], b[i], 8) || apart(a[i], b[i], 16);
  }
  return static_cast<double>(differing) / static_cast<double>(count);
}

// What a side's window shows once its page has settled.
struct Settled {
  Area area;
  std::vector<uint32_t> pixels;
};

// One way of starting a side: its command and environment, made fresh for each start.
struct Side {
  std::string name;
  std::function<std::pair<std::vector<std::string>, std::vector<std::string>>()> prepare;
  fs::path engine_commands;  // the program only: the stand-in's record of commands
};

// Writes the picture as a binary PPM file.
void write_picture(const Settled& settled, const fs::path& file) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << settled.area.width << ' ' << settled.area.height << "\n255\n";
  for (const uint32_t pixel : settled.pixels) {
    const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8),
                         static_cast<char>(pixel)};
    out.write(rgb, 3);
  }
}

// Starts the side and waits until the watched rows of its window have shown the same pixels, with
// its page drawn in them, for kSettledFor.
Settled settle(DisplayPixels& screen, const Side& side) {
  const auto [args, env] = side.prepare();
  const auto start = Clock::now();
  const pid_t pid = spawn(args, env);
  Settled settled;
  auto steady_since = Clock::now();
  while (Clock::now() - start < kLimit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (ended(pid)) fail(side.name + " ended during start-up");
    const auto area = screen.large_window();
    if (!area) continue;
    const auto& pixels = screen.grab(*area);
    const auto watched = pixels.begin() + static_cast<std::ptrdiff_t>(area->width) * kWatchedRows;
    if (!has_content({pixels.begin(), watched})) continue;
    if (!(settled.area == *area) || settled.pixels.size() != pixels.size() ||
        !std::equal(pixels.begin(), watched, settled.pixels.begin())) {
      settled = {*area, pixels};
      steady_since = Clock::now();
    } else if (Clock::now() - steady_since >= kSettledFor) {
      stop(pid);
      return settled;
    }
  }
  stop(pid);
  fail(side.name + " never settled");
}

struct Start {
  double on_screen = -1;
  double engine_ready = -1;
  double window_shown = -1;  // the large window first viewable
};

// One timed start: milliseconds to the settled picture on screen (and to the engine's first
// command, for the program).
Start timed_start(DisplayPixels& screen, const Side& side, const Settled& settled) {
  const auto [args, env] = side.prepare();
  const auto start = Clock::now();
  const pid_t pid = spawn(args, env);
  Start times;
  double closest = 1.0;  // the smallest share of pixels that differed from the settled picture
  Settled last;          // the picture that came closest
  const bool wants_ready = !side.engine_commands.empty();
  while (Clock::now() - start < kLimit) {
    if (wants_ready && times.engine_ready < 0) {
      struct stat info {};
      if (::stat(side.engine_commands.c_str(), &info) == 0 && info.st_size > 0) {
        times.engine_ready = ms_since(start);
      }
    }
    if (times.on_screen < 0) {
      const auto area = screen.large_window();
      if (area && times.window_shown < 0) times.window_shown = ms_since(start);
      if (area && *area == settled.area) {
        const auto& pixels = screen.grab(*area);
        const double share = differing_share(pixels, settled.pixels,
                                             static_cast<size_t>(area->width) * kWatchedRows);
        if (share < closest) last = {*area, pixels};
        closest = std::min(closest, share);
        if (share <= kPixelTolerance) times.on_screen = ms_since(start);
      }
    }
    if (times.on_screen >= 0 && (!wants_ready || times.engine_ready >= 0)) break;
    if (ended(pid)) fail(side.name + " ended during start-up");
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  stop(pid);
  if (times.on_screen < 0) {
    if (const char* folder = std::getenv("TUMBLORA_BENCH_PICTURES")) {
      write_picture(last, fs::path(folder) / "closest.ppm");
    }
    fail(side.name + " never showed its settled picture again (at best " +
         std::to_string(closest * 100) + " % of the pixels differed)");
  }
  if (wants_ready && times.engine_ready < 0) fail("the engine never became ready");
  return times;
}

// One start timed to its large window first viewable and, for the program, to the engine's first
// command, without looking at the pixels.
Start timed_ready(DisplayPixels& screen, const Side& side) {
  const auto [args, env] = side.prepare();
  const auto start = Clock::now();
  const pid_t pid = spawn(args, env);
  Start times;
  const bool wants_ready = !side.engine_commands.empty();
  while (Clock::now() - start < kLimit) {
    struct stat info {};
    if (wants_ready && times.engine_ready < 0 && ::stat(side.engine_commands.c_str(), &info) == 0 &&
        info.st_size > 0) {
      times.engine_ready = ms_since(start);
    }
    if (times.window_shown < 0 && screen.large_window()) times.window_shown = ms_since(start);
    if (times.window_shown >= 0 && (!wants_ready || times.engine_ready >= 0)) break;
    if (ended(pid)) fail(side.name + " ended during start-up");
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  stop(pid);
  if (times.window_shown < 0 || (wants_ready && times.engine_ready < 0)) {
    fail(side.name + " never became ready");
  }
  return times;
}

// A page of one line of text and nothing else, white on the view's black.
fs::path write_trivial_page(const fs::path& folder) {
  fs::create_directories(folder);
  std::ofstream(folder / "index.html")
      << "<!doctype html><html><head><meta charset=\"utf-8\"><title>Tumblora</title></head>"
         "<body style=\"color:#fff\"><p>Tumblora</p></body></html>\n";
  return folder;
}

// A fresh, empty folder.
fs::path fresh(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

struct Spread {
  double median, low, high;
};

Spread spread_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

// The engine-ready row, the program's window first shown and their floor.
void print_ready_rows(const Spread& ready, const Spread& shown, const Spread& floor) {
  std::printf("  program start -> engine ready:                    %7.1f ms  (%.1f - %.1f)\n",
              ready.median, ready.low, ready.high);
  std::printf("  program start -> main window shown:               %7.1f ms  (%.1f - %.1f)\n",
              shown.median, shown.low, shown.high);
  std::printf("  bare window, built page: window shown (floor):    %7.1f ms  (%.1f - %.1f)\n",
              floor.median, floor.low, floor.high);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) fail("needs a display: run it under xvfb-run");
  // --engine-ready: only the engine-ready row and its floor, the bare window first shown.
  const bool ready_only = argc > 1 && std::string(argv[1]) == "--engine-ready";
  if (ready_only) --argc, ++argv;
  const fs::path bench_dir = fs::canonical("/proc/self/exe").parent_path();
  const fs::path build = argc > 1 ? fs::path(argv[1]) : bench_dir.parent_path();
  const fs::path program = build / "tumblora";
  const fs::path view = build / "bench" / "memory_baseline_view";
  const fs::path engine = TUMBLORA_BENCH_ENGINE;
  for (const auto& needed : {program, view, engine}) {
    if (!fs::exists(needed)) fail(needed.string() + " is missing: build it first");
  }
  char pattern[] = "/tmp/tumblora-startup-XXXXXX";
  if (!mkdtemp(pattern)) fail("no temporary folder");
  const fs::path work(pattern);
  const fs::path trivial_page = write_trivial_page(work / "trivial-page");
  const auto stub = tumblora::bench::write_bare_view_stub(work / "stub");

  // Each side's cache folder, kept from one of its starts to the next, as a user's is. Its
  // graphics driver's compiled shaders live there (Mesa's shader cache): the first start of a
  // side compiles them for seconds, the later ones read them back. Without XDG_CACHE_HOME set, a
  // bare window would use the cache in the account's home folder, warm from any earlier run,
  // while the program's fresh profile started cold every time.
  const auto kept_cache = [&](const std::string& side) {
    fs::path folder = work / "caches" / side;
    fs::create_directories(folder);
    return folder;
  };
  const Side ours{"the program",
                  [&] {
                    const fs::path profile = fresh(work / "program");
                    for (const char* folder : {"data", "config", "runtime"}) {
                      fs::create_directories(profile / folder);
                    }
                    fs::permissions(profile / "runtime", fs::perms::owner_all);
                    return std::pair{
                        std::vector<std::string>{program.string()},
                        environment_with({
                            "HOME=" + profile.string(),
                            "XDG_DATA_HOME=" + (profile / "data").string(),
                            "XDG_CONFIG_HOME=" + (profile / "config").string(),
                            "XDG_CACHE_HOME=" + kept_cache("program").string(),
                            "XDG_RUNTIME_DIR=" + (profile / "runtime").string(),
                            "TUMBLORA_GODOT=" + engine.string(),
                            "TUMBLORA_STANDIN_COMMANDS=" + (work / "commands").string(),
                            "TUMBLORA_STANDIN_SENT=" + (work / "sent").string(),
                            // An empty desk and no first-run welcome, as the stub's snapshot.
                            "TUMBLORA_TEST=1",
                        })};
                  },
                  work / "commands"};
  const auto bare = [&](std::string name, std::vector<std::string> page_args) {
    return Side{
        name, [&, name, page_args] {
          const fs::path home = fresh(work / "view");
          std::vector<std::string> args{view.string(), "--data", (home / "webview").string()};
          args.insert(args.end(), page_args.begin(), page_args.end());
          return std::pair{args, environment_with({"HOME=" + home.string(),
                                                   "XDG_CACHE_HOME=" + kept_cache(name).string()})};
        }};
  };
  auto built_page_args = stub.arguments();
  const Side anchor = bare("the bare window with the built page", built_page_args);
  const Side trivial = bare("the bare window with a trivial page", {trivial_page.string()});
  // Resetting the stand-in's record before each start of the program.
  const auto program_side = Side{ours.name,
                                 [&] {
                                   fs::remove(work / "commands");
                                   fs::remove(work / "sent");
                                   return ours.prepare();
                                 },
                                 ours.engine_commands};

  DisplayPixels screen;
  if (ready_only) {
    // One start of each first, as the full run's settling starts, so that both find the
    // display's services (the session bus, the accessibility bus) already running.
    timed_ready(screen, program_side);
    timed_ready(screen, anchor);
    std::vector<double> ready, ours_shown, anchor_shown;
    for (int i = 0; i < kStarts; ++i) {
      const Start program_start = timed_ready(screen, program_side);
      ready.push_back(program_start.engine_ready);
      ours_shown.push_back(program_start.window_shown);
      anchor_shown.push_back(timed_ready(screen, anchor).window_shown);
    }
    fs::remove_all(work);
    const Spread r = spread_of(ready), s = spread_of(ours_shown), w = spread_of(anchor_shown);
    std::printf("start-up, %d starts each, interleaved (medians, range)\n", kStarts);
    print_ready_rows(r, s, w);
    const bool met = r.median < kReadyTarget;
    std::printf("verdict: engine ready median < %.0f ms: %s\n", kReadyTarget,
                met ? "met" : "MISSED");
    return met ? 0 : 1;
  }
  const std::vector<const Side*> sides{&program_side, &anchor, &trivial};
  std::vector<Settled> settled;
  settled.push_back(settle(screen, program_side));
  // From here on the bare page is answered as the program's engine answered its page, so both
  // pages settle on the same content.
  tumblora::bench::write_answers(stub, tumblora::bench::answers_with_engine_lines(work / "sent"));
  for (const Side* side : {&anchor, &trivial}) settled.push_back(settle(screen, *side));
  // TUMBLORA_BENCH_PICTURES names a folder to keep the settled pictures in, to look at.
  if (const char* folder = std::getenv("TUMBLORA_BENCH_PICTURES")) {
    for (size_t i = 0; i < sides.size(); ++i) {
      write_picture(settled[i], fs::path(folder) / ("settled-" + std::to_string(i) + ".ppm"));
    }
  }
  std::vector<double> ready, ours_shown, ours_on_screen, anchor_on_screen, anchor_shown,
      trivial_on_screen;
  for (int i = 0; i < kStarts; ++i) {
    // Alternating starts, so a change in the machine's load reaches every series alike.
    const Start program_start = timed_start(screen, program_side, settled[0]);
    ready.push_back(program_start.engine_ready);
    ours_shown.push_back(program_start.window_shown);
    ours_on_screen.push_back(program_start.on_screen);
    const Start anchor_start = timed_start(screen, anchor, settled[1]);
    anchor_on_screen.push_back(anchor_start.on_screen);
    anchor_shown.push_back(anchor_start.window_shown);
    trivial_on_screen.push_back(timed_start(screen, trivial, settled[2]).on_screen);
  }
  fs::remove_all(work);

  const Spread r = spread_of(ready), s = spread_of(ours_shown), o = spread_of(ours_on_screen),
               a = spread_of(anchor_on_screen), w = spread_of(anchor_shown),
               t = spread_of(trivial_on_screen);
  std::printf("start-up, %d starts each, interleaved, seen on the display (medians, range)\n",
              kStarts);
  print_ready_rows(r, s, w);
  std::printf("  program start -> live snapshot on screen:         %7.1f ms  (%.1f - %.1f)\n",
              o.median, o.low, o.high);
  std::printf("  bare window, built page + stub bridge (anchor):   %7.1f ms  (%.1f - %.1f)\n",
              a.median, a.low, a.high);
  std::printf("  bare window, trivial page (information):          %7.1f ms  (%.1f - %.1f)\n",
              t.median, t.low, t.high);
  const double ratio = o.median / a.median;
  std::printf("  live snapshot on screen over the anchor: %.3f; over the trivial page: %.3f\n",
              ratio, o.median / t.median);
  const bool ready_met = r.median < kReadyTarget;
  const bool screen_met = ratio <= kOnScreenTarget;
  std::printf("verdict: engine ready median < %.0f ms: %s; on screen over the anchor <= %.2f: %s\n",
              kReadyTarget, ready_met ? "met" : "MISSED", kOnScreenTarget,
              screen_met ? "met" : "MISSED");
  return ready_met && screen_met ? 0 : 1;
}
