#include "engine/engine_reading.hpp"

#include <sys/socket.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cerrno>

#include "engine/engine_messages.hpp"
#include "support/main_thread.hpp"

namespace tumblora {

namespace {

using asio::ip::tcp;

// Handles one line; false when it is not a JSON object, which ends the connection.
bool handle_line(Engine& engine, const std::string& line) {
  auto message = parse_json_limited(line);
  if (!message || !message->is_object()) return false;
  handle_engine_message(engine, std::move(*message));
  return true;
}

// Hands out the complete lines the reader holds; false once the reading is over.
bool handle_buffered_lines(Engine& engine, LineReader& reader) {
  std::string line;
  while (auto status = reader.next(line)) {
    if (*status != LineStatus::line || !handle_line(engine, line)) return false;
  }
  return true;
}

// The main thread's reading of one connection. The lane waits on `stopped` until it is over.
class MainThreadReading : public std::enable_shared_from_this<MainThreadReading> {
 public:
  enum class Outcome { reading, ended, dropped };

  MainThreadReading(EnginePtr engine, std::shared_ptr<tcp::socket> socket,
                    std::shared_ptr<LineReader> reader)
      : engine_(std::move(engine)),
        socket_(std::move(socket)),
        reader_(std::move(reader)),
        stopped_(socket_->get_executor()) {
    stopped_.expires_at(asio::steady_timer::time_point::max());
  }

  // On the main thread, when the socket can be read or has ended: takes what it holds, a bounded
  // amount at a time so that a flood cannot hold the loop, and handles each line. False once the
  // reading is over.
  bool read_ready() {
    constexpr int kChunksPerTurn = 16;
    for (int turn = 0; turn < kChunksPerTurn; ++turn) {
      const ssize_t got = ::recv(socket_->native_handle(), chunk_, sizeof chunk_, MSG_DONTWAIT);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return stop(Outcome::ended);
      if (got > 0) reader_->add(chunk_, static_cast<size_t>(got));
      if (got == 0) reader_->add_end();
      if (!handle_buffered_lines(*engine_, *reader_)) return stop(Outcome::ended);
      if (got <= 0) return true;
    }
    return true;
  }

  // On the main thread: nothing more is read there. Always false.
  bool stop(Outcome outcome) {
    outcome_ = outcome;
    asio::post(stopped_.get_executor(), [self = shared_from_this()] { self->stopped_.cancel(); });
    return false;
  }

  // On the lane: until the main thread has stopped reading, then how it stopped.
  asio::awaitable<Outcome> until_stopped() {
    co_await stopped_.async_wait(asio::as_tuple(asio::use_awaitable));
    co_return outcome_;
  }

 private:
  EnginePtr engine_;
  std::shared_ptr<tcp::socket> socket_;
  std::shared_ptr<LineReader> reader_;
  asio::steady_timer stopped_;  // the lane's; cancelled from the main thread through the lane
  Outcome outcome_ = Outcome::reading;  // set before `stopped_` is cancelled
  char chunk_[8192];
};

}  // namespace

asio::awaitable<bool> read_on_main_loop(EnginePtr engine, std::shared_ptr<tcp::socket> socket,
                                        std::shared_ptr<LineReader> reader) {
  // What came with the hello is handled here: the main loop hears only of new bytes.
  if (!handle_buffered_lines(*engine, *reader)) co_return true;

  auto reading = std::make_shared<MainThreadReading>(engine, socket, reader);
  MainWatch watch{socket->native_handle(), [reading] { return reading->read_ready(); },
                  [reading] { reading->stop(MainThreadReading::Outcome::dropped); }};
  if (!watch_on_main(std::move(watch))) co_return false;
  co_return co_await reading->until_stopped() != MainThreadReading::Outcome::dropped;
}

}  // namespace tumblora
