#include "content/flush_behind.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "support/file_descriptor.hpp"
#include "support/temp_profile.hpp"

namespace tumblora {
namespace {

using testing::TempFolder;

// Writes `bytes` to `fd` in pieces of `piece`, telling `flush` after each; the first failure's
// code, or 0.
int write_telling(int fd, const std::string& bytes, size_t piece, FlushBehind& flush) {
  for (size_t offset = 0; offset < bytes.size(); offset += piece) {
    const size_t part = std::min(piece, bytes.size() - offset);
    if (::write(fd, bytes.data() + offset, part) != static_cast<ssize_t>(part)) return errno;
    if (const int code = flush.written(offset + part)) return code;
  }
  return 0;
}

// Ends the flushes at many moments of a file being written (finished after the last byte, or
// dropped part-way, while a flush may be under way): every byte still lands in order and nothing
// fails. Run under the sanitizers it also shows the thread never outlives the object.
TEST(FlushBehind, EndsCleanlyAtAnyMomentWhileTheFileIsWritten) {
  std::string bytes(2 * 1024 * 1024, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 253);
  TempFolder folder;
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    const auto path = folder.path() / ("file" + std::to_string(round));
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_GE(fd.get(), 0);
    const bool finished = round % 2 == 0;
    // Rounds that drop the object stop writing at a different point each time.
    const std::string written =
        finished ? bytes : bytes.substr(0, bytes.size() / 24 * static_cast<size_t>(round));
    {
      FlushBehind flush(fd.get(), 64 * 1024 + static_cast<uint64_t>(round) * 4096);
      ASSERT_EQ(write_telling(fd.get(), written, 16 * 1024 + 512, flush), 0);
      if (finished) {
        flush.stop();
        ASSERT_EQ(::fsync(fd.get()), 0);
        EXPECT_EQ(flush.finish(), 0);
      }
    }
    ASSERT_EQ(fd.close(), 0);
    EXPECT_EQ(testing::read_text(path), written);
  }
}

// A flush that fails is given to the writer at its next report of bytes written, and at the end:
// the file's own flush may no longer see it.
TEST(FlushBehind, FailedFlushIsGivenToTheWriterAndAtTheEnd) {
  FlushBehind flush(-1, 1);  // every flush of a descriptor that is not open fails
  int code = 0;
  for (uint64_t total = 1; code == 0; ++total) {
    code = flush.written(total);
    std::this_thread::yield();
  }
  EXPECT_EQ(code, EBADF);
  EXPECT_EQ(flush.finish(), EBADF);
}

}  // namespace
}  // namespace tumblora
