// Reads the engine's lines: a line ends at a line feed (a carriage return right before it is
// dropped), and a final line without one still counts. A line longer than the limit is refused
// as soon as that is certain: reading stops there, whatever the engine goes on sending.
#pragma once

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <optional>
#include <string>

namespace tumblora {

inline constexpr size_t kEngineLineLimit = 262'144;

enum class LineStatus { line, end, too_long, failed };

class LineReader {
 public:
  explicit LineReader(size_t limit = kEngineLineLimit) : limit_(limit) {}

  // The next line without its terminator, or why there is none.
  template <class Stream>
  boost::asio::awaitable<LineStatus> read_line(Stream& stream, std::string& line);

  // The same, for a reader that reads the stream itself: it hands over the bytes it read and the
  // stream's end, and takes the lines. `next` gives nothing while more bytes are needed.
  void add(const char* bytes, size_t count) { pending_.append(bytes, count); }
  void add_end() { ended_ = true; }
  std::optional<LineStatus> next(std::string& line);

  // Bytes taken from the stream and not yet handed out as lines.
  size_t buffered() const { return pending_.size(); }

 private:
  // Moves a complete line out of the pending bytes, if there is one.
  bool take_line(std::string& line, LineStatus& status);

  size_t limit_;
  std::string pending_;
  size_t scanned_ = 0;  // bytes of `pending_` known to hold no line feed
  bool ended_ = false;
  std::array<char, 8192> chunk_{};
};

inline bool LineReader::take_line(std::string& line, LineStatus& status) {
  const size_t feed = pending_.find('\n', scanned_);
  if (feed == std::string::npos) {
    scanned_ = pending_.size();
    return false;
  }
  size_t length = feed;
  if (length > 0 && pending_[length - 1] == '\r') --length;
  status = length > limit_ ? LineStatus::too_long : LineStatus::line;
  line.assign(pending_, 0, length);
  pending_.erase(0, feed + 1);
  scanned_ = 0;
  return true;
}

inline std::optional<LineStatus> LineReader::next(std::string& line) {
  line.clear();
  LineStatus status;
  if (take_line(line, status)) return status;
  // Without a line feed so far, a carriage return could still be dropped: one byte of grace.
  if (pending_.size() > limit_ + 1) return LineStatus::too_long;
  if (!ended_) return std::nullopt;
  if (pending_.empty()) return LineStatus::end;
  if (pending_.size() > limit_) return LineStatus::too_long;
  line.swap(pending_);
  pending_.clear();
  scanned_ = 0;
  return LineStatus::line;
}

template <class Stream>
boost::asio::awaitable<LineStatus> LineReader::read_line(Stream& stream, std::string& line) {
  for (;;) {
    if (auto status = next(line)) co_return *status;
    const size_t room = std::min(chunk_.size(), limit_ + 2 - pending_.size());
    auto [error, count] =
        co_await stream.async_read_some(boost::asio::buffer(chunk_.data(), room),
                                        boost::asio::as_tuple(boost::asio::use_awaitable));
    add(chunk_.data(), count);
    if (error == boost::asio::error::eof) {
      add_end();
    } else if (error) {
      co_return LineStatus::failed;
    }
  }
}

}  // namespace tumblora
