/*
 * Puts text on the clipboard and has a file shown in the file manager, both through callbacks that
 * outlast the calling function. Clipboard text lives in a heap string that GTK holds until the
 * selection is replaced or cleared. A reveal request passes as one heap object from the bus lookup
 * to the ShowItems reply, and each callback takes ownership on entry. A missing bus or a failed
 * call ends in opening the folder.
 */
#include "platform/gtk_clipboard_opener.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>

namespace tumblora::platform {

namespace {

constexpr int kRevealCallTimeoutMs = 5'000;

void provide_text(GtkClipboard*, GtkSelectionData* selection, guint, gpointer owner) {
  const auto* text = static_cast<const std::string*>(owner);
  gtk_selection_data_set_text(selection, text->data(), static_cast<gint>(text->size()));
}

void forget_text(GtkClipboard*, gpointer owner) {
  delete static_cast<std::string*>(owner);
}

struct RevealRequest {
  std::string file_uri;
  std::string folder_uri;
};

void open_folder(std::unique_ptr<RevealRequest> request) {
  g_app_info_launch_default_for_uri_async(request->folder_uri.c_str(), nullptr, nullptr, nullptr,
                                          nullptr);
}

void on_show_items_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) {
    g_variant_unref(reply);
    return;
  }
  // The error only selects the fallback; its text is dropped because the outcome is not reported.
  g_clear_error(&error);
  open_folder(std::move(request));
}

void on_session_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) {
    g_clear_error(&error);
    open_folder(std::move(request));
    return;
  }
  const gchar* uris[] = {request->file_uri.c_str(), nullptr};
  // `^as` copies the null-terminated array into the variant, so `uris` may end with this function.
  GVariant* arguments = g_variant_new("(^ass)", uris, "");
  // `release` hands the request to the reply callback, which also runs when the 5 second timeout
  // passes, so the request is freed exactly once.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", arguments, nullptr,
                         G_DBUS_CALL_FLAGS_NONE, kRevealCallTimeoutMs, nullptr, on_show_items_reply,
                         request.release());
  // The pending call holds its own reference to the connection.
  g_object_unref(bus);
}

std::optional<std::string> file_uri(const std::filesystem::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return std::nullopt;
  std::string text(uri);
  g_free(uri);
  return text;
}

}  // namespace

std::optional<std::string> gtk_write_clipboard_text(std::string_view text) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return "The clipboard is not available: there is no display.";
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  if (!clipboard) return "The clipboard is not available.";

  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, 0);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);

  // Other programs ask for the text later, when the caller's view may be gone, so the clipboard
  // gets its own copy.
  auto* owned = new std::string(text);
  const gboolean taken = gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count),
                                                     provide_text, forget_text, owned);
  gtk_target_table_free(targets, count);
  if (!taken) {
    delete owned;  // the clipboard never took it, so it will not release it either
    return "The clipboard refused the text.";
  }
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return std::nullopt;
}

void gtk_reveal_file(const std::filesystem::path& file) {
  std::error_code error;
  // A file URI needs an absolute path. Resolving first also gives a bare name a parent: `a.txt`
  // with /tmp as the current folder yields the folder /tmp.
  const std::filesystem::path absolute = std::filesystem::absolute(file, error);
  if (error) return;
  auto uri = file_uri(absolute);
  auto folder = file_uri(absolute.parent_path());
  if (!uri || !folder) return;
  auto* request = new RevealRequest{std::move(*uri), std::move(*folder)};
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_session_bus, request);
}

}  // namespace tumblora::platform
