// The version a newly unpacked program reports of itself ("<program> --version" prints it on one
// line): a package is installed only as the version its own program says it is.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace tumblora {

// The first line the program prints with the one argument "--version" (its input the null device,
// its errors dropped, nothing but its standard streams inherited). Gives up after `limit`, killing
// it. Throws std::runtime_error when it cannot be run, fails, prints nothing or runs too long.
std::string program_reported_version(const std::filesystem::path& program,
                                     std::chrono::milliseconds limit);

}  // namespace tumblora
