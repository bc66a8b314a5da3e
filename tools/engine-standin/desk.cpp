/*
 * Plays the engine's side of the conversation: handle() takes one JSON command, changes the toys
 * and settings held in memory, and returns the lines to send back. It photographs the state before
 * a command and compares afterwards, so branches need not announce their changes. Toys are plain
 * JSON objects in one array, found by id. Undo works by keeping copies of that whole array, so a
 * branch has to save one before it touches a toy.
 */
#include "desk.hpp"

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>

#include "thumbnail.hpp"
#include "toy_parts.hpp"

namespace tumblora::standin {

namespace {

// The 33rd snapshot pushes out the oldest.
constexpr size_t kUndoDepth = 32;

// Echoes the requestId so that the sender can match the reply to its command.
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

// The bytes of a "standin_raw" command: each part is {"text", "repeat"} or {"hex"}.
std::string raw_bytes(const Json& parts) {
  std::string bytes;
  if (!parts.is_array()) return bytes;
  for (const Json& part : parts) {
    if (const Json& text = member_or_null(part, "text"); text.is_string()) {
      // "ab" with repeat 3 gives "ababab" and 0 gives nothing; a repeat that is not an unsigned
      // number counts as 1.
      const Json& repeat = member_or_null(part, "repeat");
      const size_t count = repeat.is_number_unsigned() ? repeat.get<size_t>() : 1;
      for (size_t i = 0; i < count; ++i) bytes += text.get_ref<const std::string&>();
    }
    if (const Json& hex = member_or_null(part, "hex"); hex.is_string()) {
      const auto& digits = hex.get_ref<const std::string&>();
      // Two digits make a byte: "0aff" gives 0x0A and 0xFF. A last digit without a partner is
      // dropped.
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

Desk::Desk(ToyKits kits, const std::vector<std::string>& toy_types,
           std::vector<std::string> waiting)
    : kits_(std::move(kits)) {
  for (const auto& type : toy_types) toys_.push_back(make_toy(type, Json()));
  for (auto& type : waiting) waiting_.push_back(std::move(type));
}

Json Desk::state() const {
  return Json{{"bump", bump_},     {"canUndo", !undo_.empty()}, {"gravity", gravity_},
              {"hidden", hidden_}, {"master", master_},         {"preview", preview_},
              {"toys", toys_},     {"waiting", waiting_}};
}

Desk::Flags Desk::flags() const {
  return Flags{bump_, !undo_.empty(), gravity_, hidden_};
}

// Returns copies, so a set taken before a command stays as it was while the command edits the
// originals.
Desk::Members Desk::members() const {
  return Members{master_, preview_, toys_, waiting_};
}

bool Desk::Members::same_as(const Members& other) const {
  return json_strict_equal(master, other.master) && json_strict_equal(preview, other.preview) &&
         json_strict_equal(toys, other.toys) && json_strict_equal(waiting, other.waiting);
}

// The pointer leads into toys_ or preview_, so it goes stale once toys_ grows, shrinks or is
// replaced. Null means no such toy.
Json* Desk::find_toy(const Json& id, bool or_preview) {
  for (Json& toy : toys_) {
    if (json_strict_equal(toy["id"], id)) return &toy;
  }
  if (or_preview && preview_.is_object() && json_strict_equal(preview_["id"], id)) {
    return &preview_;
  }
  return nullptr;
}

// The order decides who wins: the kit's values replace the general ones, the rotation is set after
// the kit, and the look is applied last. Undo does not turn next_id_ back, so an id is not handed
// out twice.
Json Desk::make_toy(const std::string& type, const Json& look) {
  Json toy{{"hidden", false}, {"id", std::to_string(next_id_++)},
           {"scale", 1.0},    {"sound", true},
           {"type", type},    {"volume", 0.5}};
  toy.update(kits_.fresh(type));
  toy["rotation"] = Json::array({0.0, 0.0, 0.0, 1.0});
  apply_look(toy, look);
  return toy;
}

// Call before the change, as it saves the toys as they are now. Flags, preview and master settings
// are not part of it.
void Desk::remember_for_undo() {
  undo_.push_back(toys_);
  if (undo_.size() > kUndoDepth) undo_.erase(undo_.begin());
}

void Desk::send_thumbnail(Outgoing& out, const Json& toy) const {
  // The picture depends only on type, colours and options, so a toy that is merely resized or
  // turned keeps the same one.
  const uint32_t seed = static_cast<uint32_t>(std::hash<std::string>{}(
      dump_compact(toy["type"]) + dump_compact(toy["colors"]) + dump_compact(toy["options"])));
  out.lines.push_back(line_of(
      Json{{"event", "thumbnail"}, {"png", thumbnail_png_base64(seed)}, {"toyId", toy["id"]}}));
}

// Lines come out in a fixed order: messages or bytes asked for by test steering, the reply, new
// thumbnails, withdrawn thumbnails, then at most one state event.
Outgoing Desk::handle(const Json& command) {
  Outgoing out;
  const Json& kind_value = member_or_null(command, "kind");
  const std::string kind = kind_value.is_string() ? kind_value.get<std::string>() : "";
  // Commands that change at most the flags (see their branches below): for them the toys, the
  // preview, the master settings and the waiting list are not copied to be compared.
  static const char* const kFlagKinds[] = {"bump", "gravity", "hide_all",     "state",
                                           "quit", "reveal",  "standin_emit", "standin_raw"};
  // A command that changes toys must stay off this list, or its state event could be missed.
  const bool flags_only =
      std::find(std::begin(kFlagKinds), std::end(kFlagKinds), kind) != std::end(kFlagKinds);
  const Flags flags_before = flags();
  std::optional<Members> members_before;
  if (!flags_only) members_before = members();
  const Json& id = member_or_null(command, "id");
  // Success is assumed; branches that fail replace the answer with a refusal.
  Json answer = reply(command, true);
  std::vector<const Json*> thumbnails;
  std::vector<std::string> thumbnail_removals;
  bool send_state = false;

  // Commands that act on one toy on the desk, and those that may act on the preview toy too.
  static const char* const kDeskKinds[] = {"reveal", "remove", "duplicate"};
  static const char* const kToyKinds[] = {"size",   "audio",   "action", "colors",
                                          "preset", "options", "orient", "visibility"};
  Json* toy = nullptr;
  // Tells whether the command's kind is in the list, and if so looks the toy up. True with a null
  // toy therefore means an unknown id, which is refused before anything changes. "remove" with the
  // preview's id ends there too.
  const auto find = [&](const auto& kinds, bool or_preview) {
    for (const char* toy_kind : kinds) {
      if (kind == toy_kind) {
        toy = find_toy(id, or_preview);
        return true;
      }
    }
    return false;
  };
  if ((find(kDeskKinds, false) || find(kToyKinds, true)) && !toy) {
    out.lines.push_back(line_of(refusal(command, "Unknown toy.")));
    return out;
  }
  // The preview toy is not part of the desk: it has no undo and no thumbnail.
  const bool on_desk = toy && toy != &preview_;
  const auto before_change = [&] {
    if (on_desk) remember_for_undo();
  };
  // Only notes the toy: its thumbnail is made after the reply, from the final values.
  const auto changed = [&] {
    if (on_desk) thumbnails.push_back(toy);
  };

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
    // Taken after push_back, which may move the elements.
    thumbnails.push_back(&toys_.back());
  } else if (kind == "size") {
    before_change();
    (*toy)["scale"] = command["scale"];
  } else if (kind == "bump") {
    bump_ = member_or_null(command, "enabled") == true;
  } else if (kind == "gravity") {
    gravity_ = member_or_null(command, "enabled") == true;
  } else if (kind == "undo") {
    if (undo_.empty()) {
      answer = refusal(command, "Nothing to undo.");
    } else {
      // Brings back the whole array at once. The replaced toys are not saved, so there is no redo,
      // and no thumbnails are sent.
      toys_ = std::move(undo_.back());
      undo_.pop_back();
    }
  } else if (kind == "clear") {
    remember_for_undo();
    toys_ = Json::array();
  } else if (kind == "state") {
    send_state = true;
  } else if (kind == "quit") {
    // The reply still goes into the lines; the caller learns of the quit from this flag.
    out.quit = true;
  } else if (kind == "audio") {
    (*toy)["volume"] = command["volume"];
    (*toy)["sound"] = command["sound"];
  } else if (kind == "master") {
    master_ = Json{{"enabled", command["enabled"]}, {"volume", command["volume"]}};
  } else if (kind == "reveal") {
    // Nothing to keep: the real engine animates the toy.
  } else if (kind == "action") {
    const Json& action = member_or_null(command, "action");
    if (!action.is_string() || !run_action(*toy, action.get<std::string>())) {
      answer = refusal(command, "Unknown action.");
    }
  } else if (kind == "remove") {
    remember_for_undo();
    // Copied because erasing shifts the elements, after which `toy` no longer points at the
    // removed one.
    const Json removed_id = (*toy)["id"];
    std::erase_if(toys_.get_ref<Json::array_t&>(),
                  [&](const Json& entry) { return json_strict_equal(entry["id"], removed_id); });
  } else if (kind == "duplicate") {
    remember_for_undo();
    // A separate copy, since `toy` points into the array that push_back may reallocate.
    Json copy = *toy;
    copy["id"] = std::to_string(next_id_++);
    answer["toyId"] = copy["id"];
    toys_.push_back(std::move(copy));
    thumbnails.push_back(&toys_.back());
  } else if (kind == "colors") {
    before_change();
    apply_colors(*toy, member_or_null(command, "colors"));
    changed();
  } else if (kind == "options") {
    before_change();
    apply_options(*toy, member_or_null(command, "options"));
    changed();
  } else if (kind == "preset") {
    before_change();
    // One snapshot covers both steps, so a single undo takes back the whole preset.
    apply_options(*toy, member_or_null(command, "options"));
    apply_colors(*toy, member_or_null(command, "colors"));
    changed();
  } else if (kind == "orient") {
    before_change();
    (*toy)["rotation"] = command["rotation"];
  } else if (kind == "hide_all") {
    hidden_ = member_or_null(command, "hidden") == true;
  } else if (kind == "visibility") {
    before_change();
    const bool hide = member_or_null(command, "hidden") == true;
    (*toy)["hidden"] = hide;
    if (!hide) {
      changed();
    } else if (on_desk) {
      // Hiding a desk toy withdraws its thumbnail, sent below as a null png; showing it sends a
      // fresh one.
      thumbnail_removals.push_back((*toy)["id"].get<std::string>());
    }
  } else if (kind == "preview") {
    const Json& type = member_or_null(command, "type");
    if (type.is_string()) {
      preview_ = make_toy(type.get<std::string>(), member_or_null(command, "look"));
    } else {
      preview_ = nullptr;
    }
  } else if (kind == "register_content") {
    const Json& definition = member_or_null(command, "definition");
    kits_.learn(definition);
    const Json& content_id = member_or_null(definition, "id");
    // Content that has now been learned is no longer waited for.
    std::erase_if(waiting_.get_ref<Json::array_t&>(),
                  [&](const Json& entry) { return json_strict_equal(entry, content_id); });
    if (register_reply_.is_object()) {
      // The configured members go over the normal answer and may replace any of them, "ok"
      // included.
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
  // Compares values, not commands. Setting a toy's scale to the value it already has sends a state
  // event the first time, because canUndo turns true; repeating it sends none, although another
  // snapshot was saved.
  const bool state_changed =
      flags_before != flags() || (members_before && !members_before->same_as(members()));
  if (send_state || state_changed) {
    out.lines.push_back(line_of(Json{{"event", "state"}, {"state", state()}}));
  }
  return out;
}

}  // namespace tumblora::standin
