/*
 * Shows a tray icon by exporting a status item and its menu on the session bus and announcing the
 * item to the panel's watcher. show() builds everything in order: connection, menu, exported
 * object, bus name, and last the watch that triggers registration. From then on GLib callbacks do
 * the work: the panel reads properties and calls methods, and clicks reach the caller through the
 * stored handlers. Those callbacks get the service's own address as their data, and what they read
 * is filled in before the watch starts.
 */
#include "platform/gtk_tray.hpp"

#include <gio/gio.h>
#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <map>

#include "platform/shortcut_accelerator.hpp"
#include "platform/status_icon_pixmap.hpp"

namespace tumblora::platform {

namespace {

// Registration passes only a bus name, so the watcher looks for the item at this customary path.
constexpr const char* kItemPath = "/StatusNotifierItem";
// Used both for the menu server and as the item's Menu property; the two must agree or the panel
// finds no menu.
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";

// GDBus answers introspection and checks incoming calls against this description. A property added
// here also needs a branch in on_get_property that returns the declared type.
constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The text is copied before the error is freed. Clearing also sets the caller's pointer back to
// null, which GLib requires before the same variable is passed to another call.
std::string take_error(GError*& error) {
  std::string text = error && error->message ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

// The element type is given explicitly because an empty array has no child to take it from.
GVariant* empty_pixmaps() {
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

class GtkTrayService final : public TrayService {
 public:
  // The name watch and the exported object depend on the connection, so they are ended before its
  // reference is dropped. Ids of 0 and null pointers mark steps that show() did not reach, so this
  // also works after a show() that stopped midway.
  ~GtkTrayService() override {
    if (watch_id_) g_bus_unwatch_name(watch_id_);
    if (connection_ && object_id_) g_dbus_connection_unregister_object(connection_, object_id_);
    if (menu_server_) g_object_unref(menu_server_);
    if (menu_root_) g_object_unref(menu_root_);
    if (connection_) g_object_unref(connection_);
  }

  // Returns nothing on success and a readable reason on failure. A service shows one icon: once a
  // connection is held, a further call is refused and the first specification and handlers stay in
  // use.
  std::optional<std::string> show(const TraySpec& spec, TrayHandlers handlers) override {
    if (connection_) return std::string("the tray icon is shown already");
    spec_ = spec;
    handlers_ = std::move(handlers);
    pixmap_ = argb32_pixmap(spec_.icon);

    GError* error = nullptr;
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection_) return "no session bus: " + take_error(error);

    // Built before the item is exported, so the menu path is already served when a panel reads the
    // Menu property.
    build_menu();

    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, &error);
    if (!node) return "the tray item cannot be described: " + take_error(error);
    // The null entry is the property setter, which is not needed as every property in the
    // description is read-only.
    static const GDBusInterfaceVTable vtable = {
        &GtkTrayService::on_method_call, &GtkTrayService::on_get_property, nullptr, {}};
    object_id_ = g_dbus_connection_register_object(connection_, kItemPath, node->interfaces[0],
                                                   &vtable, this, nullptr, &error);
    // The registration holds its own reference to the interface description, so the parsed node
    // can go whether or not the export succeeded.
    g_dbus_node_info_unref(node);
    if (!object_id_) return "the tray item cannot be exported: " + take_error(error);

    // The process id keeps the names of several running instances apart: process 4321 asks for
    // org.kde.StatusNotifierItem-4321-1. The final number is fixed, so a process has one such
    // name.
    bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
    if (auto problem = request_name()) return problem;

    // A missing watcher is no failure: the caller is told and the watch below still starts.
    if (!watcher_running()) {
      notice(
          "No StatusNotifierWatcher on the session bus: the tray icon appears once a panel that "
          "shows status icons starts.");
    }
    // Registers now when a watcher runs, and again whenever one appears (a panel restart).
    watch_id_ = g_bus_watch_name_on_connection(
        connection_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        &GtkTrayService::on_watcher_appeared, nullptr, this, nullptr);
    return std::nullopt;
  }

 private:
  void notice(const std::string& text) {
    if (handlers_.on_notice) handlers_.on_notice(text);
  }

  // Turns the specification's items into dbusmenu items under one root. Dbusmenu numbers its items
  // itself, so item_ids_ records which number belongs to which of the caller's ids; separators get
  // no entry and no activation handler.
  void build_menu() {
    menu_server_ = dbusmenu_server_new(kMenuPath);
    menu_root_ = dbusmenu_menuitem_new();
    for (const auto& item : spec_.items) {
      DbusmenuMenuitem* child = dbusmenu_menuitem_new();
      if (item.separator) {
        dbusmenu_menuitem_property_set(child, DBUSMENU_MENUITEM_PROP_TYPE,
                                       DBUSMENU_CLIENT_TYPES_SEPARATOR);
      } else {
        dbusmenu_menuitem_property_set(child, DBUSMENU_MENUITEM_PROP_LABEL, item.text.c_str());
        dbusmenu_menuitem_property_set_bool(child, DBUSMENU_MENUITEM_PROP_ENABLED, TRUE);
        if (item.accelerator) set_shortcut(child, *item.accelerator);
        item_ids_[dbusmenu_menuitem_get_id(child)] = item.id;
        g_signal_connect(child, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                         G_CALLBACK(&GtkTrayService::on_item_activated), this);
      }
      dbusmenu_menuitem_child_append(menu_root_, child);
      // The root holds its own reference from the append on, so the one from creation is released.
      g_object_unref(child);
    }
    // Set after all children are appended, so the server starts out with the complete menu.
    dbusmenu_server_set_root(menu_server_, menu_root_);
  }

  // Sets the shortcut shown beside a menu item. Text that cannot be parsed leaves the item without
  // a shortcut but otherwise usable.
  static void set_shortcut(DbusmenuMenuitem* item, const std::string& text) {
    const auto accelerator = parse_accelerator(text);
    if (!accelerator) return;
    GVariantBuilder keys;
    g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
    for (const auto& key : menu_shortcut_keys(*accelerator)) {
      g_variant_builder_add(&keys, "s", key.c_str());
    }
    // The property is a list of combinations, each a list of key names; this one holds a single
    // combination, hence the two nested builders.
    GVariantBuilder combinations;
    g_variant_builder_init(&combinations, G_VARIANT_TYPE("aas"));
    g_variant_builder_add_value(&combinations, g_variant_builder_end(&keys));
    dbusmenu_menuitem_property_set_variant(item, DBUSMENU_MENUITEM_PROP_SHORTCUT,
                                           g_variant_builder_end(&combinations));
  }

  // Asks the bus daemon for bus_name_ and blocks until it answers. With the do-not-queue flag a
  // name held by another connection is refused at once instead of being granted later, and any
  // reply but primary owner becomes an error text.
  std::optional<std::string> request_name() {
    GError* error = nullptr;
    constexpr guint32 kDoNotQueue = 4;
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", bus_name_.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) return "the tray item's bus name cannot be had: " + take_error(error);
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    constexpr guint32 kPrimaryOwner = 1;
    if (result != kPrimaryOwner) return "the tray item's bus name " + bus_name_ + " is taken";
    return std::nullopt;
  }

  // Asks the bus whether the watcher's name has an owner. A failed call counts as no; the answer
  // decides only about the notice, not about registration.
  bool watcher_running() {
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!reply) return false;
    // GVariant writes a boolean as a gboolean, which is as wide as an int, so a C++ bool would be
    // too small here.
    gboolean has_owner = FALSE;
    g_variant_get(reply, "(b)", &has_owner);
    g_variant_unref(reply);
    return has_owner;
  }

