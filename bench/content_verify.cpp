// Verifies a 32 MiB model file the way the library checks a file on disk (size, SHA-256 and GLB
// structure) and times `sha256sum` on the same file in the same run. Prints both throughputs and
// their ratio; the target is a ratio of at least 0.90. Also shows the check of the same bytes
// already in memory, as a finished download is checked.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/content_verification.hpp"
#include "support/crypto.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kModelBytes = 33'554'432;
constexpr int kRounds = 9;

void put_u32_le(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A GLB of exactly kModelBytes: a small JSON chunk and a BIN chunk filling the rest.
std::string make_model() {
  std::string json =
      R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":0}],"meshes":[{"primitives":[]}],)"
      R"("nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}]})";
  while (json.size() % 4 != 0) json.push_back(' ');
  const size_t binary = kModelBytes - 12 - 8 - json.size() - 8;
  std::string out = "glTF";
  put_u32_le(out, 2);
  put_u32_le(out, static_cast<uint32_t>(kModelBytes));
  put_u32_le(out, static_cast<uint32_t>(json.size()));
  out += "JSON" + json;
  put_u32_le(out, static_cast<uint32_t>(binary));
  out.append("BIN\0", 4);
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < binary; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    out.push_back(static_cast<char>(state));
  }
  return out;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void fail(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::exit(1);
}

double verify_file_once(const std::filesystem::path& file, const tumblora::Json& descriptor) {
  const auto start = Clock::now();
  if (!tumblora::file_passes_verification(descriptor, file)) fail("the model file did not verify");
  return seconds_since(start);
}

double verify_bytes_once(const std::string& bytes, const tumblora::Json& descriptor) {
  const auto start = Clock::now();
  if (tumblora::validate_content_bytes(descriptor, bytes)) fail("the model bytes did not verify");
  return seconds_since(start);
}

double sha256sum_once(const std::filesystem::path& file) {
  const std::string path = file.string();
  char program[] = "sha256sum";
  char* argv[] = {program, const_cast<char*>(path.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "sha256sum", &actions, nullptr, argv, environ) != 0) {
    fail("sha256sum could not be started");
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double elapsed = seconds_since(start);
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("sha256sum failed");
  return elapsed;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  char pattern[] = "/tmp/tumblora-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::filesystem::path folder(pattern);
  const std::string model = make_model();
  const auto file = folder / "model.glb";
  std::ofstream(file, std::ios::binary) << model;
  const tumblora::Json descriptor = {{"bytes", model.size()},
                                     {"path", "files/" + tumblora::sha256_hex(model) + ".glb"},
                                     {"sha256", tumblora::sha256_hex(model)}};

  verify_file_once(file, descriptor);  // warms the page cache and the code paths
  verify_bytes_once(model, descriptor);
  sha256sum_once(file);
  std::vector<double> ours, in_memory, baseline;
  for (int round = 0; round < kRounds; ++round) {
    ours.push_back(verify_file_once(file, descriptor));
    baseline.push_back(sha256sum_once(file));
    in_memory.push_back(verify_bytes_once(model, descriptor));
  }
  std::filesystem::remove_all(folder);

  const double mib = static_cast<double>(kModelBytes) / (1024.0 * 1024.0);
  const double ours_rate = mib / median(ours);
  const double baseline_rate = mib / median(baseline);
  std::printf("32 MiB model, median of %d rounds\n", kRounds);
  std::printf("  file_passes_verification:        %8.1f MiB/s (%.1f ms)\n", ours_rate,
              median(ours) * 1000);
  std::printf("  sha256sum (same file):           %8.1f MiB/s (%.1f ms)\n", baseline_rate,
              median(baseline) * 1000);
  std::printf("  validate_content_bytes (memory): %8.1f MiB/s (%.1f ms)\n", mib / median(in_memory),
              median(in_memory) * 1000);
  std::printf("  ratio: %.2f (target >= 0.90)\n", ours_rate / baseline_rate);
  return 0;
}
