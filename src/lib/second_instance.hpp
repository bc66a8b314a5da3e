// One instance per user: a second start hands its arguments and working folder to the running
// instance and ends with exit code 0 before any window or tray of its own exists; the running
// instance shows its main window.
#pragma once

#include <string>
#include <vector>

#include "foundation/app_handle.hpp"
#include "lib/startup.hpp"

namespace tumblora {

// Shows the main window; the second start's arguments and working folder are not acted on.
// Main thread.
void on_second_instance(const AppHandle& app, const std::vector<std::string>& arguments,
                        const std::string& working_folder);

// The program is quitting: later starts are no longer handed to it; they wait (bounded) for it to
// end and then become the program. Does nothing without a single-instance server.
void stop_taking_starts(const AppHandle& app);

// Start-up with the single-instance check: right before the application is built, a start that
// finds another instance running hands itself over and exits with code 0; the first instance
// starts taking such starts when its set-up begins, calling `on_second_instance` on the main
// thread for each. Where no instance folder can be had, the program runs without the check (one
// line on standard error); where another instance holds it but cannot be reached, the program
// ends with code 1.
StartupParts with_single_instance(StartupParts parts);

}  // namespace tumblora
