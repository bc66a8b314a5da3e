#include "lib/page_commands.hpp"

#include "engine/engine.hpp"
#include "engine/engine_messages.hpp"

namespace tumblora {

// One line per command; commands join this table as their bodies land.
const CommandDispatcher& page_commands() {
  static const CommandDispatcher dispatcher({
      main_command("engine_snapshot", engine_snapshot, engine_param),
      main_command("engine_thumbnails", engine_thumbnails, engine_param),
  });
  return dispatcher;
}

bool handle_invoke(const AppHandle& app, std::string_view name, const Json& args,
                   Responder respond) {
  return page_commands().dispatch(app, name, args, std::move(respond));
}

}  // namespace tumblora
