// The page's designs commands. They run on the main thread and never reject: every failure is
// answered as {"error": text, "ok": false}.
#pragma once

#include <functional>
#include <string_view>

#include "designs/designs_store.hpp"
#include "engine/engine.hpp"
#include "foundation/app_handle.hpp"
#include "support/json.hpp"

namespace tumblora {

// Where a usage event goes (the telemetry store's event entry); called with no lock held.
using UsageEventSink = std::function<void(std::string_view event, Json properties)>;

// designs_list: every design, newest first.
Json designs_list(const Designs& designs);

// designs_save: a new design from the desk toy (or else the preview toy) with this id.
// {"designId": id, "ok": true} on success; sends "design_saved" and emits "designs:changed".
Json designs_save(const AppHandle& app, const Engine& engine, Designs& designs,
                  const UsageEventSink& track_event, const Json& toy_id, const Json& name);

// designs_update: rewrites a design from the engine's preview toy, which must have this toy id.
Json designs_update(const AppHandle& app, const Engine& engine, Designs& designs, const Json& id,
                    const Json& toy_id, const Json& scale);

// designs_delete: removes the design with this id.
Json designs_delete(const AppHandle& app, Designs& designs, const Json& id);

}  // namespace tumblora
