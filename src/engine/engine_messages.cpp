/*
 * Turns a JSON message from the engine into its effect in this process. handle_engine_message
 * picks a handler by the "event" string, and a message whose needed fields have the wrong shape is
 * dropped without a report. The handlers change engine.pending_replies and engine.thumbnail_urls
 * only under engine.lock, and let go of it before they deliver a reply, emit an event or call the
 * router.
 */
#include "engine/engine_messages.hpp"

#include <set>

#include "engine/engine_channels.hpp"
#include "engine/engine_event_router.hpp"

namespace tumblora {

namespace {

constexpr size_t kToyIdMaxLength = 24;
constexpr size_t kPngMaxLength = 200'000;
constexpr std::string_view kPngSignature = "iVBORw0KGgo";
constexpr std::string_view kDataUrlPrefix = "data:image/png;base64,";

bool is_base64_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=';
}

void route_to_shell(Engine& engine, const Json& message) {
  if (auto router = engine.app_handle.try_state<EngineEventRouter>()) {
    router->route_engine_event(engine.app_handle, message);
  }
}

// Takes the slot out of pending_replies before delivering, so a second reply with the same id, or
// one that comes after the request timed out and removed its entry, finds nothing and is dropped.
void handle_reply(Engine& engine, const Json& message) {
  const Json& id_value = member_or_null(message, "requestId");
  // A missing or non-string id becomes empty text, which matches no entry because send_request
  // uses counter values such as "1" as keys.
  const std::string id = id_value.is_string() ? id_value.get<std::string>() : std::string();
  std::shared_ptr<ReplySlot> slot;
  {
    std::lock_guard guard(engine.lock);
    auto entry = engine.pending_replies.find(id);
    if (entry == engine.pending_replies.end()) return;
    slot = std::move(entry->second);
    engine.pending_replies.erase(entry);
  }
  // Only a JSON true counts as success: a missing field, 1 or the text "true" all give false.
  const Json& ok = member_or_null(message, "ok");
  Json reply{{"error", member_or_null(message, "error")},
             {"ok", ok.is_boolean() && ok.get<bool>()},
             {"toyId", member_or_null(message, "toyId")}};
  // Outside the lock: the waiting request may resume right here.
  slot->deliver(std::move(reply));
}

void handle_state(Engine& engine, const Json& message) {
  const Json& state = member_or_null(message, "state");
  // This check also covers the state["toys"] below: operator[] on a const Json must not be given a
  // missing key.
  if (!member_or_null(state, "toys").is_array()) return;

  std::set<std::string, std::less<>> toy_ids;
  for (const Json& toy : state["toys"]) {
    const Json& id = member_or_null(toy, "id");
    if (id.is_string()) toy_ids.insert(id.get<std::string>());
  }
  publish_snapshot(
      engine,
      Json{{"error", nullptr}, {"errorDetail", nullptr}, {"state", state}, {"status", "ready"}});
  {
    std::lock_guard guard(engine.lock);
    // With toys "3" and "5" in the new state, an entry for "7" is erased; an empty list clears
    // them all.
    std::erase_if(engine.thumbnail_urls,
                  [&](const auto& entry) { return !toy_ids.contains(entry.first); });
  }
  route_to_shell(engine, message);
}

void handle_thumbnail(Engine& engine, const Json& message) {
  const Json& toy_id = member_or_null(message, "toyId");
  if (!toy_id.is_string() || !valid_thumbnail_toy_id(toy_id.get_ref<const std::string&>())) return;
  const Json& png = member_or_null(message, "png");
  // Stays empty only for a null or missing png, which removes the stored image; text that fails
  // the check returns early and keeps the earlier one.
  std::optional<std::string> url;
  if (png.is_string()) {
    const auto& text = png.get_ref<const std::string&>();
    if (!valid_thumbnail_png(text)) return;
    url = std::string(kDataUrlPrefix) + text;
  } else if (!png.is_null()) {
    return;
  }
  const std::string id = toy_id.get<std::string>();
  {
    std::lock_guard guard(engine.lock);
    if (url) {
      // Copied, because the same text is moved into the payload after the lock is released.
      engine.thumbnail_urls[id] = *url;
    } else {
      engine.thumbnail_urls.erase(id);
    }
  }
  Json payload{{"image", url ? Json(std::move(*url)) : Json()}, {"toyId", id}};
  engine.app_handle.desktop().emit_all("engine:thumbnail", payload);
}

void show_main_window(Engine& engine) {
  if (auto router = engine.app_handle.try_state<EngineEventRouter>()) {
    router->show_main_window(engine.app_handle);
  }
}

}  // namespace

bool valid_thumbnail_toy_id(std::string_view text) {
  if (text.empty() || text.size() > kToyIdMaxLength) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool valid_thumbnail_png(std::string_view text) {
  if (text.size() < kPngSignature.size() || text.size() > kPngMaxLength) return false;
  if (!text.starts_with(kPngSignature)) return false;
  for (char c : text) {
    if (!is_base64_character(c)) return false;
  }
  return true;
}

void handle_engine_message(Engine& engine, Json message) {
  const Json& event_value = member_or_null(message, "event");
  if (!event_value.is_string()) return;
  const auto& event = event_value.get_ref<const std::string&>();
  if (event == "reply") {
    handle_reply(engine, message);
  } else if (event == "state") {
    handle_state(engine, message);
  } else if (event == "thumbnail") {
    handle_thumbnail(engine, message);
  } else if (event == "telemetry" || event == "toy_pressed" || event == "toy_context_menu") {
    route_to_shell(engine, message);
  } else if (event == "show_panel") {
    show_main_window(engine);
  }
}

Json engine_thumbnails(const Engine& engine) {
  // Starts as an object so that having no thumbnails gives {} and not null.
  Json result = Json::object();
  for (auto& [id, url] : current_thumbnails(engine)) result[id] = std::move(url);
  return result;
}

}  // namespace tumblora
