// The desktop host on GTK 3 and WebKitGTK 4.1: windows by label, events to the pages that listen,
// the event loop, and the hand-over of the pages' messages.
#include "platform/gtk_host.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <stdexcept>
#include <thread>

#include "context/context.hpp"
#include "platform/gtk_automation.hpp"
#include "platform/gtk_clipboard_opener.hpp"
#include "platform/gtk_main_queue.hpp"
#include "platform/gtk_main_watches.hpp"
#include "platform/gtk_navigation_policy.hpp"
#include "platform/gtk_page_function.hpp"
#include "platform/gtk_page_messages.hpp"
#include "platform/gtk_page_window.hpp"
#include "platform/gtk_web_context.hpp"
#include "platform/page_bridge.hpp"
#include "support/main_thread.hpp"

namespace tumblora::platform {

namespace {

// The pixbuf does not copy the pixels it is given, so a copy of the icon's bytes stays on the heap
// until the callback frees it together with the pixbuf. Rows are packed at four bytes per pixel:
// an icon 32 pixels wide has a row stride of 128.
GdkPixbuf* pixbuf_of(const Icon& icon) {
  auto* pixels = new std::vector<uint8_t>(icon.rgba);
  return gdk_pixbuf_new_from_data(
      pixels->data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4),
      [](guchar*, gpointer data) { delete static_cast<std::vector<uint8_t>*>(data); }, pixels);
}

}  // namespace

// Keeps each window's record under its label in `windows_`, which is touched on the main thread
// only and has no lock. Calls from other threads go there through `run_on_main`; those that give a
// result wait for it. Window signals come back to the static handlers with the PageWindow as their
// data, so a record must not be freed while a signal can still reach it.
class GtkHost final : public DesktopHost {
 public:
  explicit GtkHost(HostSettings settings) : settings_(std::move(settings)) {
    // Moving windows and keeping them above others work only on X11 (Wayland refuses both), so
    // X11 comes first wherever it is available.
    gdk_set_allowed_backends("x11,*");
    // This opens the display, so the allowed backends must be set before it.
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
    // Takes out the callbacks that capture this host before the watches are dropped, so no new
    // watch can arrive behind `drop_all`.
    set_main_loop(nullptr, std::thread::id());
    watches_.drop_all();
    if (web_context_) g_object_unref(web_context_);
  }

  // --- Desktop -----------------------------------------------------------------------------

  void emit_all(std::string_view event, const Json& payload) override {
    // The script is built on the calling thread, so `payload` need not outlive this call when
    // delivery happens later. The missing label selects every window.
    deliver(std::nullopt, std::string(event), event_delivery_script(event, payload));
  }

  void emit_to(std::string_view label, std::string_view event, const Json& payload) override {
    deliver(std::string(label), std::string(event), event_delivery_script(event, payload));
  }

  bool has_window(std::string_view label) override {
    // Capturing by reference works because this call returns only after the task has given its
    // result. Calls without a result copy their arguments instead.
    return on_main_with_result([&] { return find(label) != nullptr; });
  }

  bool create_window(const WindowConfig& config) override {
    return on_main_with_result([&] { return build_window(config); });
  }

