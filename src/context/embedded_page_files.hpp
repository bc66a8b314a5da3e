// The page files compiled into the program (a source generated from the built page at build time).
#pragma once

#include "context/page_files.hpp"

namespace tumblora {

PageFileTable embedded_page_files();

}  // namespace tumblora
