#include "content/content_file_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace tumblora {

namespace {

constexpr uint64_t kBufferBytes = 1 << 20;

uint64_t declared_bytes(const Json& file) {
  const Json& bytes = member_or_null(file, "bytes");
  return is_unsigned_integer(bytes) ? bytes.get<uint64_t>() : 0;
}

}  // namespace

ContentFileWriter::ContentFileWriter(const std::filesystem::path& path, const Json& file)
    : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)), check_(file) {
  if (fd_.get() < 0) {
    fail(errno);
    return;
  }
  buffer_.resize(std::clamp<uint64_t>(declared_bytes(file), 1, kBufferBytes));
}

bool ContentFileWriter::fail(int code) {
  if (!error_) error_ = std::system_category().message(code ? code : EIO);
  return false;
}

bool ContentFileWriter::append(std::string_view piece) {
  if (error_) return false;
  while (!piece.empty()) {
    const size_t take = std::min(piece.size(), buffer_.size() - buffered_);
    std::memcpy(buffer_.data() + buffered_, piece.data(), take);
    buffered_ += take;
    piece.remove_prefix(take);
    if (buffered_ == buffer_.size() && !flush()) return false;
  }
  return true;
}

bool ContentFileWriter::flush() {
  const std::string_view pending(buffer_.data(), buffered_);
  size_t done = 0;
  while (done < pending.size()) {
    const ssize_t n = ::write(fd_.get(), pending.data() + done, pending.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    done += static_cast<size_t>(n);
  }
  check_.update(pending);
  written_ += pending.size();
  buffered_ = 0;
  return true;
}

bool ContentFileWriter::close() {
  if (error_ || !flush()) return false;
  struct stat info {};
  if (::fstat(fd_.get(), &info) != 0) return fail(errno);
  if (static_cast<uint64_t>(info.st_size) != written_) return fail(EIO);
  if (fd_.close() != 0) return fail(errno);
  return true;
}

}  // namespace tumblora
