#include "content/install_records_parse.hpp"

#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace tumblora {

namespace {

constexpr size_t kNone = std::string_view::npos;
constexpr std::string_view kRecordStart = R"({"envelope":)";
constexpr std::string_view kIdMember = R"(,"id":)";
// Inside the array of records and a record object, an envelope may nest two levels less.
constexpr int kEnvelopeDepthLimit = kJsonDepthLimit - 2;
// Envelope texts that later records are compared with; the envelopes past these are each parsed.
constexpr size_t kKnownEnvelopes = 8;

// One past the closing quote of the string whose opening quote is at `start`, or kNone.
size_t string_end(std::string_view text, size_t start) {
  size_t from = start + 1;
  for (;;) {
    const void* found = std::memchr(text.data() + from, '"', text.size() - from);
    if (!found) return kNone;
    const size_t quote = static_cast<size_t>(static_cast<const char*>(found) - text.data());
    size_t backslashes = 0;
    while (quote - backslashes > start + 1 && text[quote - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote + 1;
    from = quote + 1;
  }
}

// One past the bracket that closes the one at `start`, or kNone. Brackets inside strings do not
// count; whether the text between is JSON is left to the parse.
size_t container_end(std::string_view text, size_t start) {
  size_t depth = 0;
  for (size_t at = start; at < text.size();) {
    const char c = text[at];
    if (c == '"') {
      at = string_end(text, at);
      if (at == kNone) return kNone;
      continue;
    }
    if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return at + 1;
    }
    ++at;
  }
  return kNone;
}

// The records of a text in exactly the compact form the program writes, or nothing. Only the
// fixed bytes between the pieces are matched here; every piece goes through the bounded parse, and
// a piece whose bytes equal an earlier one's is the same value, so the result is the whole text's.
class CompactRecords {
 public:
  explicit CompactRecords(std::string_view text) : text_(text) { known_.reserve(kKnownEnvelopes); }

  std::optional<Json> read() {
    if (!take("[")) return std::nullopt;
    Json records = Json::array();
    if (!take("]")) {
      do {
        auto record = next_record();
        if (!record) return std::nullopt;
        records.push_back(std::move(*record));
      } while (take(","));
      if (!take("]")) return std::nullopt;
    }
    if (at_ != text_.size()) return std::nullopt;
    return records;
  }

 private:
  bool take(std::string_view expected) {
    if (text_.substr(at_, expected.size()) != expected) return false;
    at_ += expected.size();
    return true;
  }

  std::optional<Json> next_record() {
    if (!take(kRecordStart)) return std::nullopt;
    const Json* envelope = known_envelope();
    if (!envelope) envelope = new_envelope();
    if (!envelope || !take(kIdMember) || !text_.substr(at_).starts_with('"')) return std::nullopt;
    const size_t id_end = string_end(text_, at_);
    if (id_end == kNone) return std::nullopt;
    auto id = parse_json_limited(text_.substr(at_, id_end - at_));
    if (!id) return std::nullopt;
    at_ = id_end;
    if (!take("}")) return std::nullopt;
    Json record = Json::object();
    record["envelope"] = *envelope;
    record["id"] = std::move(*id);
    return record;
  }

  // An envelope is an object, so one whose text begins the rest is the whole value there.
  const Json* known_envelope() {
    const std::string_view rest = text_.substr(at_);
    for (const auto& [text, envelope] : known_) {
      if (rest.starts_with(text)) {
        at_ += text.size();
        return &envelope;
      }
    }
    return nullptr;
  }

  const Json* new_envelope() {
    if (!text_.substr(at_).starts_with('{')) return nullptr;
    const size_t end = container_end(text_, at_);
    if (end == kNone) return nullptr;
    const std::string_view text = text_.substr(at_, end - at_);
    auto envelope = parse_json_limited(text, kEnvelopeDepthLimit);
    if (!envelope) return nullptr;
    at_ = end;
    if (known_.size() == kKnownEnvelopes) {
      unkept_ = std::move(*envelope);
      return &unkept_;
    }
    known_.emplace_back(text, std::move(*envelope));
    return &known_.back().second;
  }

  std::string_view text_;
  size_t at_ = 0;
  std::vector<std::pair<std::string_view, Json>> known_;  // reserved: entries never move
  Json unkept_;
};

}  // namespace

std::optional<Json> parse_install_records(std::string_view text) {
  if (auto records = CompactRecords(text).read()) return records;
  return parse_json_limited(text);
}

}  // namespace tumblora
