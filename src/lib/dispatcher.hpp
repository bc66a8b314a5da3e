// The page's command dispatcher: one table line per command names its body, the parameters the
// body takes (application handle, shared records, JSON arguments with their readers) and whether it
// runs on the main thread, as a task on the async runtime, or starts on the main thread and answers
// later through the responder it is handed.
//
//   main_command("menu_size", menu_size, app_param, shell_param, number_arg("width"), …)
//   task_command("update_check", update_check, app_param)
//   responder_command("engine_command", engine_command, app_param, engine_param, …)
//
// A body returns a JSON value (or anything a Json is built from), nothing (answered with null), or
// a `CommandAnswer` when it may reject; a task body returns `asio::awaitable` of one of these; a
// responder body returns nothing and answers through its last parameter, a `Responder`, once.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/app_handle.hpp"
#include "platform/page_call.hpp"
#include "support/runtime.hpp"

namespace tumblora {

// One page call as the dispatcher sees it.
struct CommandCall {
  AppHandle app;
  std::string name;
  Json args;  // the object of named arguments
};

enum class CommandRuns { main, task, responder };

struct CommandEntry {
  std::string_view name;
  CommandRuns runs;
  // Fills the parameters, runs the body and answers; for a task, starts the task and returns.
  std::function<void(CommandCall, Responder)> run;
};

class CommandDispatcher {
 public:
  explicit CommandDispatcher(std::vector<CommandEntry> commands);

  // Matches the name byte for byte against the table and runs the command; false (and nothing
  // answered) when the name is not in the table.
  bool dispatch(const AppHandle& app, std::string_view name, const Json& args,
                Responder respond) const;

  const CommandEntry* find(std::string_view name) const;

