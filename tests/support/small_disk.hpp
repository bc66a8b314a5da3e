// A small tmpfs mounted over an existing empty folder, to run code on a disk that fills up. Needs
// the right to mount (root, as in the test machines); without it `mounted()` is false and the
// caller skips its test.
#pragma once

#include <cstdint>
#include <filesystem>

namespace tumblora::testing {

class SmallDisk {
 public:
  SmallDisk(const std::filesystem::path& folder, uint64_t bytes);
  ~SmallDisk();  // unmounts: the folder is empty again afterwards
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  uint64_t free_bytes() const;
  // Takes up the free space but `leave` bytes (rounded up to whole pages) with a filler file.
  void fill(uint64_t leave = 0);
  // Deletes the filler.
  void make_room();

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
};

}  // namespace tumblora::testing
