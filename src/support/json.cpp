#include "support/json.hpp"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace tumblora {

std::string dump_compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

bool strict_number_equal(const Json& a, const Json& b) {
  const bool a_float = a.is_number_float();
  const bool b_float = b.is_number_float();
  if (a_float != b_float) return false;
  if (a_float) return a.get<double>() == b.get<double>();
  // Both integers: compare by value across the signed and unsigned representations.
  if (a.is_number_unsigned() && b.is_number_unsigned())
    return a.get<uint64_t>() == b.get<uint64_t>();
  if (!a.is_number_unsigned() && !b.is_number_unsigned())
    return a.get<int64_t>() == b.get<int64_t>();
  const Json& u = a.is_number_unsigned() ? a : b;
  const Json& s = a.is_number_unsigned() ? b : a;
  const int64_t signed_value = s.get<int64_t>();
  return signed_value >= 0 && static_cast<uint64_t>(signed_value) == u.get<uint64_t>();
}

}  // namespace

bool json_strict_equal(const Json& a, const Json& b) {
  if (a.is_number() && b.is_number()) return strict_number_equal(a, b);
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i) {
        if (!json_strict_equal(a[i], b[i])) return false;
      }
      return true;
    }
    case Json::value_t::object: {
      if (a.size() != b.size()) return false;
      for (auto it = a.begin(); it != a.end(); ++it) {
        auto other = b.find(it.key());
        if (other == b.end() || !json_strict_equal(it.value(), *other)) return false;
      }
      return true;
    }
    default:
      return a == b;
  }
}

const Json& member_or_null(const Json& object, std::string_view key) {
  static const Json null_value;
  if (!object.is_object()) return null_value;
  auto it = object.find(key);
  return it == object.end() ? null_value : *it;
}

bool valid_utf8(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int length;
    uint32_t code;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      code = c & 0x07;
    } else {
      return false;
    }
    if (i + length > n) return false;
    for (int k = 1; k < length; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      code = (code << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

namespace {

// Nesting depth of the containers in a JSON text, ignoring brackets inside strings. Stops early
// once the limit is passed, so a hostile document costs no more than its prefix.
bool nesting_within(std::string_view text, int depth_limit) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > depth_limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace

namespace {

// What every bounded parse refuses before the parser sees the text.
bool parsable_text(std::string_view text, int depth_limit) {
  if (text.starts_with("\xEF\xBB\xBF")) return false;
  // The parser takes a NUL byte for the end of input: bytes after one would go unread.
  if (text.find('\0') != std::string_view::npos) return false;
  return valid_utf8(text) && nesting_within(text, depth_limit);
}

}  // namespace

std::optional<Json> parse_json_limited(std::string_view text, int depth_limit) {
  if (!parsable_text(text, depth_limit)) return std::nullopt;
  Json value = Json::parse(text.begin(), text.end(), nullptr, false, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<Json> parse_json_unique_keys(std::string_view text, int depth_limit) {
  if (!parsable_text(text, depth_limit)) return std::nullopt;
  // The parsed value keeps only the last of two equal keys, so the keys are watched as the parser
  // reads them (after unescaping, so "\u0075ri" and "uri" are one key).
  std::vector<std::unordered_set<std::string>> open_objects;
  bool repeated = false;
  const Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) {
      open_objects.emplace_back();
    } else if (event == Json::parse_event_t::object_end) {
      open_objects.pop_back();
    } else if (event == Json::parse_event_t::key) {
      if (!open_objects.back().insert(parsed.get<std::string>()).second) repeated = true;
    }
    return true;
  };
  Json value = Json::parse(text.begin(), text.end(), watch, false, false);
  if (value.is_discarded() || repeated) return std::nullopt;
  return value;
}

bool is_unsigned_integer(const Json& value) {
  return value.is_number_unsigned() || (value.is_number_integer() && value.get<int64_t>() >= 0);
}

}  // namespace tumblora
