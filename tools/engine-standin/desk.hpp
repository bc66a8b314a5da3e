// The stand-in engine's desktop: the toys it holds and the commands that change them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/json.hpp"
#include "toy_kits.hpp"

namespace tumblora::standin {

struct Outgoing {
  std::vector<std::string> lines;  // each complete, with its line feed
  bool quit = false;
};

class Desk {
 public:
  Desk(ToyKits kits, const std::vector<std::string>& toy_types, std::vector<std::string> waiting);

  // Answers one command: the reply, then what the command made the engine send.
  Outgoing handle(const Json& command);

  Json state() const;

  // Members added to every "register_content" reply (an object; nothing when not one).
  void set_register_reply(Json members) { register_reply_ = std::move(members); }

 private:
  // What the state is made of, kept to tell whether a command changed it without building the
  // state twice for every command. The flags are cheap to keep; the members are copied only for
  // commands that may change them.
  struct Flags {
    bool bump, can_undo, gravity, hidden;
    bool operator==(const Flags&) const = default;
  };
  struct Members {
    Json master, preview, toys, waiting;
    bool same_as(const Members& other) const;
  };
  Flags flags() const;
  Members members() const;

  // The desk toy with that id, or (when `or_preview`) the preview toy.
  Json* find_toy(const Json& id, bool or_preview);
  Json make_toy(const std::string& type, const Json& look);
  void remember_for_undo();
  void send_thumbnail(Outgoing& out, const Json& toy) const;

  ToyKits kits_;
  Json toys_ = Json::array();
  Json master_ = {{"enabled", true}, {"volume", 0.5}};
  bool hidden_ = false;
  bool bump_ = true;
  bool gravity_ = true;
  Json waiting_ = Json::array();
  Json preview_;
  Json register_reply_;
  std::vector<Json> undo_;
  uint64_t next_id_ = 1;
};

std::string line_of(const Json& message);

}  // namespace tumblora::standin
