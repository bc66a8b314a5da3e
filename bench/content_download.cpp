// Downloads and verifies a 32 MiB model from an HTTPS server on 127.0.0.1 the way a toy download
// does (streamed body, size and digest checks, GLB structure, file flushed to the disk and placed
// under its digest name) and, interleaved in the same run, measures:
//  - curl's own transfer time (`-w %{time_total}`, which leaves out the start of curl's process)
//    of the same file to /dev/null: the anchor;
//  - the same bytes written from memory to a file in the same folder and flushed (write, fsync):
//    the disk's own floor, the least any download that must reach the disk can take;
//  - `curl -o <file>` in the same folder, its time_total plus the fsync of the file it wrote: the
//    same transfer made durable, the disk-bound anchor;
//  - `curl -o <file>` alone (not flushed), for information.
// Prints the medians and our throughput over each. The target is 0.90 of the anchor; where the
// disk's floor is itself under 0.90 of the anchor, the disk rather than the download is the limit,
// and the target becomes 0.90 of the disk-bound anchor. Exits with 1 on a miss.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "content/content.hpp"
#include "content/content_fetch.hpp"
#include "content/toy_download.hpp"
#include "support/crypto.hpp"
#include "support/http_client.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr size_t kModelBytes = 33'554'432;
constexpr int kRounds = 9;
constexpr double kTarget = 0.90;

void fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(1);
}

