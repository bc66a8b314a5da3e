/*
 * Writes test records by appending lines to files named by the caller. The start record gathers
 * descriptors, arguments, environment, token facts and process ids into one JSON object, while
 * commands and sent lines are stored as raw text. All of them go through one append helper, which
 * opens and closes the file for each line and gives up silently when it can't be opened.
 */
#include "record.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "support/json.hpp"

extern char** environ;

namespace tumblora::standin {

namespace {

std::string sha256_hex(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : digest) {
    // The high four bits come first, so byte 0xA7 becomes "a7" and the digest becomes 64
    // characters.
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  return hex;
}

std::string link_target(const std::string& path) {
  std::error_code error;
  auto target = std::filesystem::read_symlink(path, error);
  // A link that can't be read gives an empty string rather than an exception.
  return error ? std::string() : target.string();
}

// Descriptors open at start-up, other than the one used to list them.
Json open_descriptors() {
  Json fds = Json::array();
  DIR* folder = ::opendir("/proc/self/fd");
  if (!folder) return fds;
  // The listing itself holds a descriptor, which would otherwise appear in its own result.
  const int own = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    // Skips "." and "..", which atoi would turn into a false descriptor 0.
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != own) fds.push_back(fd);
  }
  ::closedir(folder);
  // readdir promises no order; sorting lets records be compared directly.
  std::sort(fds.begin(), fds.end());
  return fds;
}

void append_line(const std::string& path, const std::string& line) {
  // O_APPEND puts each write at the current end of the file, so earlier records are kept across
  // starts.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] auto written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace

void record_start(const std::string& path, int argc, char** argv) {
  // Listed first, before this function opens anything of its own.
  Json fds = open_descriptors();
  Json arguments = Json::array();
  for (int i = 0; i < argc; ++i) arguments.push_back(argv[i]);
  Json environment = Json::object();
  for (char** entry = environ; *entry; ++entry) {
    std::string_view text(*entry);
    // Splits at the first equals sign only, so "A=b=c" gives the name "A" and the value "b=c".
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string name(text.substr(0, equals));
    const std::string_view value = text.substr(equals + 1);
    environment[name] = name == "TUMBLORA_CONTROL_TOKEN" ? "(withheld)" : std::string(value);
  }
  // Stays null when the variable is unset; a variable set to nothing still gives an object, with
  // lowerHex64 false.
  Json token;
  if (const char* value = std::getenv("TUMBLORA_CONTROL_TOKEN")) {
    const std::string_view text(value);
    const bool lower_hex =
        text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
    token = Json{{"lowerHex64", lower_hex}, {"sha256", sha256_hex(text)}};
  }
  Json record{{"arguments", std::move(arguments)},
              {"controlToken", std::move(token)},
              {"environment", std::move(environment)},
              {"fds", std::move(fds)},
              {"pid", static_cast<int64_t>(::getpid())},
              {"processGroup", static_cast<int64_t>(::getpgrp())},
              {"stdin", link_target("/proc/self/fd/0")},
              {"stdout", link_target("/proc/self/fd/1")},
              {"stderr", link_target("/proc/self/fd/2")}};
  append_line(path, dump_compact(record) + "\n");
}

void record_command(const std::string& path, const std::string& line) {
  // Adds back the line feed that the connection's read_line removed.
  append_line(path, line + "\n");
}

void record_sent(const std::string& path, const std::string& line) {
  append_line(path, line);
}

}  // namespace tumblora::standin
