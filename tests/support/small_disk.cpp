/*
 * Mounts a tmpfs capped at a byte count over the folder and steers its free space through one
 * filler file, which fill() grows and make_room() deletes. A refused mount is only recorded, so
 * check mounted() first: the other methods would otherwise work on the disk underneath.
 */
#include "support/small_disk.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tumblora::testing {

namespace {

constexpr const char* kFiller = ".filler";

}  // namespace

SmallDisk::SmallDisk(const std::filesystem::path& folder, uint64_t bytes) : folder_(folder) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  // A lazy detach succeeds even while files in the folder are still open, where a plain unmount
  // would fail as busy.
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

uint64_t SmallDisk::free_bytes() const {
  struct statvfs info {};
  if (::statvfs(folder_.c_str(), &info) != 0) throw std::runtime_error("statvfs failed");
  return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

void SmallDisk::fill(uint64_t leave) {
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  // With 4096-byte pages, 5000 becomes (5000 + 4095) / 4096 * 4096 = 8192. tmpfs gives out whole
  // pages, so the exact comparison at the end needs this.
  leave = (leave + page - 1) / page * page;
  const int fd = ::open((folder_ / kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) throw std::runtime_error("cannot create the filler");
  const std::vector<char> block(page, 'f');
  while (free_bytes() > leave) {
    if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) break;
  }
  ::close(fd);
  if (free_bytes() != leave) throw std::runtime_error("the disk did not fill as asked");
}

void SmallDisk::make_room() {
  std::filesystem::remove(folder_ / kFiller);
}

}  // namespace tumblora::testing
