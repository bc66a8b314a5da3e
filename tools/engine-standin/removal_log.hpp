// A record of the "remove" commands the stand-in received, for tests that need to know what was
// on disk at that moment: one JSON line per removal, {"id", "modelPresent", "type"}, where
// "modelPresent" tells whether the model file of the toy's type existed (null when the stand-in
// knows no model for the type).
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "support/json.hpp"

namespace tumblora::standin {

class RemovalLog {
 public:
  // Model files are learnt from the content index read now (if any) and from every
  // "register_content" definition seen later.
  RemovalLog(std::string path, const std::filesystem::path& content_index);

  // Looks at one command before the desk handles it; `desk` is the desk's state at that moment.
  void note(const Json& command, const Json& desk);

 private:
  void learn(const Json& definition);

  std::string path_;
  std::map<std::string, std::filesystem::path> models_;  // toy type -> model file
};

}  // namespace tumblora::standin
