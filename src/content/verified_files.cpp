#include "content/verified_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <string_view>

#include "content/content_verification.hpp"
#include "support/file_descriptor.hpp"
#include "support/json_store.hpp"

namespace tumblora {

namespace {

// Rises whenever what the full check accepts changes, so passes of older rules are not trusted.
constexpr int kChecksVersion = 1;

// The record's first line: a record of another layout or of other checks is not read.
const std::string& record_header() {
  static const std::string header =
      "verified files, layout 2, checks " + std::to_string(kChecksVersion) + "\n";
  return header;
}

// The record's earlier name and layout (JSON), deleted once this record is written.
constexpr std::string_view kEarlierRecordName = "verified-files.json";

// Reads the record's fields, each followed by one space, from the front of a line.
class FieldReader {
 public:
  explicit FieldReader(std::string_view line) : rest_(line) {}

  template <typename Number>
  bool number(Number& value) {
    const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
    if (error != std::errc() || end == rest_.data()) return false;
    rest_.remove_prefix(static_cast<size_t>(end - rest_.data()));
    return space();
  }

  bool word(std::string& value) {
    const size_t end = rest_.find(' ');
    if (end == 0 || end == std::string_view::npos) return false;
    value.assign(rest_.substr(0, end));
    rest_.remove_prefix(end);
    return space();
  }

  std::string_view rest() const { return rest_; }

 private:
  bool space() {
    if (!rest_.starts_with(' ')) return false;
    rest_.remove_prefix(1);
    return true;
  }

  std::string_view rest_;
};

bool lowercase_hex_digest(std::string_view text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

template <typename Number>
void append_number(std::string& text, Number value) {
  char digits[24];
  const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value);
  text.append(digits, end);
  text += ' ';
}

// A file changed this recently may change again within the same tick of the file system's clock
// (a few milliseconds) and keep its change time; such a pass is not remembered, so the file is
// checked again next time.
constexpr int64_t kSettledNs = 100'000'000;

int64_t nanoseconds(const timespec& time) {
  return int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

// Writes the text through a sibling and a rename, so a reader sees the old record or the new one.
std::optional<std::string> write_replacing(const std::filesystem::path& target,
                                           const std::string& text) {
  const auto temporary = temporary_path_for(target);
  FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (fd.get() < 0) return std::strerror(errno);
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd.get(), text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string error = std::strerror(n < 0 ? errno : ENOSPC);
      ::unlink(temporary.c_str());
      return error;
    }
    written += static_cast<size_t>(n);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const std::string error = std::strerror(errno);
    ::unlink(temporary.c_str());
    return error;
  }
  return std::nullopt;
}

}  // namespace

VerifiedFiles::VerifiedFiles(std::filesystem::path record) : record_(std::move(record)) {}

std::optional<VerifiedFiles::Pass> VerifiedFiles::describe(const Json& descriptor,
                                                           const std::filesystem::path& path) {
  const Json& sha256 = member_or_null(descriptor, "sha256");
  const Json& bytes = member_or_null(descriptor, "bytes");
  const Json& name = member_or_null(descriptor, "path");
  if (!sha256.is_string() || !is_unsigned_integer(bytes) || !name.is_string()) return std::nullopt;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  Pass pass;
  pass.sha256 = sha256.get<std::string>();
  pass.bytes = bytes.get<uint64_t>();
  pass.model = name.get_ref<const std::string&>().ends_with(".glb");
  pass.device = info.st_dev;
  pass.inode = info.st_ino;
  pass.size = static_cast<uint64_t>(info.st_size);
  pass.modified_ns = nanoseconds(info.st_mtim);
  pass.changed_ns = nanoseconds(info.st_ctim);
  return pass;
}

// One line a pass: digest, declared size, "m" for a model or "i" for an image, device, inode,
// size, modification and change times, then the file's name to the end of the line.
void VerifiedFiles::read_record() {
  if (std::exchange(read_, true)) return;
  const auto record = read_file_bytes(record_);
  if (!record || !record->starts_with(record_header())) return;
  std::string_view rest = std::string_view(*record).substr(record_header().size());
  for (size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
    FieldReader line(rest.substr(0, end));
    rest.remove_prefix(end + 1);
    Pass pass;
    std::string kind;
    if (!line.word(pass.sha256) || !lowercase_hex_digest(pass.sha256) || !line.number(pass.bytes) ||
        !line.word(kind) || (kind != "m" && kind != "i") || !line.number(pass.device) ||
        !line.number(pass.inode) || !line.number(pass.size) || !line.number(pass.modified_ns) ||
        !line.number(pass.changed_ns) || line.rest().empty()) {
      continue;
    }
    pass.model = kind == "m";
    saved_[std::string(line.rest())] = std::move(pass);
  }
}

bool VerifiedFiles::remembered(const Json& descriptor, const std::filesystem::path& path) {
  const auto pass = describe(descriptor, path);
  if (!pass) return false;
  const std::string name = path.filename().string();
  std::lock_guard guard(lock_);
  read_record();
  const auto saved = saved_.find(name);
  if (saved == saved_.end() || saved->second != *pass) return false;
  used_[name] = *pass;
  return true;
}

bool VerifiedFiles::passes(const Json& descriptor, const std::filesystem::path& path) {
  if (remembered(descriptor, path)) return true;
  // The identity is taken before the bytes are read and again after: a pass is remembered only
  // for a file that stayed the same throughout and had not changed for a while before.
  const int64_t started = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
  const auto before = describe(descriptor, path);
  if (!file_passes_verification(descriptor, path)) return false;
  const auto after = describe(descriptor, path);
  if (!before || before != after || before->changed_ns > started - kSettledNs) return true;
  const std::string name = path.filename().string();
  std::lock_guard guard(lock_);
  used_[name] = *before;
  changed_ = true;
  return true;
}

std::optional<std::string> VerifiedFiles::save_if_changed() {
  std::string text;
  {
    std::lock_guard guard(lock_);
    read_record();
    if (!changed_ && used_.size() == saved_.size()) return std::nullopt;
    text = record_header();
    for (const auto& [name, pass] : used_) {
      // A name that would end its line early is left out: that file is checked in full again.
      if (name.find('\n') != std::string::npos) continue;
      text += pass.sha256;
      text += ' ';
      append_number(text, pass.bytes);
      text += pass.model ? "m " : "i ";
      append_number(text, pass.device);
      append_number(text, pass.inode);
      append_number(text, pass.size);
      append_number(text, pass.modified_ns);
      append_number(text, pass.changed_ns);
      text += name;
      text += '\n';
    }
    saved_ = used_;
    changed_ = false;
  }
  if (auto error = write_replacing(record_, text)) return error;
  std::error_code ignored;
  std::filesystem::remove(record_.parent_path() / kEarlierRecordName, ignored);
  return std::nullopt;
}

}  // namespace tumblora
