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

// As much memory as a single 1 MiB buffer, split so that the transfer rarely waits for the
// worker; larger or more buffers measured no faster.
constexpr uint64_t kBufferBytes = 1 << 18;
constexpr size_t kBufferCount = 4;
// How much more of a file is written between flushes while it is written (smaller files are
// flushed once, at the end): the disk works while the rest arrives, and the flush at the end has
// at most about this much left.
constexpr uint64_t kFlushStepBytes = 2 << 20;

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
  if (declared_bytes(file) > kFlushStepBytes) flush_.emplace(fd_.get(), kFlushStepBytes);
  queue_.emplace(kBufferCount, std::clamp<uint64_t>(declared_bytes(file), 1, kBufferBytes),
                 [this](std::string_view bytes) { return write_and_check(bytes); });
  buffer_ = queue_->first_buffer();
}

bool ContentFileWriter::fail(int code) {
  if (!error_) error_ = std::system_category().message(code ? code : EIO);
  return false;
}

bool ContentFileWriter::append(std::string_view piece) {
  if (error_) return false;
  const size_t capacity = queue_->buffer_bytes();
  while (!piece.empty()) {
    const size_t take = std::min(piece.size(), capacity - buffer_.used);
    std::memcpy(buffer_.bytes.get() + buffer_.used, piece.data(), take);
    buffer_.used += take;
    piece.remove_prefix(take);
    if (buffer_.used == capacity && !hand_off()) return false;
  }
  return true;
}

bool ContentFileWriter::hand_off() {
  const size_t handed = buffer_.used;
  auto empty = queue_->exchange(std::move(buffer_));
  if (!empty) return fail(queue_->finish({}));
  buffer_ = std::move(*empty);
  written_ += handed;
  return true;
}

int ContentFileWriter::write_and_check(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  on_disk_ += bytes.size();
  if (flush_) {
    if (const int code = flush_->written(on_disk_)) return code;
  }
  check_.update(bytes);
  return 0;
}

bool ContentFileWriter::close() {
  if (error_) return false;
  written_ += buffer_.used;
  if (const int code = queue_->finish(std::move(buffer_))) return fail(code);
  if (flush_) flush_->stop();
  struct stat info {};
  if (::fstat(fd_.get(), &info) != 0) return fail(errno);
  if (static_cast<uint64_t>(info.st_size) != written_) return fail(EIO);
  // On the disk before it is renamed into place and named by an install record, so a power cut
  // never leaves a record whose model is empty.
  if (::fsync(fd_.get()) != 0 && errno != EINVAL) return fail(errno);
  if (flush_) {
    if (const int code = flush_->finish()) return fail(code);
  }
  if (fd_.close() != 0) return fail(errno);
  return true;
}

}  // namespace tumblora
