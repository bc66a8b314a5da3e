#include "engine/engine_requests.hpp"

#include <boost/asio/this_coro.hpp>
#include <optional>

#include "engine/engine_channels.hpp"
#include "support/timings.hpp"

namespace tumblora {

Json local_engine_reply(std::string_view text) {
  return Json{{"error", std::string(text)}, {"ok", false}};
}

namespace {

// A request handed to the engine: the slot its reply comes to, under its "requestId".
struct SentRequest {
  std::shared_ptr<ReplySlot> slot;
  std::string id;
};

// Stamps and sends the command from the calling thread; nothing when no engine takes it.
std::optional<SentRequest> send_request(Engine& engine, Json command) {
  auto slot = std::make_shared<ReplySlot>();
  std::string id;
  std::shared_ptr<LineWriter> writer;
  {
    std::lock_guard guard(engine.lock);
    if (engine.line_writer) {
      id = std::to_string(++engine.request_counter);
      command["requestId"] = id;
      engine.pending_replies[id] = slot;
      if (engine.line_writer->send(dump_compact(command) + "\n")) {
        writer = engine.line_writer;
      } else {
        engine.pending_replies.erase(id);
      }
    }
  }
  if (!writer) return std::nullopt;
  // Sent outside the lock; lines still leave in the order they were queued.
  writer->flush();
  return SentRequest{std::move(slot), std::move(id)};
}

// No reply came in time: the request stops waiting for one.
Json unanswered(Engine& engine, const SentRequest& request) {
  {
    std::lock_guard guard(engine.lock);
    auto entry = engine.pending_replies.find(request.id);
    if (entry != engine.pending_replies.end() && entry->second == request.slot) {
      engine.pending_replies.erase(entry);
    }
  }
  return local_engine_reply(kEngineNoAnswerText);
}

}  // namespace

asio::awaitable<Json> request_engine(EnginePtr engine, Json command) {
  if (!command.is_object()) co_return local_engine_reply(kEngineNoAnswerText);
  auto request = send_request(*engine, std::move(command));
  if (!request) co_return local_engine_reply(kEngineRestartingText);
  auto reply = co_await ReplySlot::wait(request->slot, timings().engine_reply_wait);
  if (reply) co_return std::move(*reply);
  co_return unanswered(*engine, *request);
}

void request_engine_then(const EnginePtr& engine, Json command, std::function<void(Json)> done) {
  if (!command.is_object()) return done(local_engine_reply(kEngineNoAnswerText));
  auto request = send_request(*engine, std::move(command));
  if (!request) return done(local_engine_reply(kEngineRestartingText));
  auto slot = request->slot;
  ReplySlot::when_replied(
      std::move(slot), timings().engine_reply_wait,
      [engine, request = std::move(*request), done = std::move(done)](std::optional<Json> reply) {
        done(reply ? std::move(*reply) : unanswered(*engine, request));
      });
}

asio::awaitable<void> request_engine_state(EnginePtr engine) {
  Json command{{"kind", "state"}};
  co_await request_engine(std::move(engine), std::move(command));
}

}  // namespace tumblora
