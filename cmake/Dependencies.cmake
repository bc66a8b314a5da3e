# Libraries every part of the program may use. Boost comes as Debian's 1.81 headers only (Asio).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(LibArchive REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
# The X11 client library and its X-Resource extension: the core keeps the engine's window off the
# taskbar, after asking the X server which process really owns that window.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xres)

file(READ /usr/include/boost/version.hpp TUMBLORA_BOOST_VERSION_HEADER)
if(NOT TUMBLORA_BOOST_VERSION_HEADER MATCHES "BOOST_LIB_VERSION \"1_81\"")
  message(FATAL_ERROR "Boost 1.81 headers are required (install libboost1.81-dev, not libboost-dev)")
endif()

add_library(tumblora_deps INTERFACE)
target_compile_definitions(tumblora_deps INTERFACE BOOST_ASIO_NO_DEPRECATED BOOST_ASIO_HAS_IO_URING=0)
target_link_libraries(tumblora_deps INTERFACE
  Threads::Threads nlohmann_json::nlohmann_json CURL::libcurl OpenSSL::SSL OpenSSL::Crypto
  ICU::uc ICU::i18n LibArchive::LibArchive PkgConfig::SODIUM PkgConfig::BROTLI PkgConfig::X11)

if(TUMBLORA_BUILD_GUI)
  pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 keybinder-3.0 dbusmenu-glib-0.4 x11 xres)
endif()
