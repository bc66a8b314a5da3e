/*
 * Keeps the array as pieces until it is needed: `add` stores the text around each record's
 * envelope and a pointer to the envelope's own text, which `envelope_text` makes or finds.
 * `equals` walks the pieces against a given text, and `take` joins them and empties the list, so a
 * comparison has to come first. A record of another shape becomes one piece without an envelope.
 */
#include "content/install_records_text.hpp"

#include <optional>

namespace tumblora {

namespace {

// The records this program writes: exactly {"envelope", "id"}, which dump in that key order.
bool plain_record(const Json& record) {
  return record.is_object() && record.size() == 2 && record.contains("envelope") &&
         record.contains("id");
}

// Text the serializer copies as it is: printable ASCII other than the quote and the backslash.
bool plain_text(std::string_view text) {
  bool plain = true;
  // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above 0x7E.
  for (const char c : text) plain &= c >= 0x20 && c <= 0x7E && c != '"' && c != '\\';
  return plain;
}

// dump_compact of an object whose keys and members are all plain texts (an envelope as
// published), made without the serializer looking at each character; nothing for any other value.
std::optional<std::string> plain_object_text(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  size_t size = 2;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (!it->is_string()) return std::nullopt;
    const auto& member = it->get_ref<const std::string&>();
    if (!plain_text(it.key()) || !plain_text(member)) return std::nullopt;
    // Four quotes, a colon and a comma. The first member has no comma, so {"a":"b"} reserves
    // 2+1+1+6 = 10 bytes and uses 9.
    size += it.key().size() + member.size() + 6;
  }
  std::string text;
  text.reserve(size);
  text += '{';
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (it != value.begin()) text += ',';
    text += '"';
    text += it.key();
    text += "\":\"";
    text += it->get_ref<const std::string&>();
    text += '"';
  }
  text += '}';
  return text;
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
  // The signature only narrows the search. Different envelopes may share one, or have none and
  // meet under the empty key, so the whole envelope is compared before its text is reused.
  auto& known = envelopes_[signature.is_string() ? signature.get<std::string>() : std::string()];
  for (const auto& [seen, text] : known) {
    if (json_strict_equal(*seen, envelope)) return text;
  }
  auto text = plain_object_text(envelope);
  known.emplace_back(&envelope, text ? std::move(*text) : dump_compact(envelope));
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
    // The first piece is told by its address and takes no comma. With no pieces, only "[]" is
    // equal.
    if (&piece != &pieces_.front() && !consume(",")) return false;
    if (!consume(piece.before)) return false;
    if (piece.envelope && !consume(*piece.envelope)) return false;
    if (!consume(piece.after)) return false;
  }
  return consume("]") && text.empty();
}

std::string InstallRecordsText::take() {
  // Two brackets and one comma per record, one more than is used unless the list is empty.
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
