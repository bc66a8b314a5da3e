#include "designs/unicode_text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace tumblora {

std::string unicode_lower(std::string_view text) {
  icu::UnicodeString wide = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale gives the language-independent mapping, whatever the user's locale is.
  wide.toLower(icu::Locale::getRoot());
  std::string lowered;
  wide.toUTF8String(lowered);
  return lowered;
}

namespace {

// Calls `visit(begin, end, code_point)` for each code point; an ill-formed sequence reads as a
// negative code point of the bytes it spans.
template <class Visit>
void for_each_code_point(std::string_view text, Visit visit) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t offset = 0;
  while (offset < length) {
    const int32_t begin = offset;
    UChar32 c;
    U8_NEXT(bytes, offset, length, c);
    if (!visit(static_cast<size_t>(begin), static_cast<size_t>(offset), c)) return;
  }
}

}  // namespace

std::vector<std::string_view> split_at_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t piece_begin = 0;
  bool in_piece = false;
  for_each_code_point(text, [&](size_t begin, size_t, UChar32 c) {
    const bool white = c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
    if (white && in_piece) {
      pieces.push_back(text.substr(piece_begin, begin - piece_begin));
      in_piece = false;
    } else if (!white && !in_piece) {
      piece_begin = begin;
      in_piece = true;
    }
    return true;
  });
  if (in_piece) pieces.push_back(text.substr(piece_begin));
  return pieces;
}

size_t scalar_count(std::string_view text) {
  size_t count = 0;
  for_each_code_point(text, [&](size_t, size_t, UChar32) {
    ++count;
    return true;
  });
  return count;
}

std::string_view first_scalars(std::string_view text, size_t count) {
  size_t cut = text.size();
  size_t seen = 0;
  for_each_code_point(text, [&](size_t begin, size_t, UChar32) {
    if (seen == count) {
      cut = begin;
      return false;
    }
    ++seen;
    return true;
  });
  return text.substr(0, cut);
}

}  // namespace tumblora
