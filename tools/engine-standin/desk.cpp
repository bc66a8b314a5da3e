#include "desk.hpp"

#include <functional>

#include "thumbnail.hpp"

namespace tumblora::standin {

namespace {

constexpr size_t kUndoDepth = 32;

Json reply(const Json& command, bool ok) {
  Json message{{"event", "reply"}, {"ok", ok}};
  message["requestId"] = member_or_null(command, "requestId");
  return message;
}

Json refusal(const Json& command, const char* error) {
  Json message = reply(command, false);
  message["error"] = error;
  return message;
}

// Sets `target[key]` to each non-null entry of `changes`, removing the entries given as null.
void merge_entries(Json& target, const Json& changes) {
  if (!target.is_object()) target = Json::object();
  if (!changes.is_object()) return;
  for (const auto& [key, value] : changes.items()) {
    if (value.is_null()) {
      target.erase(key);
    } else {
      target[key] = value;
    }
  }
}

Json entries_without_nulls(const Json& entries) {
  Json result = Json::object();
  merge_entries(result, entries);
  return result;
}

// The bytes of a "standin_raw" command: each part is {"text", "repeat"} or {"hex"}.
std::string raw_bytes(const Json& parts) {
  std::string bytes;
  if (!parts.is_array()) return bytes;
  for (const Json& part : parts) {
    if (const Json& text = member_or_null(part, "text"); text.is_string()) {
      const Json& repeat = member_or_null(part, "repeat");
      const size_t count = repeat.is_number_unsigned() ? repeat.get<size_t>() : 1;
      for (size_t i = 0; i < count; ++i) bytes += text.get_ref<const std::string&>();
    }
    if (const Json& hex = member_or_null(part, "hex"); hex.is_string()) {
      const auto& digits = hex.get_ref<const std::string&>();
      for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
      }
    }
  }
  return bytes;
}

}  // namespace

std::string line_of(const Json& message) {
  return dump_compact(message) + "\n";
}

Desk::Desk(const std::vector<std::string>& toy_types, std::vector<std::string> waiting) {
  for (const auto& type : toy_types) toys_.push_back(make_toy(type, Json()));
  for (auto& type : waiting) waiting_.push_back(std::move(type));
}

Json Desk::state() const {
  return Json{{"bump", bump_},     {"canUndo", !undo_.empty()}, {"gravity", gravity_},
              {"hidden", hidden_}, {"master", master_},         {"preview", preview_},
              {"toys", toys_},     {"waiting", waiting_}};
}

Json* Desk::find_toy(const Json& id) {
  for (Json& toy : toys_) {
    if (json_strict_equal(toy["id"], id)) return &toy;
  }
  return nullptr;
}

Json Desk::make_toy(const std::string& type, const Json& look) {
  Json toy{{"hidden", false}, {"id", std::to_string(next_id_++)},
           {"scale", 1.0},    {"sound", true},
           {"type", type},    {"volume", 0.5}};
  toy["options"] = entries_without_nulls(member_or_null(look, "options"));
  toy["colors"] = entries_without_nulls(member_or_null(look, "colors"));
  const Json& rotation = member_or_null(look, "rotation");
  toy["rotation"] = rotation.is_array() ? rotation : Json::array({0.0, 0.0, 0.0, 1.0});
  return toy;
}

void Desk::remember_for_undo() {
  undo_.push_back(toys_);
  if (undo_.size() > kUndoDepth) undo_.erase(undo_.begin());
}

void Desk::send_thumbnail(Outgoing& out, const Json& toy) const {
  const uint32_t seed = static_cast<uint32_t>(std::hash<std::string>{}(
      dump_compact(toy["type"]) + dump_compact(toy["colors"]) + dump_compact(toy["options"])));
  out.lines.push_back(line_of(
      Json{{"event", "thumbnail"}, {"png", thumbnail_png_base64(seed)}, {"toyId", toy["id"]}}));
}