 private:
  std::vector<CommandEntry> commands_;
};

namespace command_params {

struct AppParam {};

template <class Record>
struct RecordParam {
  std::string_view name;  // the parameter's name in the rejection text
};

enum class Reader { any, text, flag, number };

template <Reader kind>
struct ArgParam {
  std::string_view key;
};

// A registered record as a body parameter: binds to `Record&` and to `std::shared_ptr<Record>`.
template <class Record>
struct RecordRef {
  std::shared_ptr<Record> record;
  operator Record&() const { return *record; }
  operator std::shared_ptr<Record>() const { return record; }
};

template <Reader kind>
using ArgValue = std::conditional_t<
    kind == Reader::text, std::string,
    std::conditional_t<kind == Reader::flag, bool,
                       std::conditional_t<kind == Reader::number, double, Json>>>;

inline std::optional<AppHandle> fill(const CommandCall& call, AppParam, std::string&) {
  return call.app;
}

template <class Record>
std::optional<RecordRef<Record>> fill(const CommandCall& call, RecordParam<Record> param,
                                      std::string& error) {
  auto record = call.app.try_state<Record>();
  if (!record) {
    error = "state not managed for field `" + std::string(param.name) + "` on command `" +
            call.name + "`: the record was never registered";
    return std::nullopt;
  }
  return RecordRef<Record>{std::move(record)};
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);
// The argument `key`, or nothing with `error` set when it is missing.
const Json* argument(const CommandCall& call, std::string_view key, std::string& error);

// The JSON library's own description of a value of the wrong type.
std::string type_mismatch(std::string_view expected, const Json& value);

template <Reader kind>
std::optional<ArgValue<kind>> fill(const CommandCall& call, ArgParam<kind> param,
                                   std::string& error) {
  const Json* value = argument(call, param.key, error);
  if (!value) return std::nullopt;
  const auto mismatch = [&](std::string_view expected) {
    error = invalid_args(param.key, call.name, type_mismatch(expected, *value));
    return std::nullopt;
  };
  if constexpr (kind == Reader::any) {
    return *value;
  } else if constexpr (kind == Reader::number) {
    if (!value->is_number()) return mismatch("number");
    return value->get<double>();
  } else if constexpr (kind == Reader::flag) {
    if (!value->is_boolean()) return mismatch("boolean");
    return value->get<bool>();
  } else {
    if (!value->is_string()) return mismatch("string");
    return value->get<std::string>();
  }
}

template <class Spec>
using Filled = typename decltype(fill(std::declval<const CommandCall&>(), std::declval<Spec>(),
                                      std::declval<std::string&>()))::value_type;

// Fills the parameters in order; the first that cannot be filled stops with `error` set.
template <class... Specs>
std::optional<std::tuple<Filled<Specs>...>> fill_all(const CommandCall& call, std::string& error,
                                                     const std::tuple<Specs...>& specs) {
  std::tuple<std::optional<Filled<Specs>>...> values;
  bool ok = true;
  [&]<size_t... I>(std::index_sequence<I...>) {
    ((ok = ok && (std::get<I>(values) = fill(call, std::get<I>(specs), error)).has_value()), ...);
  }
  (std::index_sequence_for<Specs...>{});
  if (!ok) return std::nullopt;
  return std::apply(
      [](auto&... value) { return std::tuple<Filled<Specs>...>(std::move(*value)...); }, values);
}

template <class Result>
CommandAnswer to_answer(Result&& result) {
  if constexpr (std::is_same_v<std::decay_t<Result>, CommandAnswer>) {
    return std::forward<Result>(result);
  } else {
    return CommandAnswer::resolve(Json(std::forward<Result>(result)));
  }
}

template <class Body, class... Specs>
CommandAnswer run_main(const Body& body, const CommandCall& call,
                       const std::tuple<Specs...>& specs) {
  std::string error;
  auto filled = fill_all(call, error, specs);
  if (!filled) return CommandAnswer::reject(error);
  using Result = decltype(std::apply(body, std::move(*filled)));
  try {
    if constexpr (std::is_void_v<Result>) {
      std::apply(body, std::move(*filled));
      return CommandAnswer::resolve(nullptr);
    } else {
      return to_answer(std::apply(body, std::move(*filled)));
    }
  } catch (const std::exception& e) {
    return CommandAnswer::reject(e.what());
  }
}

template <class Body, class... Specs>
asio::awaitable<void> run_task(Body body, CommandCall call, Responder respond,
                               std::tuple<Specs...> specs) {
  std::string error;
  auto filled = fill_all(call, error, specs);
  if (!filled) {
    respond(CommandAnswer::reject(error));
    co_return;
  }
  using Awaitable = decltype(std::apply(body, std::move(*filled)));
  using Result = typename Awaitable::value_type;
  std::optional<CommandAnswer> answer;
  try {
    Awaitable work = std::apply(body, std::move(*filled));
    if constexpr (std::is_void_v<Result>) {
      co_await std::move(work);
      answer = CommandAnswer::resolve(nullptr);
    } else {
      Result result = co_await std::move(work);
      answer = to_answer(std::move(result));
    }
  } catch (const std::exception& e) {
    answer = CommandAnswer::reject(e.what());
  }
  respond(std::move(*answer));
}

template <class Body, class... Specs>
void run_responder(const Body& body, const CommandCall& call, Responder respond,
                   const std::tuple<Specs...>& specs) {
  std::string error;
  auto filled = fill_all(call, error, specs);
  if (!filled) return respond(CommandAnswer::reject(error));
  try {
    std::apply(body, std::tuple_cat(std::move(*filled), std::tuple<Responder>(respond)));
  } catch (const std::exception& e) {
    respond(CommandAnswer::reject(e.what()));
  }
}

}  // namespace command_params

inline constexpr command_params::AppParam app_param{};
inline constexpr command_params::ArgParam<command_params::Reader::any> any_arg(std::string_view k) {
  return {k};
}
inline constexpr command_params::ArgParam<command_params::Reader::text> text_arg(
    std::string_view k) {
  return {k};
}
inline constexpr command_params::ArgParam<command_params::Reader::flag> flag_arg(
    std::string_view k) {
  return {k};
}
inline constexpr command_params::ArgParam<command_params::Reader::number> number_arg(
    std::string_view k) {
  return {k};
}

// A command that runs on the main thread inside the dispatcher.
template <class Body, class... Specs>
CommandEntry main_command(std::string_view name, Body body, Specs... specs) {
  return {name, CommandRuns::main,
          [body = std::move(body), specs = std::tuple<Specs...>(specs...)](CommandCall call,
                                                                           Responder respond) {
            respond(command_params::run_main(body, call, specs));
          }};
}

// A command that runs as a task on the async runtime and answers when the task ends.
template <class Body, class... Specs>
CommandEntry task_command(std::string_view name, Body body, Specs... specs) {
  return {name, CommandRuns::task,
          [body = std::move(body), specs = std::tuple<Specs...>(specs...)](CommandCall call,
                                                                           Responder respond) {
            Runtime::shared().spawn(
                command_params::run_task(body, std::move(call), std::move(respond), specs));
          }};
}

// A command that starts on the main thread inside the dispatcher and answers through its
// responder, from any thread, when its work ends (for work that only waits on another party).
template <class Body, class... Specs>
CommandEntry responder_command(std::string_view name, Body body, Specs... specs) {
  return {name, CommandRuns::responder,
          [body = std::move(body), specs = std::tuple<Specs...>(specs...)](CommandCall call,
                                                                           Responder respond) {
            command_params::run_responder(body, call, std::move(respond), specs);
          }};
}

}  // namespace tumblora
