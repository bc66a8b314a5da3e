// Runs a harness without libFuzzer, for the regular builds' test suite: every file of the given
// corpus folders once, then random mutations of them until the time given with --seconds is up.
// A harness that crashes ends the run (the sanitizers of the build report it); the input that was
// running is written to the file given with --crash-file first.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// The harness entry point is called in this process through run(), which publishes the current
// input in a global so that a crash handler can still reach it. main loads the corpus, installs
// the crash hooks, replays each loaded input unchanged and then feeds mutated() copies until the
// deadline. The hooks must be in place before the first run, or a crash there would leave no input
// behind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Weak, so a harness or build without these two symbols still links; their addresses are then null
// and main tests them before calling.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)());

namespace {

// Non-null only while the harness is running, so a crash elsewhere writes no file. It borrows the
// string, which must outlive the call.
const std::string* g_running = nullptr;
const char* g_crash_file = nullptr;

// Async-signal-safe: only open, write and close.
void save_running_input() {
  if (!g_running || !g_crash_file) return;
  const int fd = ::open(g_crash_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, g_running->data(), g_running->size());
  (void)ignored;
  ::close(fd);
}

// Restoring the default action before raising again lets the process die by the original signal,
// which the parent can see.
void on_crash_signal(int signal_number) {
  save_running_input();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void run(const std::string& input) {
  g_running = &input;
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  g_running = nullptr;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes that matter to the formats under test.
constexpr const char* kTokens[] = {"\"",    "{",    "}",    "[",        "]",    ",",    ":",
                                   "\n",    "\r\n", "\\",   "\\u0000",  "null", "true", "-1",
                                   "1e999", "\x1e", "\xff", "\xc0\xaf", "..",   "/"};

// Applies one to four random edits to its own copy, leaving the corpus unchanged. The corpus must
// not be empty, since the splice case indexes it.
std::string mutated(std::string input, const std::vector<std::string>& corpus,
                    std::mt19937_64& random) {
  // A bound of 0 gives 0 instead of dividing by zero.
  const auto pick = [&](size_t bound) { return bound == 0 ? 0 : random() % bound; };
  const int steps = 1 + static_cast<int>(pick(4));
  for (int step = 0; step < steps; ++step) {
    switch (pick(7)) {
      case 0:
        if (!input.empty()) input[pick(input.size())] ^= static_cast<char>(1u << pick(8));
        break;
      case 1:
        if (!input.empty()) input[pick(input.size())] = static_cast<char>(random());
        break;
      case 2:
        input.insert(pick(input.size() + 1), 1, static_cast<char>(random()));
        break;
      case 3:
        if (!input.empty()) {
          const size_t at = pick(input.size());
          // Stays within the end: with 20 bytes and at = 15, min(16, 5) allows 1 to 5 bytes to go.
          input.erase(at, 1 + pick(std::min<size_t>(16, input.size() - at)));
        }
        break;
      case 4:
        input.insert(pick(input.size() + 1), kTokens[pick(std::size(kTokens))]);
        break;
      case 5:
        if (!input.empty()) {
          const size_t at = pick(input.size());
          input.insert(pick(input.size() + 1), input.substr(at, 1 + pick(32)));
        }
        break;
      default: {
        const std::string& other = corpus[pick(corpus.size())];
        // Joins a prefix of this input to a suffix of another; either may be empty, so the result
        // can be too.
        input = input.substr(0, pick(input.size() + 1)) + other.substr(pick(other.size() + 1));
      }
    }
  }
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 0;
  std::vector<std::string> corpus;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // As the last argument, the option has no value and falls through to the path tests.
    if (argument == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (argument == "--crash-file" && i + 1 < argc) {
      g_crash_file = argv[++i];
    } else if (std::filesystem::is_directory(argument)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(argument)) {
        if (entry.is_regular_file()) corpus.push_back(read_file(entry.path()));
      }
    } else if (std::filesystem::is_regular_file(argument)) {
      corpus.push_back(read_file(argument));
    }
  }
  if (corpus.empty()) {
    std::fprintf(stderr, "replay: no corpus files found\n");
    return 2;
  }
  for (int signal_number : {SIGSEGV, SIGABRT, SIGILL, SIGFPE, SIGBUS, SIGTRAP}) {
    ::signal(signal_number, on_crash_signal);
  }
  // A sanitizer may end the process without raising any signal handled above.
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(save_running_input);
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

  for (const auto& input : corpus) run(input);
  size_t runs = corpus.size();
  // The fixed seed repeats the same mutations for the same corpus order; the clock decides how
  // many are run.
  std::mt19937_64 random(20261217);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    // The clock is read once per 64 runs: 10 corpus files and two batches report 138 runs. With
    // zero seconds no batch starts.
    for (int i = 0; i < 64; ++i, ++runs) {
      run(mutated(corpus[random() % corpus.size()], corpus, random));
    }
  }
  std::printf("replay: %zu corpus files, %zu runs\n", corpus.size(), runs);
  return 0;
}
