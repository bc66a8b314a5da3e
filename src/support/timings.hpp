// Every duration the program waits for, in one place. The defaults are the product's values;
// tests shorten them through `timings()`, users cannot.
#pragma once

#include <array>
#include <chrono>

namespace tumblora {

struct Timings {
  using ms = std::chrono::milliseconds;
  ms engine_accept_limit{30'000};
  ms engine_hello_limit{5'000};
  ms engine_reply_wait{5'000};
  ms engine_restart_window{120'000};
  ms engine_quit_wait{5'000};
  ms engine_exit_check_interval{100};
  int engine_exit_checks{20};
  // Before each of the three tries to keep the engine's window off the taskbar.
  std::array<ms, 3> engine_taskbar_waits{ms{0}, ms{1'000}, ms{4'000}};
  // How long a try waits for a window manager to take (or, withdrawn, let go of) the engine window.
  ms engine_taskbar_state_limit{1'000};
  ms menu_focus_grace{400};
  ms update_first_check{10'000};
  ms update_check_interval{6 * 60 * 60 * 1000};
  ms update_check_limit{30'000};
  // A download (update package, toy file) gives up after moving almost nothing for this long.
  ms download_stall_limit{60'000};
  ms download_progress_interval{60};
  ms analytics_request_limit{10'000};
  ms analytics_exit_wait{1'000};
  ms support_request_limit{20'000};
};

Timings& timings();

}  // namespace tumblora
