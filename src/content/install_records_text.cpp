#include "content/install_records_text.hpp"

namespace tumblora {

namespace {

// The records this program writes: exactly {"envelope", "id"}, which dump in that key order.
bool plain_record(const Json& record) {
  return record.is_object() && record.size() == 2 && record.contains("envelope") &&
         record.contains("id");
}

}  // namespace

void InstallRecordsText::add(const Json& record) {
  if (text_.size() > 1) text_ += ',';
  if (!plain_record(record)) {
    text_ += dump_compact(record);
    return;
  }
  text_ += R"({"envelope":)";
  text_ += envelope_text(record["envelope"]);
  text_ += R"(,"id":)";
  text_ += dump_compact(record["id"]);
  text_ += '}';
}

const std::string& InstallRecordsText::envelope_text(const Json& envelope) {
  const Json& signature = member_or_null(envelope, "signature");
  auto& known = envelopes_[signature.is_string() ? signature.get<std::string>() : std::string()];
  for (const auto& [seen, text] : known) {
    if (json_strict_equal(*seen, envelope)) return text;
  }
  known.emplace_back(&envelope, dump_compact(envelope));
  return known.back().second;
}

std::string InstallRecordsText::take() {
  text_ += ']';
  return std::move(text_);
}

}  // namespace tumblora
