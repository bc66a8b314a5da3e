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
  if (!plain_record(record)) {
    pieces_.push_back(Piece{.before = dump_compact(record)});
    return;
  }
  pieces_.push_back(Piece{.before = R"({"envelope":)",
                          .envelope = &envelope_text(record["envelope"]),
                          .after = R"(,"id":)" + dump_compact(record["id"]) + '}'});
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

bool InstallRecordsText::equals(std::string_view text) const {
  const auto consume = [&text](std::string_view piece) {
    if (!text.starts_with(piece)) return false;
    text.remove_prefix(piece.size());
    return true;
  };
  if (!consume("[")) return false;
  for (const Piece& piece : pieces_) {
    if (&piece != &pieces_.front() && !consume(",")) return false;
    if (!consume(piece.before)) return false;
    if (piece.envelope && !consume(*piece.envelope)) return false;
    if (!consume(piece.after)) return false;
  }
  return consume("]") && text.empty();
}

std::string InstallRecordsText::take() {
  size_t size = 2 + pieces_.size();
  for (const Piece& piece : pieces_) {
    size +=
        piece.before.size() + piece.after.size() + (piece.envelope ? piece.envelope->size() : 0);
  }
  std::string text;
  text.reserve(size);
  text += '[';
  for (const Piece& piece : pieces_) {
    if (&piece != &pieces_.front()) text += ',';
    text += piece.before;
    if (piece.envelope) text += *piece.envelope;
    text += piece.after;
  }
  text += ']';
  pieces_.clear();
  return text;
}

}  // namespace tumblora
