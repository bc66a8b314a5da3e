// The files in the content folder that passed the full check (size, SHA-256, structure), kept by
// the identity of the file that passed: device, inode, size, and modification and change times in
// nanoseconds. Writing to a file, replacing it, renaming another over it or touching it gives it a
// new change time (or a new inode), so it is checked in full again. Lets a library load check
// every file without reading the ones unchanged since they last passed. Saved beside the files.
// A file is remembered only once it has been left unchanged for a tenth of a second, longer than
// a tick of the file system's clock.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace tumblora {

// The record's name in the content folder.
inline constexpr std::string_view kVerifiedFilesName = "verified-files.txt";

class VerifiedFiles {
 public:
  // `record` is the file the passes are saved in; it is read at the first question.
  explicit VerifiedFiles(std::filesystem::path record);
  VerifiedFiles(const VerifiedFiles&) = delete;
  VerifiedFiles& operator=(const VerifiedFiles&) = delete;

  // What file_passes_verification gives for the descriptor and the file at `path`: from the
  // record when the same file passed against the same digest, size and kind; checked in full
  // (and remembered when it passes) otherwise. Any thread.
  bool passes(const Json& descriptor, const std::filesystem::path& path);

  // Whether the record holds a pass for this descriptor and exactly this file; reads no file
  // bytes.
  bool remembered(const Json& descriptor, const std::filesystem::path& path);

  // Writes the passes looked up or made since the record was read, when they differ from what
  // was read. A cache: it is written without waiting for the disk, and a record that cannot be
  // read later is ignored. Nothing when it was written or nothing changed; the error otherwise.
  std::optional<std::string> save_if_changed();

 private:
  struct Pass {
    std::string sha256;
    uint64_t bytes = 0;
    bool model = false;
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified_ns = 0, changed_ns = 0;
    bool operator==(const Pass&) const = default;
  };

  static std::optional<Pass> describe(const Json& descriptor, const std::filesystem::path& path);
  void read_record();  // under lock_

  std::mutex lock_;
  const std::filesystem::path record_;
  bool read_ = false;
  bool changed_ = false;
  std::map<std::string, Pass> saved_;  // file name to its pass, as read
  std::map<std::string, Pass> used_;   // file name to its pass, confirmed or made since
};

}  // namespace tumblora
