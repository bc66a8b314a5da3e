# The test build of the program that the install and update test installs under two versions.
file(GLOB e2e_app_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(tumblora_e2e_app ${e2e_app_sources})
target_link_libraries(tumblora_e2e_app PRIVATE tumblora_gtk)
target_compile_definitions(test_install PRIVATE
  TUMBLORA_E2E_APP="$<TARGET_FILE:tumblora_e2e_app>")
add_dependencies(test_install tumblora_e2e_app release_sign release_icons engine_standin
                 tumblora_resources)
