/*
 * Keeps a map from toy type to model path and uses it to log, for each "remove" command, whether
 * the model file is on disk. The map is filled from the content index at construction and then
 * from "register_content" commands passing through the same method that logs removals. The toy's
 * type is looked up in the desk state given with the command.
 */
#include "removal_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <utility>

#include "support/json_store.hpp"

namespace tumblora::standin {

RemovalLog::RemovalLog(std::string path, const std::filesystem::path& content_index)
    : path_(std::move(path)) {
  if (content_index.empty()) return;
  const std::optional<Json> index = read_json_file(content_index);
  if (!index) return;
  const Json& toys = member_or_null(*index, "toys");
  if (!toys.is_array()) return;
  for (const Json& definition : toys) learn(definition);
}

void RemovalLog::learn(const Json& definition) {
  const Json& id = member_or_null(definition, "id");
  const Json& model = member_or_null(definition, "model_path");
  if (id.is_string() && model.is_string()) {
    // A later definition with the same id replaces the earlier path.
    models_[id.get<std::string>()] = model.get<std::string>();
  }
}

void RemovalLog::note(const Json& command, const Json& desk) {
  const Json& kind = member_or_null(command, "kind");
  if (kind == "register_content") learn(member_or_null(command, "definition"));
  if (kind != "remove") return;
  const Json& id = member_or_null(command, "id");
  Json type;
  const Json& toys = member_or_null(desk, "toys");
  if (toys.is_array()) {
    for (const Json& toy : toys) {
      if (json_strict_equal(member_or_null(toy, "id"), id)) type = member_or_null(toy, "type");
    }
  }
  // Null means no model path is known for the type or the toy was not found; false means a path is
  // known but no file was found there.
  Json model_present;
  if (type.is_string()) {
    if (auto model = models_.find(type.get<std::string>()); model != models_.end()) {
      // Selects the overload that reports errors without throwing; a failed check then counts as
      // false.
      std::error_code ignored;
      model_present = std::filesystem::exists(model->second, ignored);
    }
  }
  const std::string line =
      dump_compact(Json{{"id", id}, {"modelPresent", model_present}, {"type", type}}) + "\n";
  const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] auto written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace tumblora::standin