void put_u32_le(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A GLB of exactly kModelBytes: a small JSON chunk and a BIN chunk of noise filling the rest.
std::string make_model() {
  std::string json = R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":0}]})";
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

int run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the command and gives what it wrote on standard output; fails when it does not succeed.
std::string output_of(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) fail("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (error != 0) fail(args[0] + " could not be started");
  std::string output;
  char buffer[256];
  ssize_t got = 0;
  while ((got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, got);
  ::close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(args[0] + " failed");
  return output;
}

// A PEM public key for the library's configuration; nothing in this run is signed.
std::string public_pem() {
  unsigned char pk[32], sk[64];
  crypto_sign_keypair(pk, sk);
  std::string der("\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00", 12);
  der.append(reinterpret_cast<const char*>(pk), 32);
  std::string b64(sodium_base64_encoded_len(der.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(der.data()),
                    der.size(), sodium_base64_VARIANT_ORIGINAL);
  b64.resize(std::strlen(b64.c_str()));
  return "-----BEGIN PUBLIC KEY-----\n" + b64 + "\n-----END PUBLIC KEY-----\n";
}

// A minimal HTTPS file server: answers every request on a connection with the one file, until
// stopped. Enough for a client that sends one GET per connection.
class FileServer {
 public:
  FileServer(const fs::path& cert, const fs::path& key, const std::string& body) : body_(body) {
    context_ = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_file(context_, cert.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context_, key.c_str(), SSL_FILETYPE_PEM) != 1) {
      fail("the server could not load its certificate");
    }
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      fail("the server could not listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~FileServer() {
    stopping_ = true;
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
    SSL_CTX_free(context_);
  }
  int port() const { return port_; }

 private:
  void serve() {
    while (!stopping_) {
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      SSL* ssl = SSL_new(context_);
      SSL_set_fd(ssl, connection);
      if (SSL_accept(ssl) == 1) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
          const int got = SSL_read(ssl, buffer, sizeof buffer);
          if (got <= 0) break;
          request.append(buffer, static_cast<size_t>(got));
        }
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
            "\r\nConnection: close\r\n\r\n";
        SSL_write(ssl, head.data(), static_cast<int>(head.size()));
        for (size_t offset = 0; offset < body_.size();) {
          const int part = static_cast<int>(std::min<size_t>(body_.size() - offset, 1 << 16));
          const int sent = SSL_write(ssl, body_.data() + offset, part);
          if (sent <= 0) break;
          offset += static_cast<size_t>(sent);
        }
        SSL_shutdown(ssl);
      }
      SSL_free(ssl);
      close(connection);
    }
  }

  const std::string& body_;
  SSL_CTX* context_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds to write `bytes` to a new file at `path` in 1 MiB writes and flush it to the disk.
double write_and_flush(const fs::path& path, const std::string& bytes) {
  const auto start = Clock::now();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail("the disk-bound anchor could not create its file");
  for (size_t offset = 0; offset < bytes.size();) {
    const size_t part = std::min<size_t>(bytes.size() - offset, 1 << 20);
    const ssize_t n = ::write(fd, bytes.data() + offset, part);
    if (n <= 0) fail("the disk-bound anchor could not write");
    offset += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) fail("the disk-bound anchor could not flush");
  ::close(fd);
  return seconds_since(start);
}

// Seconds to flush a file already written to the disk.
double flush_file(const fs::path& path) {
  const auto start = Clock::now();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) fail("the file curl wrote could not be flushed");
  ::close(fd);
  return seconds_since(start);
}

}  // namespace

int main() {
  using tumblora::Json;
  if (sodium_init() < 0) fail("libsodium did not start");
  tumblora::http_global_init();
  const fs::path work =
      fs::temp_directory_path() / ("content_download_bench." + std::to_string(getpid()));
  fs::create_directories(work);
  const fs::path cert = work / "cert.pem", key = work / "key.pem";
  if (run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
           "-nodes", "-keyout", key.string(), "-out", cert.string(), "-days", "1", "-subj",
           "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}) != 0) {
    fail("openssl could not make the test certificate");
  }

  const std::string model = make_model();
  const std::string digest = tumblora::sha256_hex(model);
  const Json file{
      {"bytes", model.size()}, {"path", "files/" + digest + ".glb"}, {"sha256", digest}};

  auto server = std::make_unique<FileServer>(cert, key, model);
  const std::string base = "https://127.0.0.1:" + std::to_string(server->port());

  const Json manifest{{"behavior", "spinner"}, {"family", "spinners"}, {"files", {{"model", file}}},
                      {"id", "bench"},         {"name", "Bench"},      {"version", 1}};
  const Json config{{"baseUrl", base}, {"publicKey", public_pem()}};
  const tumblora::ContentFetcher fetcher(cert);

  std::vector<double> ours, flushed, curl_null, curl_file, curl_durable, transfer;
  const std::string url = base + "/" + file["path"].get<std::string>();
  // curl's own time from the start of the transfer to its end, in seconds.
  const auto curl = [&](const std::string& output) {
    const std::string seconds = output_of({"curl", "-sS", "--fail", "--cacert", cert.string(), "-o",
                                           output, "-w", "%{time_total}", url});
    return std::strtod(seconds.c_str(), nullptr);
  };
  for (int round = 0; round < kRounds; ++round) {
    const fs::path folder = work / ("content" + std::to_string(round));
    fs::create_directories(folder);
    auto content = tumblora::create_content(folder, config, "1.0.0", [](const Json&) {});
    if (!content->configured) fail("the library did not take the configuration");
    content->state.catalog = Json{{"release", 1}, {"schemaVersion", 2}, {"toys", {manifest}}};
    content->state.envelope = Json::object();
    auto start = Clock::now();
    const auto result = tumblora::download_toy(*content, fetcher, "bench");
    ours.push_back(seconds_since(start));
    if (!result) fail("download failed: " + result.error);

    flushed.push_back(write_and_flush(folder / "flushed.glb", model));

    // The bare transfer through the same client, body dropped: what the checks add on top.
    {
      tumblora::HttpRequest request;
      request.url = url;
      tumblora::HttpHandlers handlers;
      handlers.on_chunk = [](std::string_view) { return true; };
      start = Clock::now();
      if (!fetcher.client().perform(request, handlers).ok()) fail("bare transfer failed");
      transfer.push_back(seconds_since(start));
    }

    curl_null.push_back(curl("/dev/null"));
    const fs::path copy = folder / "curl.glb";
    curl_file.push_back(curl(copy.string()));
    curl_durable.push_back(curl_file.back() + flush_file(copy));
    fs::remove_all(folder);
  }
  server.reset();
  fs::remove_all(work);

  const double mib = static_cast<double>(kModelBytes) / (1024.0 * 1024.0);
  const auto rate = [&](std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    return mib / seconds[seconds.size() / 2];
  };
  const double ours_rate = rate(ours), anchor = rate(curl_null), writing = rate(curl_file);
  const double floor = rate(flushed), durable = rate(curl_durable);
  const double ratio = ours_rate / anchor, disk_ratio = ours_rate / durable;
  std::printf("32 MiB model over loopback HTTPS, medians of %d interleaved rounds\n", kRounds);
  std::printf("  download+verify (ours):                     %7.1f MiB/s\n", ours_rate);
  std::printf("  bare transfer (our client):                 %7.1f MiB/s\n", rate(transfer));
  std::printf("  curl -o /dev/null, its time_total (anchor): %7.1f MiB/s  (ours over it: %.2f)\n",
              anchor, ratio);
  std::printf("  same bytes written and flushed (disk floor): %6.1f MiB/s  (ours over it: %.2f)\n",
              floor, ours_rate / floor);
  std::printf(
      "  curl -o file + its fsync (disk-bound):      %7.1f MiB/s  (ours over it: %.2f)\n",
      durable, disk_ratio);
  std::printf("  curl -o file, its time_total (not flushed): %7.1f MiB/s  (ours over it: %.2f)\n",
              writing, ours_rate / writing);
  const bool disk_bound = floor / anchor < kTarget;
  const bool met = ratio >= kTarget || (disk_bound && disk_ratio >= kTarget);
  if (ratio >= kTarget || !disk_bound) {
    std::printf("verdict: ours over the anchor %.2f (target >= %.2f): %s\n", ratio, kTarget,
                met ? "met" : "MISSED");
  } else {
    std::printf(
        "verdict: the disk is the limit (its floor %.2f of the anchor); ours over the "
        "disk-bound anchor %.2f (target >= %.2f): %s\n",
        floor / anchor, disk_ratio, kTarget, met ? "met" : "MISSED");
  }
  return met ? 0 : 1;
}
