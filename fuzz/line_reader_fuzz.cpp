// The engine line reader over a real stream socket, against a plain model of its rule: a line ends
// at a line feed (one carriage return before it dropped), a final unterminated line counts, and a
// line longer than the limit ends the reading. The first byte picks the limit.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/write.hpp>
#include <cstdlib>
#include <vector>

#include "engine/engine_line_reader.hpp"
#include "fuzz_input.hpp"

using namespace tumblora;
namespace asio = boost::asio;

namespace {

struct Read {
  LineStatus status;
  std::string line;
  bool operator==(const Read&) const = default;
};

std::vector<Read> expected_reads(std::string_view text, size_t limit) {
  std::vector<Read> reads;
  while (!text.empty()) {
    const size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (line.size() > limit) {
      reads.push_back({LineStatus::too_long, {}});
      return reads;
    }
    reads.push_back({LineStatus::line, std::string(line)});
    text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
  }
  reads.push_back({LineStatus::end, {}});
  return reads;
}

asio::awaitable<void> read_all(asio::local::stream_protocol::socket& socket, size_t limit,
                               std::vector<Read>& reads) {
  LineReader reader(limit);
  for (;;) {
    std::string line;
    const LineStatus status = co_await reader.read_line(socket, line);
    if (status != LineStatus::line) line.clear();
    reads.push_back({status, line});
    if (status != LineStatus::line) co_return;
  }
}

// A named coroutine rather than a lambda: g++ 12 emits a coroutine lambda inside an extern "C"
// function twice under one symbol.
asio::awaitable<void> write_all(asio::local::stream_protocol::socket& writer,
                                std::string_view text) {
  co_await asio::async_write(writer, asio::buffer(text.data(), text.size()), asio::use_awaitable);
  writer.shutdown(asio::socket_base::shutdown_send);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t limit = data[0] == 0xFF ? kEngineLineLimit : data[0] % 64;
  const std::string_view text = fuzzing::as_text(data + 1, size - 1);

  asio::io_context context;
  asio::local::stream_protocol::socket writer(context);
  asio::local::stream_protocol::socket reader(context);
  asio::local::connect_pair(writer, reader);
  std::vector<Read> reads;
  asio::co_spawn(context, read_all(reader, limit, reads), asio::detached);
  asio::co_spawn(context, write_all(writer, text), asio::detached);
  context.run();

  if (reads != expected_reads(text, limit)) std::abort();
  return 0;
}
