// Lookup of the shared records through the application handle by code that needs one to exist
// (window and engine-event handlers, tasks, command bodies).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "foundation/app_handle.hpp"
#include "support/fatal.hpp"

namespace tumblora {

struct Engine;
struct Shell;

// The full type name a failed lookup reports.
template <class T>
struct RecordName;
template <>
struct RecordName<Engine> {
  static constexpr std::string_view value = "tumblora_lib::engine::Engine";
};
template <>
struct RecordName<Shell> {
  static constexpr std::string_view value = "tumblora_lib::Shell";
};

// The registered record of type T; a missing one is a fatal error naming the type.
template <class T>
std::shared_ptr<T> require_record(const AppHandle& app) {
  auto record = app.try_state<T>();
  if (!record) {
    fatal_error("state not managed: " + std::string(RecordName<T>::value) +
                " was never registered with the application");
  }
  return record;
}

}  // namespace tumblora
