// Verifies a 32 MiB model file the way the library checks a file on disk (size, SHA-256 and GLB
// structure) and, interleaved in the same run, reads the same file in this process through
// OpenSSL's SHA-256 and nothing else (the anchor: the least a check of the file has to do). Prints
// both throughputs and their ratio, and the same pair for bytes already in memory (as a finished
// download is checked) for information. Exits with 1 when the file check's ratio is under 0.90.
#include <fcntl.h>
#include <openssl/evp.h>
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

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kModelBytes = 33'554'432;
constexpr int kRounds = 9;
constexpr double kTarget = 0.90;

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

// OpenSSL's SHA-256 over the bytes, in this process.
void openssl_digest(EVP_MD_CTX* context, const char* data, size_t size) {
  EVP_DigestUpdate(context, data, size);
}

// The anchor for the file: read it in 1 MiB pieces and hash them, nothing more.
double openssl_file_once(const std::filesystem::path& file) {
  const auto start = Clock::now();
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("the model file could not be opened");
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
  std::vector<char> buffer(1 << 20);
  ssize_t got = 0;
  while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) {
    openssl_digest(context, buffer.data(), static_cast<size_t>(got));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest, &length);
  EVP_MD_CTX_free(context);
  ::close(fd);
  if (got < 0 || length != 32) fail("the model file could not be read");
  return seconds_since(start);
}

// The anchor for bytes in memory: one OpenSSL digest of them.
double openssl_bytes_once(const std::string& bytes) {
  const auto start = Clock::now();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    fail("OpenSSL could not hash the bytes");
  }
  return seconds_since(start);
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
  openssl_file_once(file);
  openssl_bytes_once(model);
  std::vector<double> ours, anchor, in_memory, anchor_in_memory;
  for (int round = 0; round < kRounds; ++round) {
    ours.push_back(verify_file_once(file, descriptor));
    anchor.push_back(openssl_file_once(file));
    in_memory.push_back(verify_bytes_once(model, descriptor));
    anchor_in_memory.push_back(openssl_bytes_once(model));
  }
  std::filesystem::remove_all(folder);

  const double mib = static_cast<double>(kModelBytes) / (1024.0 * 1024.0);
  const auto rate = [&](const std::vector<double>& seconds) { return mib / median(seconds); };
  const double ratio = rate(ours) / rate(anchor);
  std::printf("32 MiB model, median of %d interleaved rounds\n", kRounds);
  std::printf("  file_passes_verification (file):   %8.1f MiB/s (%.1f ms)\n", rate(ours),
              median(ours) * 1000);
  std::printf("  OpenSSL SHA-256, same file (anchor): %6.1f MiB/s (%.1f ms)\n", rate(anchor),
              median(anchor) * 1000);
  std::printf("  validate_content_bytes (memory):   %8.1f MiB/s (%.1f ms)\n", rate(in_memory),
              median(in_memory) * 1000);
  std::printf("  OpenSSL SHA-256, same bytes:       %8.1f MiB/s (%.1f ms)  (memory ratio %.2f)\n",
              rate(anchor_in_memory), median(anchor_in_memory) * 1000,
              rate(in_memory) / rate(anchor_in_memory));
  const bool met = ratio >= kTarget;
  std::printf("verdict: file check over the anchor %.2f (target >= %.2f): %s\n", ratio, kTarget,
              met ? "met" : "MISSED");
  return met ? 0 : 1;
}
