/*
 * Answers the page's design requests by joining two sources: the engine, which supplies the toy
 * and its thumbnail, and the store, which keeps the designs. A change first passes its checks,
 * then the store, and only on success is the new full list emitted. A failed step returns its
 * error text at once, so neither the event nor the usage record is sent for it.
 */
#include "designs/designs_commands.hpp"

namespace tumblora {

namespace {

constexpr std::string_view kDesignsChanged = "designs:changed";

Json failure(std::string text) {
  return Json{{"error", std::move(text)}, {"ok", false}};
}

// The toy's current thumbnail; a toy id that is not a text looks under the empty text.
std::optional<std::string> thumbnail_for(const Engine& engine, const Json& toy_id) {
  const auto thumbnails = current_thumbnails(engine);
  const auto found =
      thumbnails.find(toy_id.is_string() ? toy_id.get<std::string>() : std::string());
  if (found == thumbnails.end()) return std::nullopt;
  return found->second;
}

// The first desk toy with this id, else the preview toy when it has it.
std::optional<Json> find_toy(const Json& snapshot, const Json& toy_id) {
  const Json& state = member_or_null(snapshot, "state");
  const Json& toys = member_or_null(state, "toys");
  if (toys.is_array()) {
    for (const Json& toy : toys) {
      if (json_strict_equal(member_or_null(toy, "id"), toy_id)) return toy;
    }
  }
  const Json& preview = member_or_null(state, "preview");
  if (preview.is_object() && json_strict_equal(member_or_null(preview, "id"), toy_id)) {
    return preview;
  }
  return std::nullopt;
}

void announce_change(const AppHandle& app, const Designs& designs) {
  // The list is copied under the store's lock, which is released before emit_all runs, so a
  // listener that reads the designs does not meet a held lock.
  app.desktop().emit_all(kDesignsChanged, list_designs(designs));
}

}  // namespace

Json designs_list(const Designs& designs) {
  return list_designs(designs);
}

Json designs_save(const AppHandle& app, const Engine& engine, Designs& designs,
                  const UsageEventSink& track_event, const Json& toy_id, const Json& name) {
  const auto toy = find_toy(current_snapshot(engine), toy_id);
  if (!toy) return failure("This toy has been removed. Select another toy.");
  // A toy without a thumbnail is still saved; its record then has no image.
  const auto image = thumbnail_for(engine, toy_id);

  NewDesign added = add_design(designs, *toy, name, image);
  if (!added.record) return failure(std::move(added.error));

  // The sink may be empty, and calling an empty std::function throws, hence the test.
  if (track_event) track_event("design_saved", Json{{"type", member_or_null(*toy, "type")}});
  announce_change(app, designs);
  return Json{{"designId", (*added.record)["id"]}, {"ok", true}};
}

Json designs_update(const AppHandle& app, const Engine& engine, Designs& designs, const Json& id,
                    const Json& toy_id, const Json& scale) {
  // The snapshot stays in a local variable because preview may refer into it until the end of the
  // update.
  const Json snapshot = current_snapshot(engine);
  const Json& preview = member_or_null(member_or_null(snapshot, "state"), "preview");
  if (!json_strict_equal(member_or_null(preview, "id"), toy_id)) {
    return failure("This design is no longer open.");
  }
  const auto image = thumbnail_for(engine, toy_id);

  // The store looks for a design with both this id and the preview's type. The scale comes from
  // the caller and not from the preview toy.
  if (auto error = update_design(designs, id, preview, scale, image)) return failure(*error);
  announce_change(app, designs);
  return Json{{"ok", true}};
}

Json designs_delete(const AppHandle& app, Designs& designs, const Json& id) {
  // delete_design reports success even when it removes nothing, so an unknown id has to be caught
  // here. The two calls take the lock one after the other, which works because the store does not
  // allow it to be taken twice at once.
  if (!get_design(designs, id)) return failure("That design no longer exists.");
  if (auto error = delete_design(designs, id)) return failure(*error);
  announce_change(app, designs);
  return Json{{"ok", true}};
}

}  // namespace tumblora