  // Runs for each new owner of the watcher's name. The call goes to that owner's unique name, so
  // it reaches the very process that appeared, and it is asynchronous so that a slow panel does
  // not hold up the main loop.
  static void on_watcher_appeared(GDBusConnection* connection, const gchar*, const gchar* owner,
                                  gpointer data) {
    auto* self = static_cast<GtkTrayService*>(data);
    g_dbus_connection_call(
        connection, owner, kWatcherPath, kWatcherInterface, "RegisterStatusNotifierItem",
        g_variant_new("(s)", self->bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        &GtkTrayService::on_registered, self);
  }

  // Finishes the call begun in on_watcher_appeared. A refusal is only a notice; the watch stays,
  // so the next watcher is tried again.
  static void on_registered(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply) {
      g_variant_unref(reply);
      return;
    }
    static_cast<GtkTrayService*>(data)->notice("The panel refused the tray icon: " +
                                               take_error(error));
  }

  static void on_item_activated(DbusmenuMenuitem* item, guint, gpointer data) {
    auto* self = static_cast<GtkTrayService*>(data);
    const auto it = self->item_ids_.find(dbusmenu_menuitem_get_id(item));
    if (it != self->item_ids_.end() && self->handlers_.on_menu_item) {
      // Copied so that the handler's argument does not depend on the map entry while the handler
      // runs.
      const std::string id = it->second;
      self->handlers_.on_menu_item(id);
    }
  }

