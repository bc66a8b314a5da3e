# The core is split into one static library per area under src/, so an area builds and tests on its
# own. Sources are found by glob: adding a file to an area needs no change here.
set(TUMBLORA_CORE_AREAS support foundation platform protocol lib engine content designs stores updates context)
set(TUMBLORA_CORE_LIBS)
foreach(area IN LISTS TUMBLORA_CORE_AREAS)
  file(GLOB area_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${area}/*.cpp)
  list(FILTER area_sources EXCLUDE REGEX "/gtk[^/]*\\.cpp$")
  if(area_sources)
    add_library(tumblora_${area} STATIC ${area_sources})
    target_include_directories(tumblora_${area} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(tumblora_${area} PUBLIC tumblora_deps)
    target_compile_definitions(tumblora_${area} PUBLIC
      TUMBLORA_VERSION="${PROJECT_VERSION}"
      TUMBLORA_UPDATE_HOST="${TUMBLORA_UPDATE_HOST}"
      TUMBLORA_UPDATE_PUBKEY="${TUMBLORA_UPDATE_PUBKEY_SETTING}"
      TUMBLORA_ANALYTICS_URL="${TUMBLORA_ANALYTICS_URL}"
      TUMBLORA_ANALYTICS_KEY="${TUMBLORA_ANALYTICS_KEY}"
      TUMBLORA_SUPPORT_URL="${TUMBLORA_SUPPORT_URL}"
      TUMBLORA_SUPPORT_PAGE_URL="${TUMBLORA_SUPPORT_PAGE_URL}")
    list(APPEND TUMBLORA_CORE_LIBS tumblora_${area})
  endif()
endforeach()
# Areas call one another; the static libraries resolve each other at link time in any order.
add_library(tumblora_core INTERFACE)
target_link_libraries(tumblora_core INTERFACE "$<LINK_GROUP:RESCAN,${TUMBLORA_CORE_LIBS}>")

if(TUMBLORA_BUILD_GUI)
  include(${PROJECT_SOURCE_DIR}/cmake/Page.cmake)
  file(GLOB gtk_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*/gtk*.cpp)
  add_library(tumblora_gtk STATIC ${gtk_sources})
  target_link_libraries(tumblora_gtk PUBLIC tumblora_core tumblora_page_files PkgConfig::GTK)
  add_executable(tumblora ${PROJECT_SOURCE_DIR}/src/main.cpp)
  target_link_libraries(tumblora PRIVATE tumblora_gtk)

  # The baseline of the memory measurement: a minimal GTK + WebKitGTK program showing the page.
  add_executable(memory_baseline_view ${PROJECT_SOURCE_DIR}/bench/memory_baseline_view.c)
  target_link_libraries(memory_baseline_view PRIVATE PkgConfig::GTK)
  target_compile_definitions(memory_baseline_view PRIVATE
    TUMBLORA_PAGE_DIST="${TUMBLORA_PAGE_DIST}")
  set_target_properties(memory_baseline_view PROPERTIES RUNTIME_OUTPUT_DIRECTORY
    ${PROJECT_BINARY_DIR}/bench)
  add_dependencies(memory_baseline_view tumblora_page)
endif()
