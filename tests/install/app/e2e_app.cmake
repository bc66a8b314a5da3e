# The test build of the program that the install and update test installs under two versions.
file(GLOB e2e_app_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(tumblora_e2e_app ${e2e_app_sources})
target_link_libraries(tumblora_e2e_app PRIVATE tumblora_gtk)
target_compile_definitions(test_install PRIVATE
  TUMBLORA_E2E_APP="$<TARGET_FILE:tumblora_e2e_app>")
add_dependencies(test_install tumblora_e2e_app release_sign release_icons engine_standin
                 tumblora_resources)

# A program that cannot start: it needs a shared library that is found nowhere at run time.
add_library(e2e_missing_library SHARED ${CMAKE_CURRENT_LIST_DIR}/missing_library/library.cpp)
add_executable(e2e_needs_missing_library ${CMAKE_CURRENT_LIST_DIR}/missing_library/program.cpp)
target_link_libraries(e2e_needs_missing_library PRIVATE e2e_missing_library)
set_target_properties(e2e_needs_missing_library PROPERTIES SKIP_BUILD_RPATH TRUE)
target_compile_definitions(test_install PRIVATE
  TUMBLORA_E2E_BROKEN_APP="$<TARGET_FILE:e2e_needs_missing_library>")
add_dependencies(test_install e2e_needs_missing_library)
