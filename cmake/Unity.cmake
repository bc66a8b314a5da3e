# Unity builds: each target compiles its sources in batches (CMAKE_UNITY_BUILD_BATCH_SIZE per
# translation unit), so the heavy Asio, JSON and GoogleTest headers are parsed and their templates
# generated once per batch instead of once per file. Included at the end of the top CMakeLists.txt,
# after every folder that declares targets.
#
# Files in one batch share one translation unit, so their file-local names (anonymous namespaces,
# statics) must not clash. A file that clashes with another of its target, or that brings in
# macros that break its neighbours (the X11 headers), compiles on its own: list it here.
if(NOT CMAKE_UNITY_BUILD)
  return()
endif()

set(tumblora_unity_alone
  src/platform/single_instance.cpp
  src/content/content_snapshot.cpp
  src/content/toy_download.cpp
  tools/engine-standin/toy_parts.cpp
  tests/content/content_commands_test.cpp
  tests/content/library_load_test.cpp
  tests/content/refused_listing_test.cpp
  tests/shell/router_test.cpp
  tests/shell/single_instance_test.cpp
  tests/shell/support_message_test.cpp
  tests/shell/telemetry_store_test.cpp
  tests/gui/setup_quit_test.cpp
  tests/gui/menu_window_x11.cpp
  tests/gui/shortcut_test.cpp
  tests/gui/taskbar_x11.cpp
  tests/gui/x11_net_wm_state.cpp)
list(TRANSFORM tumblora_unity_alone PREPEND ${PROJECT_SOURCE_DIR}/)
# Source properties belong to the folder whose targets use the file.
set_source_files_properties(${tumblora_unity_alone}
  DIRECTORY ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tools/engine-standin
            ${PROJECT_SOURCE_DIR}/tools/release ${PROJECT_SOURCE_DIR}/tests
            ${PROJECT_SOURCE_DIR}/fuzz ${PROJECT_SOURCE_DIR}/bench
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
