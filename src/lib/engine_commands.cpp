#include "lib/engine_commands.hpp"

#include "content/builtin_catalog.hpp"
#include "engine/engine_launch.hpp"
#include "engine/engine_requests.hpp"
#include "lib/quit.hpp"
#include "protocol/engine_command.hpp"
#include "stores/analytics.hpp"

namespace tumblora {

namespace {

Json refusal(const char* text) {
  return Json{{"error", text}, {"ok", false}};
}

// Without a toy library nothing can vouch for a toy's content, so no type counts as available.
bool available(const Shell& shell, const std::string& type) {
  return shell.toy_library && toy_available(*shell.toy_library, type);
}

void report(const Shell& shell, std::string_view event, const Json& properties) {
  if (shell.telemetry_store) track_event(*shell.telemetry_store, event, properties);
}

// The usage event of a change the engine confirmed; nothing for other kinds.
void report_confirmed_change(const Shell& shell, const std::string& kind, const std::string& type,
                             const std::optional<std::string>& toy_type) {
  if (kind == "remove" && toy_type) {
    report(shell, "toy_removed", Json{{"type", *toy_type}});
  } else if (kind == "duplicate" && toy_type) {
    report(shell, "toy_added", Json{{"from", "duplicate"}, {"type", *toy_type}});
  } else if (kind == "add") {
    report(shell, "toy_added", Json{{"from", "library"}, {"type", type}});
  }
}

}  // namespace

std::optional<std::string> toy_type_in_snapshot(const Json& snapshot, const Json& id) {
  const Json& toys = member_or_null(member_or_null(snapshot, "state"), "toys");
  if (!toys.is_array()) return std::nullopt;
  for (const Json& toy : toys) {
    if (!json_strict_equal(member_or_null(toy, "id"), id)) continue;
    const Json& type = member_or_null(toy, "type");
    if (type.is_string()) return type.get<std::string>();
    return std::nullopt;
  }
  return std::nullopt;
}

void engine_command(AppHandle app, EnginePtr engine, ShellPtr shell, Json command,
                    Responder respond) {
  const auto answer = [&respond](Json value) { respond(CommandAnswer::resolve(std::move(value))); };
  if (!validate_engine_command(command)) return answer(refusal(kInvalidCommandText));
  std::string kind = command["kind"].get<std::string>();
  if (kind == "quit") {
    request_quit(app);
    return answer(Json{{"ok", true}});
  }

  const Json& type_value = member_or_null(command, "type");
  std::string type = type_value.is_string() ? type_value.get<std::string>() : std::string();
  if (kind == "add" && !available(*shell, type)) return answer(refusal(kDownloadBeforeAddingText));
  if (kind == "preview" && !type.empty() && !available(*shell, type)) {
    return answer(refusal(kDownloadFirstText));
  }

  // Looked up before the request: after a "remove" the engine no longer lists the toy.
  std::optional<std::string> toy_type;
  if (const Json* id = find_member(command, "id")) {
    toy_type = read_current_snapshot(
        *engine, [id](const Json& snapshot) { return toy_type_in_snapshot(snapshot, *id); });
  }

  // Sent from here, so the engine hears the command without waiting for another thread; the reply
  // is answered where it arrives.
  auto confirmed = [shell = std::move(shell), kind = std::move(kind), type = std::move(type),
                    toy_type = std::move(toy_type), respond = std::move(respond)](Json reply) {
    if (json_strict_equal(member_or_null(reply, "ok"), Json(true))) {
      report_confirmed_change(*shell, kind, type, toy_type);
    }
    respond(CommandAnswer::resolve(std::move(reply)));
  };
  request_engine_then(engine, std::move(command), std::move(confirmed));
}

asio::awaitable<void> engine_restart(EnginePtr engine, ShellPtr shell) {
  report(*shell, "engine_restarted", Json{{"automatic", false}});
  co_await start_engine(std::move(engine));
}

}  // namespace tumblora
