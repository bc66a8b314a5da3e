#include "engine/engine_connection.hpp"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>
#include <charconv>
#include <deque>
#include <iostream>
#include <limits>

#include <openssl/crypto.h>

#include "engine/engine_channels.hpp"
#include "engine/engine_failure.hpp"
#include "engine/engine_hold.hpp"
#include "engine/engine_lane.hpp"
#include "engine/engine_line_reader.hpp"
#include "engine/engine_messages.hpp"
#include "engine/engine_reading.hpp"
#include "engine/engine_requests.hpp"
#include "engine/engine_taskbar.hpp"
#include "support/timings.hpp"

namespace tumblora {

namespace {

using asio::ip::tcp;
using error_code = boost::system::error_code;

// Cancels `target`'s operations when the limit passes before `done` is set. The timer, the target
// and `done` all belong to the engine lane, so the target is never touched once the operation it
// bounds has finished.
template <class Target>
void cancel_after(asio::steady_timer& timer, Target& target, std::shared_ptr<bool> done) {
  auto on_limit = [&target, done](error_code error) {
    if (!error && !*done) target.cancel();
  };
  timer.async_wait(std::move(on_limit));
}

asio::awaitable<LineStatus> read_line_within(LineReader& reader, tcp::socket& socket,
                                             std::string& line, std::chrono::milliseconds limit) {
  asio::steady_timer timer(socket.get_executor(), limit);
  auto done = std::make_shared<bool>(false);
  cancel_after(timer, socket, done);
  const LineStatus status = co_await reader.read_line(socket, line);
  *done = true;
  timer.cancel();
  co_return status;
}

bool valid_hello(const Json& hello, std::string_view token) {
  const bool token_ok = hello_token_matches(member_or_null(hello, "token"), token);
  const Json& event = member_or_null(hello, "event");
  return token_ok && event.is_string() && event.get_ref<const std::string&>() == "hello";
}

// Local processes other than the engine may connect to the port too: until one connection has
// proven itself with the launch's token, every connection gets its own hello time limit, and one
// that fails the check is closed at once. At most this many wait for their hello together; a
// newer one pushes out the oldest.
constexpr size_t kMaxHelloCandidates = 16;

// The search for the launch's engine among the connections to its port; lives on the engine lane.
struct HelloContest {
  HelloContest(tcp::acceptor port_listener, std::chrono::milliseconds limit)
      : listener(std::move(port_listener)), deadline(listener.get_executor(), limit) {}

  struct Winner {
    std::shared_ptr<tcp::socket> socket;
    std::shared_ptr<LineReader> reader;  // holds whatever the engine sent after its hello
    Json hello;
  };