Outgoing Desk::handle(const Json& command) {
  Outgoing out;
  const Json before = state();
  const Json& kind_value = member_or_null(command, "kind");
  const std::string kind = kind_value.is_string() ? kind_value.get<std::string>() : "";
  const Json& id = member_or_null(command, "id");
  Json answer = reply(command, true);
  std::vector<const Json*> thumbnails;
  std::vector<std::string> thumbnail_removals;
  bool send_state = false;

  // Commands that act on one toy on the desk.
  static const char* const kToyKinds[] = {"size",      "audio",  "reveal",    "remove",
                                          "duplicate", "action", "colors",    "preset",
                                          "options",   "orient", "visibility"};
  Json* toy = nullptr;
  for (const char* toy_kind : kToyKinds) {
    if (kind == toy_kind) {
      toy = find_toy(id);
      if (!toy) {
        out.lines.push_back(line_of(refusal(command, "Unknown toy.")));
        return out;
      }
    }
  }

  if (kind == "add") {
    remember_for_undo();
    Json added = make_toy(member_or_null(command, "type").get<std::string>(),
                          member_or_null(command, "look"));
    if (const Json& scale = member_or_null(command, "scale"); scale.is_number())
      added["scale"] = scale;
    if (const Json& volume = member_or_null(command, "volume"); volume.is_number())
      added["volume"] = volume;
    if (const Json& sound = member_or_null(command, "sound"); sound.is_boolean())
      added["sound"] = sound;
    answer["toyId"] = added["id"];
    toys_.push_back(std::move(added));
    thumbnails.push_back(&toys_.back());
  } else if (kind == "size") {
    remember_for_undo();
    (*toy)["scale"] = command["scale"];
  } else if (kind == "bump") {
    bump_ = member_or_null(command, "enabled") == true;
  } else if (kind == "gravity") {
    gravity_ = member_or_null(command, "enabled") == true;
  } else if (kind == "undo") {
    if (undo_.empty()) {
      answer = refusal(command, "Nothing to undo.");
    } else {
      toys_ = std::move(undo_.back());
      undo_.pop_back();
    }
  } else if (kind == "clear") {
    remember_for_undo();
    toys_ = Json::array();
  } else if (kind == "state") {
    send_state = true;
  } else if (kind == "quit") {
    out.quit = true;
  } else if (kind == "audio") {
    (*toy)["volume"] = command["volume"];
    (*toy)["sound"] = command["sound"];
  } else if (kind == "master") {
    master_ = Json{{"enabled", command["enabled"]}, {"volume", command["volume"]}};
  } else if (kind == "reveal" || kind == "action") {
    // Nothing to keep: the real engine animates the toy.
  } else if (kind == "remove") {
    remember_for_undo();
    const Json removed_id = (*toy)["id"];
    std::erase_if(toys_.get_ref<Json::array_t&>(),
                  [&](const Json& entry) { return json_strict_equal(entry["id"], removed_id); });
  } else if (kind == "duplicate") {
    remember_for_undo();
    Json copy = *toy;
    copy["id"] = std::to_string(next_id_++);
    answer["toyId"] = copy["id"];
    toys_.push_back(std::move(copy));
    thumbnails.push_back(&toys_.back());
  } else if (kind == "colors") {
    remember_for_undo();
    merge_entries((*toy)["colors"], command["colors"]);
    thumbnails.push_back(toy);
  } else if (kind == "options") {
    remember_for_undo();
    merge_entries((*toy)["options"], command["options"]);
    thumbnails.push_back(toy);
  } else if (kind == "preset") {
    remember_for_undo();
    (*toy)["options"] = entries_without_nulls(command["options"]);
    (*toy)["colors"] = entries_without_nulls(command["colors"]);
    thumbnails.push_back(toy);
  } else if (kind == "orient") {
    remember_for_undo();
    (*toy)["rotation"] = command["rotation"];
  } else if (kind == "hide_all") {
    hidden_ = member_or_null(command, "hidden") == true;
  } else if (kind == "visibility") {
    remember_for_undo();
    const bool hide = member_or_null(command, "hidden") == true;
    (*toy)["hidden"] = hide;
    if (hide) {
      thumbnail_removals.push_back((*toy)["id"].get<std::string>());
    } else {
      thumbnails.push_back(toy);
    }
  } else if (kind == "preview") {
    const Json& type = member_or_null(command, "type");
    if (type.is_string()) {
      preview_ = make_toy(type.get<std::string>(), member_or_null(command, "look"));
      preview_["id"] = "preview";
    } else {
      preview_ = nullptr;
    }
  } else if (kind == "register_content") {
    const Json& content_id = member_or_null(member_or_null(command, "definition"), "id");
    std::erase_if(waiting_.get_ref<Json::array_t&>(),
                  [&](const Json& entry) { return json_strict_equal(entry, content_id); });
    if (register_reply_.is_object()) {
      for (const auto& [key, value] : register_reply_.items()) answer[key] = value;
    }
  } else if (kind == "standin_emit") {
    // Test steering: send the given messages as they are.
    const Json& messages = member_or_null(command, "messages");
    if (messages.is_array()) {
      for (const Json& message : messages) out.lines.push_back(line_of(message));
    }
  } else if (kind == "standin_raw") {
    // Test steering: send the given bytes, framing and all, before the reply.
    out.lines.push_back(raw_bytes(member_or_null(command, "parts")));
  } else {
    answer = refusal(command, "Unknown command.");
  }

  out.lines.push_back(line_of(answer));
  for (const Json* changed : thumbnails) send_thumbnail(out, *changed);
  for (const auto& removed : thumbnail_removals) {
    out.lines.push_back(
        line_of(Json{{"event", "thumbnail"}, {"png", nullptr}, {"toyId", removed}}));
  }
  Json after = state();
  if (send_state || !json_strict_equal(before, after)) {
    out.lines.push_back(line_of(Json{{"event", "state"}, {"state", std::move(after)}}));
  }
  return out;
}

}  // namespace tumblora::standin