  void set_window_title(std::string_view label, std::string_view title) override {
    // The copy outlives the caller's view when the task runs later, and gives GTK the
    // null-terminated string it needs.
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
      // This reads the shown or hidden state only: a minimised or covered window still counts as
      // visible.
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
      // Rounds up, so the content is not smaller than asked: 801 device pixels at scale 2 give
      // (801 + 1) / 2 = 401. Zero and negative sizes become 1, because GTK needs a positive size.
      // The sum is 64-bit so that sizes near the int32_t limit do not overflow.
      const auto logical = [scale](int32_t pixels) {
        return std::max(1, static_cast<int>((static_cast<int64_t>(pixels) + scale - 1) / scale));
      };
      gtk_window_resize(GTK_WINDOW(w.window), logical(width), logical(height));
    });
  }

  void set_window_position(std::string_view label, int32_t x, int32_t y) override {
    with_window(label, [x, y](PageWindow& w) {
      const int scale = std::max(1, gtk_widget_get_scale_factor(w.window));
      // Rounds towards minus infinity on both sides of zero, since points left of or above the
      // origin are negative. At scale 2, 3 gives 1 and -3 gives -((3 + 1) / 2) = -2, where plain
      // division would give -1. The 64-bit value also allows the smallest int32_t to be negated.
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
        // GDK reports monitors in logical pixels, so each is multiplied by its own factor: 1920 by
        // 1080 at scale 2 becomes 3840 by 2160.
        const auto device = [scale](const GdkRectangle& r) {
          return ScreenRect{r.x * scale, r.y * scale, r.width * scale, r.height * scale};
        };
        list.push_back(MonitorInfo{device(bounds), device(work_area), static_cast<double>(scale)});
      }
      return list;
    });
  }

  void set_exit_request_handler(ExitRequestHandler handler) override {
    // Stored on the main thread, where `on_last_window_closed` reads it, so the two cannot
    // overlap.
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
    // Installed before the start is queued, together with the thread id that marks this thread as
    // the main one.
    set_main_loop([this](MainTask task) { queue_.post(std::move(task)); },
                  std::this_thread::get_id(),
                  [this](MainWatch watch) { watches_.add(std::move(watch)); });
    // One task does both steps, so no other queued task comes between building the windows and
    // `on_ready`. Results of `build_window` are not looked at: when two configured windows share a
    // label, the second is passed over.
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
    // Set before the loop starts, so that tasks run inside it, the queued start included, can
    // already end it through `exit`.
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

  void run_function(std::string_view label, std::string body, PageFunctionDone done) {
    run_on_main([this, label = std::string(label), body = std::move(body),
                 done = std::move(done)]() mutable {
      PageWindow* w = find(label);
      if (!w) {
        // A missing window is answered through `done` as well, so a caller waiting for the outcome
        // still gets one.
        done(false, "no window " + label);
        return;
      }
      call_page_function(w->view, body, std::move(done));
    });
  }

  // The text is empty both for a page without a failure and for an unknown label; use `has_window`
  // to tell them apart.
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
  // Runs the function on the main thread and gives back its result. On that thread it is called
  // directly, because waiting there for a task that only this thread can run would never end.
  // Elsewhere the task stays in this stack frame and `get` blocks until it has a result, so the
  // main loop must be processing its queue. An exception thrown by the function reaches the caller
  // through the future.
  template <class Function>
  auto on_main_with_result(Function function) -> decltype(function()) {
    if (on_main_thread()) return function();
    std::packaged_task<decltype(function())()> task(std::move(function));
    auto result = task.get_future();
    run_on_main([&task] { task(); });
    return result.get();
  }

  // The label is looked up when the task runs, not when the call is made. A window closed in
  // between is skipped, and no PageWindow pointer is carried across threads.
  template <class Function>
  void with_window(std::string_view label, Function function) {
    run_on_main([this, label = std::string(label), function = std::move(function)]() mutable {
      if (PageWindow* w = find(label)) function(*w);
    });
  }

  // Main thread only. The pointer is valid until the window is destroyed, so look it up again in
  // each task.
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
    // Looked up again because `build_window` gives only success or failure. The result is null
    // when there is no context or no "main" window in its settings.
    PageWindow* w = find("main");
    return w ? w->view : nullptr;
  }

  void deliver(std::optional<std::string> label, std::string event, std::string script) {
    run_on_main(
        [this, label = std::move(label), event = std::move(event), script = std::move(script)] {
          for (auto& [window_label, w] : windows_) {
            if (label && *label != window_label) continue;
            auto it = w->listeners.find(event);
            // Pages that do not listen for the event run no script. An empty listener list counts
            // the same as no entry.
            if (it == w->listeners.end() || it->second.empty()) continue;
            // Runs asynchronously with no completion callback, so a script error is dropped.
            webkit_web_view_evaluate_javascript(w->view, script.c_str(),
                                                static_cast<gssize>(script.size()), nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
          }
        });
  }

  // Makes the context when the first window is built and shares it with every later one, so the
  // data folder is asked for once. Without a folder callback the path stays empty.
  WebKitWebContext* web_context() {
    if (web_context_) return web_context_;
    std::filesystem::path folder;
    if (settings_.website_data_folder) folder = settings_.website_data_folder();
    web_context_ =
        make_page_web_context(folder, settings_.context ? &settings_.context->page_files : nullptr);
    // `allow_automation` makes its own check of the build and the environment, so this setting
    // alone does not allow sessions.
    if (settings_.automation && settings_.context) {
      allow_automation(web_context_, settings_.context->config.product_name,
                       settings_.context->package.version, [this] { return main_view(); });
    }
    return web_context_;
  }

  // Later steps rely on this order: the view is created with the content manager, the window needs
  // the view, and the record must be in the map before the page loads. A label already in use is
  // refused before anything is made, which leaves the existing window untouched.
  bool build_window(const WindowConfig& config) {
    if (find(config.label)) return false;
    auto page = std::make_unique<PageWindow>();
    // Moving `page` into the map changes the owner, not the address, so the pointer given to the
    // signal handlers stays valid.
    PageWindow* w = page.get();
    w->host = this;
    w->label = config.label;
    w->content_manager = make_page_content_manager();
    // The part after `::` limits the connection to messages sent to this one handler name.
    const std::string signal =
        "script-message-with-reply-received::" + std::string(kMessageHandler);
    g_signal_connect(w->content_manager, signal.c_str(), G_CALLBACK(&GtkHost::on_script_message),
                     w);
    w->view = make_page_view(web_context(), w->content_manager, config, settings_.automation);
    g_signal_connect(w->view, "decide-policy", G_CALLBACK(&GtkHost::on_decide_policy), w);
    g_signal_connect(w->view, "load-changed", G_CALLBACK(&GtkHost::on_load_changed), w);
    g_signal_connect(w->view, "web-process-terminated",
                     G_CALLBACK(&GtkHost::on_web_process_terminated), w);

    GtkWindow* window = make_page_toplevel(config);
    w->window = GTK_WIDGET(window);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(w->view));
    // The view appears only once its window does. Showing it now means that a window configured as
    // hidden later needs only its own show, as in `show_window`.
    gtk_widget_show(GTK_WIDGET(w->view));
    g_signal_connect(window, "destroy", G_CALLBACK(&GtkHost::on_window_destroyed), w);
    g_signal_connect(window, "delete-event", G_CALLBACK(&GtkHost::on_delete_event), w);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(&GtkHost::on_focus_change), w);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(&GtkHost::on_focus_change), w);

    // Registered before loading starts, so whatever the page sets off finds its window by label.
    windows_.emplace(config.label, std::move(page));
    webkit_web_view_load_uri(w->view, page_address(config.url).c_str());
    if (config.visible) gtk_widget_show(GTK_WIDGET(window));
    return true;
  }

  // Every window's record ends here, whether the user closed it or the host is being destroyed.
  // The destructor's loop depends on the erase below to empty the map.
  static void on_window_destroyed(GtkWidget*, gpointer data) {
    auto* w = static_cast<PageWindow*>(data);
    // Copied out because `w` no longer exists after the erase.
    GtkHost* host = w->host;
    // The content manager and the view can outlive the window while others hold references to
    // them, so handlers carrying `w` must go before `w` is freed.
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
    // Checked after the erase, so the closed window no longer counts. Hidden windows do count,
    // since they are still in the map.
    if (host->windows_.empty()) host->on_last_window_closed();
  }

  // The system asks to end the program once no window is left: only the handler may allow it.
  void on_last_window_closed() {
    // Asks nothing while the host takes down its own windows or the loop is not running. Without a
    // handler the program runs on with no window.
    if (destroying_ || !loop_running_ || !exit_request_handler_) return;
    // Called through a copy, because the handler may install another one while it runs and so
    // replace the function being executed.
    const ExitRequestHandler handler = exit_request_handler_;
    if (handler()) exit(0);
  }

  // A close request (the window manager's or the keyboard's) closes the window unless its
  // handler keeps it.
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<PageWindow*>(data);
    // FALSE lets GTK go on to destroy the window, which leads to `on_window_destroyed`; TRUE stops
    // it there.
    if (!w->event_handler) return FALSE;
    const WindowEventHandler handler = w->event_handler;  // may be replaced while it runs
    return handler(WindowEvent::close_requested) ? TRUE : FALSE;
  }

  // Serves both focus signals and tells them apart by `event->in`. The handler's answer is
  // ignored, and FALSE lets GTK's own focus handling continue.
  static gboolean on_focus_change(GtkWidget*, GdkEventFocus* event, gpointer data) {
    auto* w = static_cast<PageWindow*>(data);
    if (w->event_handler) {
      const WindowEventHandler handler = w->event_handler;
      handler(event->in ? WindowEvent::focus_gained : WindowEvent::focus_lost);
    }
    return FALSE;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // A committed load replaces the document, so listeners of the old page must go or events would
    // be sent to scripts that no longer exist. Before the commit the old page is still running and
    // keeps its listeners.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<PageWindow*>(data)->listeners.clear();
  }

  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer data) {
    reload_or_give_up(*static_cast<PageWindow*>(data));
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
    auto* w = static_cast<PageWindow*>(data);
    return decide_page_navigation(decision, type, GTK_WINDOW(w->window),
                                  w->host->settings_.open_links_with_system);
  }

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer data) {
    auto* w = static_cast<PageWindow*>(data);
    handle_page_message(*w, value, reply, w->host->settings_.context.get(),
                        w->host->invoke_handler_);
    // TRUE tells WebKit that the message is taken care of, even if the reply is sent later.
    return TRUE;
  }

  HostSettings settings_;
  InvokeHandler invoke_handler_;
  MainQueue queue_;
  MainWatches watches_;
  WebKitWebContext* web_context_ = nullptr;
  // Owns the records: `build_window` adds them and `on_window_destroyed` removes them.
  // `std::less<>` lets `find` search by string_view without building a string.
  std::map<std::string, std::unique_ptr<PageWindow>, std::less<>> windows_;
  std::atomic<bool> loop_running_{false};
  int exit_code_ = 0;
  ExitRequestHandler exit_request_handler_;
  bool destroying_ = false;
};

std::shared_ptr<DesktopHost> make_gtk_host(HostSettings settings) {
  return std::make_shared<GtkHost>(std::move(settings));
}

// The cast is not checked at run time, here and in the two functions below: `host` must be one
// made by `make_gtk_host`.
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
