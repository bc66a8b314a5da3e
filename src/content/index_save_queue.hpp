// Orders the writes of installed.json and godot-index.json. Each save carries the generation it
// was copied at under the library lock; a save never lands on disk after a newer one, and only one
// thread writes the pair at a time. The queue's own lock is never held while writing a file or
// together with the library lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "support/json.hpp"

namespace tumblora {

struct InstallIndexFiles {
  uint64_t generation = 0;      // taken from `ContentState::index_generation` with the copy
  std::optional<Json> records;  // installed.json's array; nothing leaves that file unchanged
  Json engine_index;            // godot-index.json
  // installed.json's array already dumped compactly; when set it stands for `records`.
  std::optional<std::string> records_text;
};

class IndexSaveQueue {
 public:
  // Writes the files into `folder` unless a newer generation is already on disk or waiting to be
  // written. Returns once the write of this generation or a newer one has ended, with the outcome
  // of the newest write ended by then: nothing when it landed, else the system's error text of
  // the first file it could not write (the old files stay, and the next save writes both again).
  // A file whose bytes already equal the new text is left as it is.
  [[nodiscard]] std::optional<std::string> save(const std::filesystem::path& folder,
                                                InstallIndexFiles files);

 private:
  std::mutex lock_;
  std::condition_variable written_;
  std::optional<InstallIndexFiles> pending_;  // the newest save not yet taken by the writer
  uint64_t accepted_generation_ = 0;          // the newest generation queued or written
  uint64_t written_generation_ = 0;           // the newest generation whose write has ended
  std::optional<std::string> written_error_;  // how that write failed, if it did
  bool writing_ = false;
};

}  // namespace tumblora
