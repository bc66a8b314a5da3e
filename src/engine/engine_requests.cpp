#include "engine/engine_requests.hpp"

#include <boost/asio/this_coro.hpp>

#include "engine/engine_channels.hpp"
#include "support/timings.hpp"

namespace tumblora {

Json local_engine_reply(std::string_view text) {
  return Json{{"error", std::string(text)}, {"ok", false}};
}

asio::awaitable<Json> request_engine(EnginePtr engine, Json command) {
  if (!command.is_object()) co_return local_engine_reply(kEngineNoAnswerText);
  auto slot = std::make_shared<ReplySlot>();
  std::string id;
  std::shared_ptr<LineWriter> writer;
  {
    std::lock_guard guard(engine->lock);
    if (engine->line_writer) {
      id = std::to_string(++engine->request_counter);
      command["requestId"] = id;
      engine->pending_replies[id] = slot;
      if (engine->line_writer->send(dump_compact(command) + "\n")) {
        writer = engine->line_writer;
      } else {
        engine->pending_replies.erase(id);
      }
    }
  }
  if (!writer) co_return local_engine_reply(kEngineRestartingText);
  // Sent outside the lock; lines still leave in the order they were queued.
  writer->flush();
  writer.reset();

  auto reply = co_await ReplySlot::wait(slot, timings().engine_reply_wait);
  if (reply) co_return std::move(*reply);
  {
    std::lock_guard guard(engine->lock);
    auto entry = engine->pending_replies.find(id);
    if (entry != engine->pending_replies.end() && entry->second == slot) {
      engine->pending_replies.erase(entry);
    }
  }
  co_return local_engine_reply(kEngineNoAnswerText);
}

asio::awaitable<void> request_engine_state(EnginePtr engine) {
  Json command{{"kind", "state"}};
  co_await request_engine(std::move(engine), std::move(command));
}

}  // namespace tumblora
