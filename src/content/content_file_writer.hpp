// Writes one downloaded toy file: the body goes to the disk in large write() calls through a
// buffer, and each buffer is given to the file's check as it is written, so the verdict is about
// the bytes on disk without reading them back. Full buffers are written and checked on a worker
// thread while the next one fills, so the transfer does not wait for the disk or the digest. A
// large file goes on to the disk while it arrives, so the flush at close() has little left.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "content/content_verification.hpp"
#include "content/flush_behind.hpp"
#include "content/write_behind_queue.hpp"
#include "support/file_descriptor.hpp"
#include "support/json.hpp"

namespace tumblora {

class ContentFileWriter {
 public:
  // Creates (or empties) the file at `path` for the descriptor `file`, which must outlive the
  // writer. `error()` tells whether that failed.
  ContentFileWriter(const std::filesystem::path& path, const Json& file);

  // Adds a piece of the body; false once a write has failed (a failure on the worker shows at
  // a later call or at close()).
  bool append(std::string_view piece);

  // Writes what is buffered, checks that the file holds every byte given, flushes it to the disk
  // and closes it.
  bool close();

  // The system's text of the first failure, if any.
  const std::optional<std::string>& error() const { return error_; }

  // The check's verdict on the bytes written (validate_content_bytes' texts); call after a
  // successful close().
  std::optional<std::string> verdict() { return check_.finish(); }

 private:
  bool hand_off();
  bool fail(int code);
  // On the worker: writes every byte to the file, then gives them to the check.
  int write_and_check(std::string_view bytes);

  FileDescriptor fd_;
  ContentBytesCheck check_;  // the worker's until close() has ended it
  WriteBehindQueue::Buffer buffer_;
  uint64_t written_ = 0;  // bytes handed to the worker
  std::optional<std::string> error_;
  uint64_t on_disk_ = 0;  // the worker's: bytes written to the file
  // Flushes a large file while it is written; it outlives the worker, which tells it the bytes
  // written, and goes before the file.
  std::optional<FlushBehind> flush_;
  // Last, so that the worker is joined before the file and the check it uses go away.
  std::optional<WriteBehindQueue> queue_;
};

}  // namespace tumblora