  tcp::acceptor listener;
  // Expires at the launch's accept limit; cancelled as soon as a connection has proven itself.
  asio::steady_timer deadline;
  std::deque<std::shared_ptr<tcp::socket>> candidates;
  std::optional<Winner> winner;
  bool over = false;
};

void close_connection(tcp::socket& socket) {
  error_code ignored;
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

void forget_candidate(HelloContest& contest, const std::shared_ptr<tcp::socket>& socket) {
  auto& candidates = contest.candidates;
  candidates.erase(std::remove(candidates.begin(), candidates.end(), socket), candidates.end());
}

// Ends the search: no more connections are taken, and every one still waiting is closed.
void end_contest(HelloContest& contest) {
  contest.over = true;
  error_code ignored;
  contest.listener.close(ignored);
  for (auto& socket : contest.candidates) close_connection(*socket);
  contest.candidates.clear();
}

asio::awaitable<void> check_hello(std::shared_ptr<HelloContest> contest,
                                  std::shared_ptr<tcp::socket> socket, std::string token) {
  auto reader = std::make_shared<LineReader>();
  std::string line;
  const LineStatus status =
      co_await read_line_within(*reader, *socket, line, timings().engine_hello_limit);
  forget_candidate(*contest, socket);
  if (contest->over) co_return;
  if (status == LineStatus::line) {
    Json hello = parse_json_limited(line).value_or(Json());
    if (valid_hello(hello, token)) {
      contest->winner = HelloContest::Winner{socket, std::move(reader), std::move(hello)};
      end_contest(*contest);
      contest->deadline.cancel();
      co_return;
    }
  }
  close_connection(*socket);
}

asio::awaitable<void> accept_candidates(std::shared_ptr<HelloContest> contest, std::string token) {
  while (!contest->over) {
    tcp::socket accepted(contest->listener.get_executor());
    auto [error] =
        co_await contest->listener.async_accept(accepted, asio::as_tuple(asio::use_awaitable));
    if (contest->over) co_return;
    if (error == asio::error::connection_aborted) continue;
    // The deadline still decides the launch's fate.
    if (error) co_return;
    error_code ignored;
    accepted.set_option(tcp::no_delay(true), ignored);
    auto socket = std::make_shared<tcp::socket>(std::move(accepted));
    if (contest->candidates.size() >= kMaxHelloCandidates) {
      close_connection(*contest->candidates.front());
      contest->candidates.pop_front();
    }
    contest->candidates.push_back(socket);
    spawn_on_lane(check_hello(contest, socket, token));
  }
}

// Installs the connection's queue unless the launch it belongs to is over.
bool install_writer(Engine& engine, uint64_t generation, std::shared_ptr<LineQueue> queue) {
  auto writer = std::make_shared<LineWriter>(std::move(queue));
  std::shared_ptr<LineWriter> replaced;
  {
    std::lock_guard guard(engine.lock);
    if (engine.launch_generation != generation || !engine.running) return false;
    replaced = std::exchange(engine.line_writer, std::move(writer));
  }
  return true;
}

// The connection is over: its writer is cleared only while it is still the installed one, and
// waiting requests are failed unless they belong to a newer connection.
void end_connection(Engine& engine, const LineQueue* queue) {
  std::shared_ptr<LineWriter> own;
  bool fail_waiting = false;
  {
    std::lock_guard guard(engine.lock);
    if (engine.line_writer && engine.line_writer->queue() == queue) {
      own = std::move(engine.line_writer);
      fail_waiting = true;
    } else if (!engine.line_writer) {
      fail_waiting = true;
    }
  }
  own.reset();
  if (fail_waiting) fail_pending_requests(engine, kEngineRestartingText);
}

}  // namespace

bool hello_token_matches(const Json& token, std::string_view expected) {
  if (!token.is_string()) return false;
  const auto& given = token.get_ref<const std::string&>();
  if (given.size() != expected.size()) return false;
  // Compares every byte whatever the first difference, so timing tells nothing about the token.
  return CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

std::optional<int64_t> parse_window_id(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr uint64_t kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (!negative) {
    if (magnitude > kMaxPositive) return std::nullopt;
    return static_cast<int64_t>(magnitude);
  }
  if (magnitude > kMaxPositive + 1) return std::nullopt;
  if (magnitude == kMaxPositive + 1) return std::numeric_limits<int64_t>::min();
  return -static_cast<int64_t>(magnitude);
}

void spawn_on_lane(asio::awaitable<void> task) {
  asio::co_spawn(engine_lane(), std::move(task), [](std::exception_ptr failure) {
    if (!failure) return;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      std::cerr << "[engine] connection task failed: " << e.what() << std::endl;
    }
  });
}

void hide_engine_taskbar_entry(EnginePtr engine, std::string_view window_id) {
  const auto window = parse_window_id(window_id);
  if (!window || *window == 0) return;
  Runtime::shared().spawn(hide_taskbar_entry_task(std::move(engine), *window));
}

asio::awaitable<void> engine_writer_task(std::shared_ptr<LineQueue> queue,
                                         std::shared_ptr<tcp::socket> socket) {
  std::vector<std::string> lines;
  std::vector<asio::const_buffer> buffers;
  while (co_await queue->next_batch(lines)) {
    buffers.clear();
    size_t total = 0;
    for (const auto& line : lines) {
      buffers.emplace_back(asio::buffer(line));
      total += line.size();
    }
    auto [error, written] =
        co_await asio::async_write(*socket, buffers, asio::as_tuple(asio::use_awaitable));
    if (error || written != total) break;
    queue->batch_written();
  }
  queue->close_receiving();
  error_code ignored;
  socket->shutdown(tcp::socket::shutdown_send, ignored);
}

asio::awaitable<void> engine_connection_task(tcp::acceptor listener, std::string token,
                                             EnginePtr engine, uint64_t generation,
                                             std::chrono::milliseconds accept_limit) {
  const auto lane = co_await asio::this_coro::executor;
  auto contest = std::make_shared<HelloContest>(std::move(listener), accept_limit);
  spawn_on_lane(accept_candidates(contest, token));
  if (!contest->over) {
    co_await contest->deadline.async_wait(asio::as_tuple(asio::use_awaitable));
  }
  // Once the engine has proven itself the port takes no other connection.
  end_contest(*contest);
  if (!contest->winner) {
    give_up_unconnected_launch(*engine, generation);
    co_return;
  }
  auto socket = std::move(contest->winner->socket);
  auto reader = std::move(contest->winner->reader);
  const Json hello = std::move(contest->winner->hello);
  contest->winner.reset();

  if (const Json& window = member_or_null(hello, "windowId"); window.is_string()) {
    hide_engine_taskbar_entry(engine, window.get_ref<const std::string&>());
  }
  // Nothing goes to the engine, and nothing it says is read, before set-up has succeeded.
  co_await wait_until_engine_released(*engine);

  auto queue = std::make_shared<LineQueue>(lane, socket->native_handle());
  if (!install_writer(*engine, generation, queue)) co_return;
  spawn_on_lane(engine_writer_task(queue, socket));
  Runtime::shared().spawn(request_engine_state(engine));

  if (!co_await read_on_main_loop(engine, socket, reader)) {
    std::string line;
    for (;;) {
      if (co_await reader->read_line(*socket, line) != LineStatus::line) break;
      auto message = parse_json_limited(line);
      if (!message || !message->is_object()) break;
      handle_engine_message(*engine, std::move(*message));
    }
  }
  end_connection(*engine, queue.get());
}

}  // namespace tumblora
