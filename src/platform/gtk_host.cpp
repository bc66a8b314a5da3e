// The desktop host on GTK 3 and WebKitGTK 4.1: windows by label, each with a web view showing the
// embedded page from the custom scheme, the page bridge (script messages with replies, events by
// evaluating a call of a named function), navigation and new-window refusal, and the event loop.
#include "platform/gtk_host.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "context/context.hpp"
#include "platform/gtk_automation.hpp"
#include "platform/gtk_clipboard_opener.hpp"
#include "platform/gtk_paint_probe.hpp"
#include "platform/page_bridge.hpp"
#include "support/main_thread.hpp"

namespace tumblora::platform {

namespace {

class GtkHost;

// One window with its web view. Lives in the host's map from creation until the window is
// destroyed; touched only on the main thread.
struct PageWindow {
  GtkHost* host = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content_manager = nullptr;
  // Event name → listener ids of the page now shown; cleared when a new page is committed.
  std::map<std::string, std::set<uint64_t>, std::less<>> listeners;
  WindowEventHandler event_handler;
  // When the page's process ended and the page was loaded again, newest last.
  std::deque<std::chrono::steady_clock::time_point> page_reloads;
  // Set once the page was given up: the window then shows this text instead.
  std::string failure_text;
};

// A page whose process keeps ending is loaded again at most this often in this time.
constexpr size_t kPageReloadLimit = 3;
constexpr std::chrono::seconds kPageReloadWindow{60};
constexpr const char* kPageFailureText =
    "This window stopped working. Quit Tumblora and start it again to use it.";

// Tasks queued for the main thread, run strictly in the order they were queued.
class MainQueue {
 public:
  void post(MainTask task) {
    bool schedule = false;
    {
      std::lock_guard guard(lock_);
      tasks_.push_back(std::move(task));
      schedule = !scheduled_;
      scheduled_ = true;
    }
    if (schedule) g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, this, nullptr);
  }

  ~MainQueue() {
    while (g_idle_remove_by_data(this)) {
    }
  }

 private:
  static gboolean drain(gpointer data) {
    auto* queue = static_cast<MainQueue*>(data);
    std::deque<MainTask> batch;
    {
      std::lock_guard guard(queue->lock_);
      batch.swap(queue->tasks_);
      if (batch.empty()) {
        queue->scheduled_ = false;
        return G_SOURCE_REMOVE;
      }
    }
    for (auto& task : batch) task();
    return G_SOURCE_CONTINUE;  // runs again and stops once nothing new has arrived
  }

  std::mutex lock_;
  std::deque<MainTask> tasks_;
  bool scheduled_ = false;
};

// The shared state of one page call's answer: the reply is answered once, on the main thread.
struct PendingReply {
  explicit PendingReply(WebKitScriptMessageReply* r) : reply(webkit_script_message_reply_ref(r)) {}
  ~PendingReply() {
    WebKitScriptMessageReply* owned = reply;
    run_on_main([owned] { webkit_script_message_reply_unref(owned); });
  }
  WebKitScriptMessageReply* reply;
  std::atomic<bool> answered{false};
};

std::string text_of(const GError* error) {
  return error && error->message ? error->message : "";
}

GdkPixbuf* pixbuf_of(const Icon& icon) {
  auto* pixels = new std::vector<uint8_t>(icon.rgba);
  return gdk_pixbuf_new_from_data(
      pixels->data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4),
      [](guchar*, gpointer data) { delete static_cast<std::vector<uint8_t>*>(data); }, pixels);
}

class GtkHost final : public DesktopHost {
 public:
  explicit GtkHost(HostSettings settings) : settings_(std::move(settings)) {
    // Moving windows and keeping them above others work only on X11 (Wayland refuses both), so
    // X11 comes first wherever it is available.
    gdk_set_allowed_backends("x11,*");
    if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open the display");
    if (settings_.context && settings_.context->default_window_icon) {
      GdkPixbuf* icon = pixbuf_of(*settings_.context->default_window_icon);
      gtk_window_set_default_icon(icon);
      g_object_unref(icon);
    }
  }

