#include "content/verified_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "content/content_verification.hpp"
#include "support/file_descriptor.hpp"
#include "support/json_store.hpp"

namespace tumblora {

namespace {

// Rises whenever what the full check accepts changes, so passes of older rules are not trusted.
constexpr int kChecksVersion = 1;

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

void VerifiedFiles::read_record() {
  if (std::exchange(read_, true)) return;
  const auto record = read_json_file(record_);
  if (!record || member_or_null(*record, "checks") != kChecksVersion) return;
  const Json& files = member_or_null(*record, "files");
  if (!files.is_object()) return;
  for (auto it = files.begin(); it != files.end(); ++it) {
    const Json& entry = *it;
    const Json& sha256 = member_or_null(entry, "sha256");
    const Json& model = member_or_null(entry, "model");
    const Json& times = member_or_null(entry, "times");
    bool numbers = times.is_array() && times.size() == 2 && times[0].is_number_integer() &&
                   times[1].is_number_integer();
    for (const char* key : {"bytes", "device", "inode", "size"}) {
      numbers = numbers && is_unsigned_integer(member_or_null(entry, key));
    }
    if (!sha256.is_string() || !model.is_boolean() || !numbers) continue;
    saved_[it.key()] = Pass{sha256.get<std::string>(),
                            entry["bytes"].get<uint64_t>(),
                            model.get<bool>(),
                            entry["device"].get<uint64_t>(),
                            entry["inode"].get<uint64_t>(),
                            entry["size"].get<uint64_t>(),
                            times[0].get<int64_t>(),
                            times[1].get<int64_t>()};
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
    Json files = Json::object();
    for (const auto& [name, pass] : used_) {
      files[name] = Json{{"bytes", pass.bytes},
                         {"device", pass.device},
                         {"inode", pass.inode},
                         {"model", pass.model},
                         {"sha256", pass.sha256},
                         {"size", pass.size},
                         {"times", {pass.modified_ns, pass.changed_ns}}};
    }
    text = dump_compact(Json{{"checks", kChecksVersion}, {"files", std::move(files)}});
    saved_ = used_;
    changed_ = false;
  }
  return write_replacing(record_, text);
}

}  // namespace tumblora
