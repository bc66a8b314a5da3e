#include "content/index_save_queue.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

#include "support/file_descriptor.hpp"
#include "support/json_store.hpp"

namespace tumblora {

namespace {

// Whether the file holds exactly these bytes; read only when the sizes agree.
bool file_holds(const std::filesystem::path& path, std::string_view text) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error || size != text.size()) return false;
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return false;
  std::vector<char> buffer(std::min<size_t>(text.size() + 1, 1 << 20));
  size_t offset = 0;
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return offset == text.size();
    const auto length = static_cast<size_t>(got);
    if (length > text.size() - offset ||
        std::memcmp(buffer.data(), text.data() + offset, length) != 0) {
      return false;
    }
    offset += length;
  }
}

std::optional<std::string> write_unless_equal(const std::filesystem::path& path,
                                              const std::string& text) {
  if (file_holds(path, text)) return std::nullopt;
  return save_text_atomic(path, text);
}

// The text of the first file that could not be written; the engine's index is not written when
// the records were not. Anything the path handling throws is a failure too, so the queue always
// moves on to the next save.
std::optional<std::string> write_files(const std::filesystem::path& folder,
                                       const InstallIndexFiles& files) noexcept {
  try {
    std::optional<std::string> error;
    if (files.records_text) {
      error = write_unless_equal(folder / "installed.json", *files.records_text);
    } else if (files.records) {
      error = write_unless_equal(folder / "installed.json", dump_compact(*files.records));
    }
    if (error) return error;
    return write_unless_equal(folder / "godot-index.json", dump_compact(files.engine_index));
  } catch (const std::system_error& error) {
    return error.code().message();
  } catch (...) {
    return std::system_category().message(EIO);
  }
}

}  // namespace

std::optional<std::string> IndexSaveQueue::save(const std::filesystem::path& folder,
                                                InstallIndexFiles files) {
  const uint64_t generation = files.generation;
  std::unique_lock guard(lock_);
  const auto landed = [&] { return written_generation_ >= generation; };
  if (generation <= accepted_generation_) {
    // This state or a newer one is queued or being written; its write covers this save.
    written_.wait(guard, landed);
    return written_error_;
  }
  accepted_generation_ = generation;
  pending_ = std::move(files);
  if (writing_) {
    written_.wait(guard, landed);
    return written_error_;
  }
  // This thread becomes the writer and keeps writing whatever newer state arrives meanwhile.
  writing_ = true;
  while (pending_) {
    InstallIndexFiles next = std::move(*pending_);
    pending_.reset();
    guard.unlock();
    auto error = write_files(folder, next);
    guard.lock();
    written_generation_ = next.generation;
    written_error_ = std::move(error);
    written_.notify_all();
  }
  writing_ = false;
  return written_error_;
}

}  // namespace tumblora