  ~GtkHost() override {
    // Windows hold pointers to this host: destroy them first (on the main thread, where the
    // host is destroyed once its loop has ended).
    destroying_ = true;
    while (!windows_.empty()) gtk_widget_destroy(windows_.begin()->second->window);
    set_main_loop(nullptr, std::thread::id());
    if (js_context_idle_) g_source_remove(js_context_idle_);
    if (js_context_) g_object_unref(js_context_);
    if (web_context_) g_object_unref(web_context_);
  }

  // --- Desktop -----------------------------------------------------------------------------

  void emit_all(std::string_view event, const Json& payload) override {
    deliver(std::nullopt, std::string(event), event_delivery_script(event, payload));
  }

  void emit_to(std::string_view label, std::string_view event, const Json& payload) override {
    deliver(std::string(label), std::string(event), event_delivery_script(event, payload));
  }

  bool has_window(std::string_view label) override {
    return on_main_with_result([&] { return find(label) != nullptr; });
  }

  bool create_window(const WindowConfig& config) override {
    return on_main_with_result([&] { return build_window(config); });
  }

  void set_window_title(std::string_view label, std::string_view title) override {
    with_window(label, [title = std::string(title)](PageWindow& w) {
      gtk_window_set_title(GTK_WINDOW(w.window), title.c_str());
    });
  }

  void show_window(std::string_view label) override {
    with_window(label, [](PageWindow& w) {
      gtk_window_deiconify(GTK_WINDOW(w.window));
      gtk_widget_show(w.window);
      gtk_window_present(GTK_WINDOW(w.window));
    });
  }

  void hide_window(std::string_view label) override {
    with_window(label, [](PageWindow& w) { gtk_widget_hide(w.window); });
  }

  bool is_window_visible(std::string_view label) override {
    return on_main_with_result([&] {
      PageWindow* w = find(label);
      return w && gtk_widget_get_visible(w->window);
    });
  }

  void set_window_event_handler(std::string_view label, WindowEventHandler handler) override {
    with_window(label, [handler = std::move(handler)](PageWindow& w) mutable {
      w.event_handler = std::move(handler);
    });
  }

  // GTK sizes and positions windows in logical pixels: the device pixels of the desktop are
  // divided by the window's scale factor here, and multiplied by it for the monitors.
  void set_window_size(std::string_view label, int32_t width, int32_t height) override {
    with_window(label, [width, height](PageWindow& w) {
      const int scale = std::max(1, gtk_widget_get_scale_factor(w.window));
      const auto logical = [scale](int32_t pixels) {
        return std::max(1, static_cast<int>((static_cast<int64_t>(pixels) + scale - 1) / scale));
      };
      gtk_window_resize(GTK_WINDOW(w.window), logical(width), logical(height));
    });
  }

  void set_window_position(std::string_view label, int32_t x, int32_t y) override {
    with_window(label, [x, y](PageWindow& w) {
      const int scale = std::max(1, gtk_widget_get_scale_factor(w.window));
      const auto logical = [scale](int32_t pixels) {
        const int64_t value = pixels;
        return static_cast<int>(value >= 0 ? value / scale : -((-value + scale - 1) / scale));
      };
      gtk_window_move(GTK_WINDOW(w.window), logical(x), logical(y));
    });
  }

