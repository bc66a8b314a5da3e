// Writes one downloaded toy file: the body goes to the disk in large write() calls through a
// buffer, and each buffer is given to the file's check as it is written, so the verdict is about
// the bytes on disk without reading them back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/content_verification.hpp"
#include "support/file_descriptor.hpp"
#include "support/json.hpp"

namespace tumblora {

class ContentFileWriter {
 public:
  // Creates (or empties) the file at `path` for the descriptor `file`, which must outlive the
  // writer. `error()` tells whether that failed.
  ContentFileWriter(const std::filesystem::path& path, const Json& file);

  // Adds a piece of the body; false once a write has failed.
  bool append(std::string_view piece);

  // Writes what is buffered, checks that the file holds every byte given and closes it.
  bool close();

  // The system's text of the first failure, if any.
  const std::optional<std::string>& error() const { return error_; }

  // The check's verdict on the bytes written (validate_content_bytes' texts); call after close().
  std::optional<std::string> verdict() { return check_.finish(); }

 private:
  bool flush();
  bool fail(int code);

  FileDescriptor fd_;
  ContentBytesCheck check_;
  std::vector<char> buffer_;
  size_t buffered_ = 0;
  uint64_t written_ = 0;
  std::optional<std::string> error_;
};

}  // namespace tumblora
