// A fresh temporary folder per test, removed afterwards; $XDG_DATA_HOME points into it.
#pragma once

#include <filesystem>
#include <string>

namespace tumblora::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A temporary data home with $XDG_DATA_HOME set to it; the profile is path()/"Tumblora".
class TempProfile {
 public:
  TempProfile();
  ~TempProfile();
  const std::filesystem::path& data_home() const { return folder_.path(); }
  std::filesystem::path profile() const { return folder_.path() / "Tumblora"; }

 private:
  TempFolder folder_;
  std::string saved_data_home_;
  bool had_data_home_ = false;
};

std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);

}  // namespace tumblora::testing