  // Translates the panel's calls into icon events: Activate is the left button, SecondaryActivate
  // the middle and ContextMenu the right. The call's coordinates are not passed on.
  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                             gpointer data) {
    auto* self = static_cast<GtkTrayService*>(data);
    // Answered first, so that the panel does not wait for the handler. Each invocation is answered
    // exactly once, and none of these methods returns a value.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    const std::string name(method);
    TrayIconEvent event;
    if (name == "Activate") {
      event.button = TrayButton::left;
    } else if (name == "SecondaryActivate") {
      event.button = TrayButton::middle;
    } else if (name == "ContextMenu") {
      event.button = TrayButton::right;
    } else {
      return;  // scrolling over the icon does nothing
    }
    if (self->handlers_.on_icon_event) self->handlers_.on_icon_event(event);
  }

  // Each branch returns a new value of the type declared in the description. Returning null
  // requires the error to be set, as the last lines do for an unknown name.
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError** error, gpointer data) {
    auto* self = static_cast<GtkTrayService*>(data);
    const std::string name(property);
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(self->spec_.id.c_str());
    if (name == "Title") return g_variant_new_string(self->spec_.title.c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconPixmap") return self->icon_pixmaps();
    if (name == "ToolTip") {
      // The fields are icon name, icon pixmaps, title and text; the tooltip goes in as the title.
      // The "@" takes the ready-made array as it is.
      return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), self->spec_.tooltip.c_str(), "");
    }
    // False tells the panel that the item handles activation itself, so a primary click should
    // come as Activate rather than open the menu.
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (name == "Menu") return g_variant_new_object_path(kMenuPath);
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return empty_pixmaps();
    if (name == "IconThemePath" || name == "IconName" || name == "OverlayIconName" ||
        name == "AttentionIconName" || name == "AttentionMovieName") {
      return g_variant_new_string("");
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
    return nullptr;
  }

  // Wraps the icon as an array of one (width, height, bytes) entry, or as an empty array when
  // there are no pixels. The bytes are copied into the variant, so pixmap_ can serve every later
  // read.
  GVariant* icon_pixmaps() const {
    if (pixmap_.empty()) return empty_pixmaps();
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap_.data(), pixmap_.size(), 1);
    GVariant* pixmap = g_variant_new("(ii@ay)", static_cast<gint32>(spec_.icon.width),
                                     static_cast<gint32>(spec_.icon.height), bytes);
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &pixmap, 1);
  }

  TraySpec spec_;
  TrayHandlers handlers_;
  std::vector<uint8_t> pixmap_;
  GDBusConnection* connection_ = nullptr;
  guint object_id_ = 0;
  guint watch_id_ = 0;
  std::string bus_name_;
  DbusmenuServer* menu_server_ = nullptr;
  DbusmenuMenuitem* menu_root_ = nullptr;
  // Dbusmenu item number to the caller's item id, filled by build_menu and read on activation.
  std::map<gint, std::string> item_ids_;
};

}  // namespace

std::shared_ptr<TrayService> make_gtk_tray_service() {
  return std::make_shared<GtkTrayService>();
}

}  // namespace tumblora::platform