  std::optional<std::vector<MonitorInfo>> monitors() override {
    return on_main_with_result([]() -> std::optional<std::vector<MonitorInfo>> {
      GdkDisplay* display = gdk_display_get_default();
      if (!display) return std::nullopt;
      std::vector<MonitorInfo> list;
      const int count = gdk_display_get_n_monitors(display);
      for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (!monitor) continue;
        const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
        GdkRectangle bounds{};
        GdkRectangle work_area{};
        gdk_monitor_get_geometry(monitor, &bounds);
        gdk_monitor_get_workarea(monitor, &work_area);
        const auto device = [scale](const GdkRectangle& r) {
          return ScreenRect{r.x * scale, r.y * scale, r.width * scale, r.height * scale};
        };
        list.push_back(MonitorInfo{device(bounds), device(work_area), static_cast<double>(scale)});
      }
      return list;
    });
  }

  void set_exit_request_handler(ExitRequestHandler handler) override {
    run_on_main([this, handler = std::move(handler)]() mutable {
      exit_request_handler_ = std::move(handler);
    });
  }

  std::optional<std::string> write_clipboard_text(std::string_view text) override {
    return on_main_with_result([&] { return gtk_write_clipboard_text(text); });
  }

  void reveal_file(const std::filesystem::path& file) override {
    run_on_main([file] { gtk_reveal_file(file); });
  }

  // --- DesktopHost -------------------------------------------------------------------------

  void set_invoke_handler(InvokeHandler handler) override { invoke_handler_ = std::move(handler); }

  void start(std::function<void()> on_ready) override {
    set_main_loop([this](MainTask task) { queue_.post(std::move(task)); },
                  std::this_thread::get_id());
    queue_.post([this, on_ready = std::move(on_ready)] {
      if (settings_.context) {
        for (const auto& config : settings_.context->config.windows) {
          if (config.create) build_window(config);
        }
      }
      if (on_ready) on_ready();
    });
  }

  int run_loop() override {
    loop_running_ = true;
    gtk_main();
    loop_running_ = false;
    return exit_code_;
  }

  void exit(int code) override {
    run_on_main([this, code] {
      exit_code_ = code;
      if (loop_running_) gtk_main_quit();
    });
  }

  // --- for tests and diagnostics -------------------------------------------------------------

  void run_function(std::string_view label, std::string body,
                    std::function<void(bool, std::string)> done) {
    run_on_main([this, label = std::string(label), body = std::move(body),
                 done = std::move(done)]() mutable {
      PageWindow* w = find(label);
      if (!w) {
        done(false, "no window " + label);
        return;
      }
      auto* callback = new std::function<void(bool, std::string)>(std::move(done));
      webkit_web_view_call_async_javascript_function(
          w->view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr,
          nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(bool, std::string)>> done(
                static_cast<std::function<void(bool, std::string)>*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            if (!value) {
              std::string text = text_of(error);
              g_clear_error(&error);
              (*done)(false, text);
              return;
            }
            char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
            std::string text = json ? json : "null";
            g_free(json);
            g_object_unref(value);
            (*done)(true, text);
          },
          callback);
    });
  }

  std::string failure_of(std::string_view label) {
    return on_main_with_result([&]() -> std::string {
      PageWindow* w = find(label);
      return w ? w->failure_text : "";
    });
  }

  std::string uri_of(std::string_view label) {
    return on_main_with_result([&]() -> std::string {
      PageWindow* w = find(label);
      const char* uri = w ? webkit_web_view_get_uri(w->view) : nullptr;
      return uri ? uri : "";
    });
  }

 private:
  template <class Function>
  auto on_main_with_result(Function function) -> decltype(function()) {
    if (on_main_thread()) return function();
    std::packaged_task<decltype(function())()> task(std::move(function));
    auto result = task.get_future();
    run_on_main([&task] { task(); });
    return result.get();
  }

  template <class Function>
  void with_window(std::string_view label, Function function) {
    run_on_main([this, label = std::string(label), function = std::move(function)]() mutable {
      if (PageWindow* w = find(label)) function(*w);
    });
  }

  PageWindow* find(std::string_view label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
  }

  // The main window's view for a WebDriver session, built again from its settings if closed.
  WebKitWebView* main_view() {
    if (!find("main") && settings_.context) {
      if (const WindowConfig* config = settings_.context->window_config("main")) {
        build_window(*config);
      }
    }
    PageWindow* w = find("main");
    return w ? w->view : nullptr;
  }

  void deliver(std::optional<std::string> label, std::string event, std::string script) {
    run_on_main(
        [this, label = std::move(label), event = std::move(event), script = std::move(script)] {
          for (auto& [window_label, w] : windows_) {
            if (label && *label != window_label) continue;
            auto it = w->listeners.find(event);
            if (it == w->listeners.end() || it->second.empty()) continue;
            webkit_web_view_evaluate_javascript(w->view, script.c_str(),
                                                static_cast<gssize>(script.size()), nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
          }
        });
  }

  WebKitWebContext* web_context() {
    if (web_context_) return web_context_;
    std::filesystem::path folder;
    if (settings_.website_data_folder) folder = settings_.website_data_folder();
    WebKitWebsiteDataManager* manager = nullptr;
    if (!folder.empty()) {
      const std::string data = (folder / "data").string();
      const std::string cache = (folder / "cache").string();
      manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                "base-cache-directory", cache.c_str(), nullptr);
    } else {
      manager = webkit_website_data_manager_new_ephemeral();
    }
    web_context_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    const std::string scheme(kPageScheme);
    webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(),
                                           &GtkHost::on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    if (settings_.automation && settings_.context) {
      allow_automation(web_context_, settings_.context->config.product_name,
                       settings_.context->package.version, [this] { return main_view(); });
    }
    return web_context_;
  }

  // The context in which answers to the pages are built. Starting it takes a while, so it is made
  // once a page has started loading and the main thread is idle, or at the first answer if sooner.
  JSCContext* js_context() {
    if (!js_context_) js_context_ = jsc_context_new();
    return js_context_;
  }

  void make_js_context_when_idle() {
    if (js_context_ || js_context_idle_) return;
    js_context_idle_ = g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer data) {
          auto* host = static_cast<GtkHost*>(data);
          host->js_context_idle_ = 0;
          host->js_context();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }

  bool build_window(const WindowConfig& config) {
    if (find(config.label)) return false;
    auto page = std::make_unique<PageWindow>();
    PageWindow* w = page.get();
    w->host = this;
    w->label = config.label;

    w->content_manager = webkit_user_content_manager_new();
    const std::string script_text(bridge_script());
    WebKitUserScript* script =
        webkit_user_script_new(script_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(w->content_manager, script);
    webkit_user_script_unref(script);
    const std::string signal =
        "script-message-with-reply-received::" + std::string(kMessageHandler);
    g_signal_connect(w->content_manager, signal.c_str(), G_CALLBACK(&GtkHost::on_script_message),
                     w);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        w->content_manager, std::string(kMessageHandler).c_str(), nullptr);

    // A view can be driven by WebDriver only when it is built so (the property is construct-only).
    w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context(),
                                           "user-content-manager", w->content_manager,
                                           "is-controlled-by-automation",
                                           settings_.automation ? TRUE : FALSE, nullptr));
    WebKitSettings* web_settings = webkit_web_view_get_settings(w->view);
    webkit_settings_set_javascript_can_open_windows_automatically(web_settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(web_settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(web_settings, FALSE);
    webkit_settings_set_enable_developer_extras(web_settings, FALSE);
    // Under WebDriver the page's console goes to standard output, into the driver's log.
    if (settings_.automation) {
      webkit_settings_set_enable_write_console_messages_to_stdout(web_settings, TRUE);
    }
    if (config.background_color) {
      const auto& c = *config.background_color;
      const GdkRGBA rgba{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
      webkit_web_view_set_background_color(w->view, &rgba);
    }
    g_signal_connect(w->view, "decide-policy", G_CALLBACK(&GtkHost::on_decide_policy), w);
    g_signal_connect(w->view, "load-changed", G_CALLBACK(&GtkHost::on_load_changed), w);
    g_signal_connect(w->view, "web-process-terminated",
                     G_CALLBACK(&GtkHost::on_web_process_terminated), w);
    if (!config.drag_drop_enabled) gtk_drag_dest_unset(GTK_WIDGET(w->view));

    GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    w->window = GTK_WIDGET(window);
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_default_size(window, static_cast<int>(config.width),
                                static_cast<int>(config.height));
    GdkGeometry geometry{};
    int hints = 0;
    if (config.min_width || config.min_height) {
      geometry.min_width = static_cast<int>(config.min_width.value_or(0));
      geometry.min_height = static_cast<int>(config.min_height.value_or(0));
      hints |= GDK_HINT_MIN_SIZE;
    }
    if (config.max_width || config.max_height) {
      geometry.max_width = static_cast<int>(config.max_width.value_or(G_MAXSHORT));
      geometry.max_height = static_cast<int>(config.max_height.value_or(G_MAXSHORT));
      hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints) gtk_window_set_geometry_hints(window, nullptr, &geometry, GdkWindowHints(hints));
    gtk_window_set_decorated(window, config.decorations);
    gtk_window_set_resizable(window, config.resizable);
    gtk_window_set_deletable(window, config.closable);
    gtk_window_set_keep_above(window, config.always_on_top);
    gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
    gtk_window_set_skip_pager_hint(window, config.skip_taskbar);
    gtk_window_set_accept_focus(window, config.focusable);
    gtk_window_set_focus_on_map(window, config.focus);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(w->view));
    if (config.label == "main") probe_first_matching_paint(w->content_manager, w->window);
    gtk_widget_show(GTK_WIDGET(w->view));
    g_signal_connect(window, "destroy", G_CALLBACK(&GtkHost::on_window_destroyed), w);
    g_signal_connect(window, "delete-event", G_CALLBACK(&GtkHost::on_delete_event), w);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(&GtkHost::on_focus_change), w);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(&GtkHost::on_focus_change), w);

    windows_.emplace(config.label, std::move(page));
    webkit_web_view_load_uri(w->view, page_address(config.url).c_str());
    make_js_context_when_idle();
    if (config.visible) gtk_widget_show(GTK_WIDGET(window));
    return true;
  }

  static void on_window_destroyed(GtkWidget*, gpointer data) {
    auto* w = static_cast<PageWindow*>(data);
    GtkHost* host = w->host;
    g_signal_handlers_disconnect_by_data(w->content_manager, w);
    g_signal_handlers_disconnect_by_data(w->view, w);
    webkit_user_content_manager_unregister_script_message_handler(
        w->content_manager, std::string(kMessageHandler).c_str());
    g_object_unref(w->content_manager);
    if (!w->failure_text.empty()) {  // the view was taken out of the window: ours to end
      gtk_widget_destroy(GTK_WIDGET(w->view));
      g_object_unref(w->view);
    }
    host->windows_.erase(w->label);  // frees w
    if (host->windows_.empty()) host->on_last_window_closed();
  }

  // The system asks to end the program once no window is left: only the handler may allow it.
  void on_last_window_closed() {
    if (destroying_ || !loop_running_ || !exit_request_handler_) return;
    const ExitRequestHandler handler = exit_request_handler_;
    if (handler()) exit(0);
  }

  // A close request (the window manager's or the keyboard's) closes the window unless its
  // handler keeps it.
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<PageWindow*>(data);
    if (!w->event_handler) return FALSE;
    const WindowEventHandler handler = w->event_handler;  // may be replaced while it runs
    return handler(WindowEvent::close_requested) ? TRUE : FALSE;
  }

  static gboolean on_focus_change(GtkWidget*, GdkEventFocus* event, gpointer data) {
    auto* w = static_cast<PageWindow*>(data);
    if (w->event_handler) {
      const WindowEventHandler handler = w->event_handler;
      handler(event->in ? WindowEvent::focus_gained : WindowEvent::focus_lost);
    }
    return FALSE;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<PageWindow*>(data)->listeners.clear();
  }

  // A page whose process ended is loaded again, up to a limit: a page that crashes on every load
  // would otherwise be restarted forever. Past the limit the window shows its own text.
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason,
                                        gpointer data) {
    auto* w = static_cast<PageWindow*>(data);
    const auto now = std::chrono::steady_clock::now();
    while (!w->page_reloads.empty() && now - w->page_reloads.front() >= kPageReloadWindow) {
      w->page_reloads.pop_front();
    }
    if (w->page_reloads.size() < kPageReloadLimit) {
      w->page_reloads.push_back(now);
      webkit_web_view_reload(view);
      return;
    }
    std::fprintf(stderr,
                 "[window] the page of window %s stopped %zu times within %lld s; it is not loaded "
                 "again\n",
                 w->label.c_str(), kPageReloadLimit + 1,
                 static_cast<long long>(kPageReloadWindow.count()));
    show_failure(*w, kPageFailureText);
  }

  // Puts a text in place of the window's view. The view stays alive (other code may still address
  // it) until the window is destroyed.
  static void show_failure(PageWindow& w, const char* text) {
    if (!w.failure_text.empty()) return;
    w.failure_text = text;
    g_object_ref(w.view);
    gtk_container_remove(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
    GtkWidget* label = gtk_label_new(text);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_container_add(GTK_CONTAINER(w.window), label);
    gtk_widget_show(label);
  }

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* host = static_cast<GtkHost*>(data);
    PageResponse page{404, "text/plain", "Not found"};
    // The path as the address spells it: decoding it first would turn "%3F" into a query and
    // "%2E" into a dot, and serve files under names that are not theirs.
    GUri* uri =
        g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
    if (uri && g_strcmp0(g_uri_get_host(uri), std::string(kPageHost).c_str()) == 0 &&
        host->settings_.context) {
      const char* method = webkit_uri_scheme_request_get_http_method(request);
      page = serve_page_request(host->settings_.context->page_files, method ? method : "GET",
                                g_uri_get_path(uri));
    }
    if (uri) g_uri_unref(uri);
    GBytes* bytes = g_bytes_new(page.body.data(), page.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(page.body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(page.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, page.content_type.c_str());
    if (page.status == 405) {
      SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
      soup_message_headers_append(headers, "Allow", "GET");
      webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    }
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    auto* w = static_cast<PageWindow*>(data);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string_view address = uri ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_page(address)) {
      return FALSE;  // the page itself: the default (load it)
    }
    const guint modifiers = webkit_navigation_action_get_modifiers(action);
    LinkActivation link;
    link.link_clicked =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    link.button = webkit_navigation_action_get_mouse_button(action);
    link.ctrl = modifiers & GDK_CONTROL_MASK;
    link.shift = modifiers & GDK_SHIFT_MASK;
    link.alt = modifiers & GDK_MOD1_MASK;
    link.meta = modifiers & (GDK_META_MASK | GDK_SUPER_MASK);
    link.new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    link.uri = address;
    if (w->host->settings_.open_links_with_system && opens_with_system(link)) {
      gtk_show_uri_on_window(GTK_WINDOW(w->window), uri, GDK_CURRENT_TIME, nullptr);
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer data) {
    auto* w = static_cast<PageWindow*>(data);
    w->host->handle_message(*w, value, reply);
    return TRUE;
  }

  Responder responder_for(WebKitScriptMessageReply* reply) {
    auto pending = std::make_shared<PendingReply>(reply);
    JSCContext* js = js_context();
    return [pending, js](CommandAnswer answer) {
      if (pending->answered.exchange(true)) return;
      run_on_main([pending, js, answer = std::move(answer)] {
        if (answer.resolved) {
          const std::string json = dump_compact(answer.value);
          JSCValue* value = jsc_value_new_from_json(js, json.c_str());
          if (value) {
            webkit_script_message_reply_return_value(pending->reply, value);
            g_object_unref(value);
            return;
          }
          webkit_script_message_reply_return_error_message(pending->reply,
                                                           "The answer could not be read.");
          return;
        }
        webkit_script_message_reply_return_error_message(pending->reply, answer.error.c_str());
      });
    };
  }

  void handle_message(PageWindow& w, JSCValue* value, WebKitScriptMessageReply* reply) {
    Responder respond = responder_for(reply);
    const char* uri = webkit_web_view_get_uri(w.view);
    if (!uri || !is_own_page(uri)) {
      respond(CommandAnswer::reject("Calls are accepted only from the application's own page."));
      return;
    }
    char* json = jsc_value_to_json(value, 0);
    auto message = parse_page_message(json ? json : "");
    g_free(json);
    if (!message) {
      respond(CommandAnswer::reject("The call could not be read."));
      return;
    }
    if (is_desktop_command(message->command)) {
      handle_desktop_command(w, *message, respond);
      return;
    }
    if (!invoke_handler_ || !invoke_handler_(message->command, message->args, respond)) {
      respond(CommandAnswer::reject(command_not_found(message->command)));
    }
  }

  void handle_desktop_command(PageWindow& w, const PageMessage& message, const Responder& respond) {
    const bool granted =
        settings_.context &&
        settings_.context->command_access.allows(message.command, w.label, ExecutionContext::local);
    if (!granted) {
      respond(CommandAnswer::reject("Command " + message.command + " not allowed on window " +
                                    w.label));
      return;
    }
    const Json& event = member_or_null(message.args, "event");
    const Json& id = member_or_null(message.args, "id");
    if (!event.is_string() || !valid_event_name(event.get_ref<const std::string&>()) ||
        !is_unsigned_integer(id)) {
      respond(CommandAnswer::reject("invalid args for command " + message.command));
      return;
    }
    const auto& name = event.get_ref<const std::string&>();
    const uint64_t listener =
        id.is_number_unsigned() ? id.get<uint64_t>() : static_cast<uint64_t>(id.get<int64_t>());
    if (message.command == kListenCommand) {
      w.listeners[name].insert(listener);
      respond(CommandAnswer::resolve(listener));
    } else if (message.command == kUnlistenCommand) {
      if (auto it = w.listeners.find(name); it != w.listeners.end()) it->second.erase(listener);
      respond(CommandAnswer::resolve(nullptr));
    } else {
      respond(CommandAnswer::reject(command_not_found(message.command)));
    }
  }

  HostSettings settings_;
  InvokeHandler invoke_handler_;
  MainQueue queue_;
  WebKitWebContext* web_context_ = nullptr;
  JSCContext* js_context_ = nullptr;
  guint js_context_idle_ = 0;
  std::map<std::string, std::unique_ptr<PageWindow>, std::less<>> windows_;
  std::atomic<bool> loop_running_{false};
  int exit_code_ = 0;
  ExitRequestHandler exit_request_handler_;
  bool destroying_ = false;
};

}  // namespace

std::shared_ptr<DesktopHost> make_gtk_host(HostSettings settings) {
  return std::make_shared<GtkHost>(std::move(settings));
}

void run_page_function(DesktopHost& host, std::string_view label, std::string body,
                       std::function<void(bool, std::string)> done) {
  static_cast<GtkHost&>(host).run_function(label, std::move(body), std::move(done));
}

std::string page_uri(DesktopHost& host, std::string_view label) {
  return static_cast<GtkHost&>(host).uri_of(label);
}

std::string page_failure_text(DesktopHost& host, std::string_view label) {
  return static_cast<GtkHost&>(host).failure_of(label);
}

}  // namespace tumblora::platform
