// A toy library over a real content folder for tests: files of sample toys written where the
// library looks for them, install records, and every snapshot the library publishes.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "content/content.hpp"
#include "content/content_fixtures.hpp"
#include "support/json.hpp"
#include "support/temp_profile.hpp"

namespace tumblora::testing {

// Every snapshot handed to the change callback, in order; thread-safe.
class SnapshotLog {
 public:
  ContentChangeCallback callback();
  std::vector<Json> all() const;
  size_t count() const;
  Json last() const;

 private:
  mutable std::mutex lock_;
  std::vector<Json> snapshots_;
};

// A library whose content folder is a fresh temporary "content" folder.
class LibraryFolder {
 public:
  // Configured with the signer's key when `signer` is given, else unconfigured.
  explicit LibraryFolder(const TestSigner* signer, std::string_view app_version = "1.0.0");

  const std::filesystem::path& dir() const { return dir_; }
  Content& content() { return *content_; }
  ContentPtr shared() { return content_; }
  SnapshotLog& snapshots() { return snapshots_; }

  // Writes the descriptor's file under its name in the content folder.
  void put_file(const Json& descriptor, const std::string& bytes) const;
  // Writes the model and preview of sample_manifest(id, seed).
  void put_sample_files(int seed) const;
  std::filesystem::path file_of(const Json& descriptor) const;

 private:
  TempFolder folder_;
  std::filesystem::path dir_;
  SnapshotLog snapshots_;
  ContentPtr content_;
};

// {"envelope", "id"}: the record a download writes.
Json install_record(const Json& envelope, std::string_view id);

// Puts the toy into the installed map as if downloaded from the envelope.
void mark_installed(Content& content, const Json& envelope, const Json& manifest);

// The descriptor's file name in the content folder ("<sha256>.<ext>").
std::string file_name_of(const Json& descriptor);

}  // namespace tumblora::testing
