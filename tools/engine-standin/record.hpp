// What the stand-in engine was started with, written for tests to check: one JSON line per start.
#pragma once

#include <string>

namespace tumblora::standin {

// Appends {"arguments", "controlToken", "environment", "fds", "pid", "processGroup", "stdin",
// "stdout", "stderr"} to the file. The control token's value is never written: only whether it is
// 64 lower-case hexadecimal digits and its SHA-256 digest, so tests can tell launches apart.
void record_start(const std::string& path, int argc, char** argv);

// Appends one raw line the application sent.
void record_command(const std::string& path, const std::string& line);

// Appends one line it sent, which ends in its newline.
void record_sent(const std::string& path, const std::string& line);

}  // namespace tumblora::standin
