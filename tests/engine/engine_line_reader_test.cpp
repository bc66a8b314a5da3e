#include "engine/engine_line_reader.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <thread>

namespace tumblora {
namespace {

namespace asio = boost::asio;
using Socket = asio::local::stream_protocol::socket;

struct Read {
  std::vector<std::string> lines;
  LineStatus last;
  size_t buffered;
};

// Feeds the bytes through a real socket pair (closing after them unless `keep_open`), and reads
// lines until something other than a line comes.
Read read_all(const std::string& bytes, size_t limit, bool keep_open = false) {
  asio::io_context io;
  Socket reading(io), writing(io);
  asio::local::connect_pair(reading, writing);
  std::thread writer([&] {
    boost::system::error_code ignored;
    asio::write(writing, asio::buffer(bytes), ignored);
    if (!keep_open) writing.shutdown(Socket::shutdown_send, ignored);
  });
  LineReader reader(limit);
  Read result;
  auto task = [&]() -> asio::awaitable<void> {
    std::string line;
    for (;;) {
      result.last = co_await reader.read_line(reading, line);
      if (result.last != LineStatus::line) break;
      result.lines.push_back(line);
    }
  };
  auto done = asio::co_spawn(io, task(), asio::use_future);
  io.run();
  done.get();
  result.buffered = reader.buffered();
  reading.close();  // unblocks a writer still sending
  writer.join();
  return result;
}

TEST(LineReader, SplitsLinesAndDropsOneCarriageReturn) {
  const auto read = read_all("a\nbb\r\n\n\r\r\nlast", 16);
  EXPECT_EQ(read.lines, (std::vector<std::string>{"a", "bb", "", "\r", "last"}));
  EXPECT_EQ(read.last, LineStatus::end);
}

TEST(LineReader, FinalLineWithoutFeedKeepsItsCarriageReturn) {
  const auto read = read_all("x\r", 16);
  EXPECT_EQ(read.lines, (std::vector<std::string>{"x\r"}));
}

TEST(LineReader, LimitCountsTheLineWithoutItsTerminator) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
    LineStatus last;
  };
  const std::string full(262'144, 'a');
  const Case cases[] = {
      {full + "\n", {full}, LineStatus::end},
      {full + "\r\n", {full}, LineStatus::end},
      {full, {full}, LineStatus::end},
      {full + "b\n", {}, LineStatus::too_long},
      {full + "b", {}, LineStatus::too_long},
      {full + "\r", {}, LineStatus::too_long},
      {"ok\n" + full + "\r\r\n", {"ok"}, LineStatus::too_long},
  };
  for (const auto& c : cases) {
    const auto read = read_all(c.bytes, kEngineLineLimit);
    EXPECT_EQ(read.lines, c.lines) << c.bytes.size();
    EXPECT_EQ(read.last, c.last) << c.bytes.size();
  }
}

TEST(LineReader, StopsReadingOnceALineIsCertainlyTooLong) {
  // Four megabytes without a line feed, and the writer never closes: the reader judges the line
  // at the limit instead of waiting for its end.
  const auto read = read_all(std::string(4 << 20, 'x'), kEngineLineLimit, true);
  EXPECT_EQ(read.last, LineStatus::too_long);
  EXPECT_LE(read.buffered, kEngineLineLimit + 2);
}

}  // namespace
}  // namespace tumblora
