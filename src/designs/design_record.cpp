/*
 * Decides whether a design record may be kept and turns older records into the current form. The
 * store migrates each record it reads before validating it, while records it builds or updates are
 * only validated. The checks take pointers, so a missing member arrives as null and fails, except
 * for the image, which may be absent. Validation answers only yes or no and changes nothing;
 * migration works on its own copy and leaves alone what it does not recognise.
 */
#include "designs/design_record.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "content/retired_toys.hpp"
#include "designs/unicode_text.hpp"
#include "protocol/engine_command.hpp"

namespace tumblora {

namespace {

constexpr size_t kSummaryTexts = 16;
constexpr size_t kSummaryTextLimit = 60;
// Measured on the whole data URL text, prefix included, and not on the decoded picture.
constexpr size_t kImageBytes = 270'000;
constexpr std::string_view kImagePrefixes[] = {"data:image/png;base64,iVBORw0KGgo",
                                               "data:image/webp;base64,UklG"};

bool is_lower_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool valid_id(const Json* id) {
  if (!id || !id->is_string()) return false;
  const auto& text = id->get_ref<const std::string&>();
  return text.size() >= 8 && text.size() <= 32 &&
         std::all_of(text.begin(), text.end(), is_lower_alnum);
}

// A name is valid when normalizing it changes nothing. "Red  ball" with two spaces fails because
// it would become "Red ball", and so does a name longer than the limit.
bool valid_name(const Json* name) {
  return name && name->is_string() && !name->get_ref<const std::string&>().empty() &&
         normalize_design_name(*name) == name->get_ref<const std::string&>();
}

bool valid_summary(const Json* summary) {
  if (!summary || !summary->is_array() || summary->size() > kSummaryTexts) return false;
  return std::all_of(summary->begin(), summary->end(), [](const Json& text) {
    return text.is_string() &&
           scalar_count(text.get_ref<const std::string&>()) <= kSummaryTextLimit;
  });
}

bool valid_created(const Json* created) {
  if (!created || !created->is_number_integer()) return false;
  // The library counts unsigned values as integers too, so those above the int64_t maximum are
  // refused here. Negative integers pass.
  return !created->is_number_unsigned() ||
         created->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
}

bool is_base64_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

bool valid_image(const Json* image) {
  if (!image) return true;
  if (!image->is_string()) return false;
  std::string_view text = image->get_ref<const std::string&>();
  if (text.size() > kImageBytes) return false;
  for (std::string_view prefix : kImagePrefixes) {
    if (!text.starts_with(prefix)) continue;
    // Each prefix includes the first base64 characters of the picture data, so the check covers
    // the start of the content as well as the declared type. After it, "=" is accepted only at the
    // end; one in the middle fails the character test.
    std::string_view rest = text.substr(prefix.size());
    while (rest.ends_with('=')) rest.remove_suffix(1);
    return std::all_of(rest.begin(), rest.end(), is_base64_character);
  }
  return false;
}

// Records from before rotations kept a "turn" angle in degrees about the vertical axis.
void migrate_turn(Json& record) {
  auto look = record.find("look");
  if (look == record.end() || !look->is_object() || look->contains("rotation")) return;
  const Json& turn = member_or_null(*look, "turn");
  // The angle is copied out before the erase below, because turn may refer to the member being
  // removed. A missing or non-numeric turn counts as 0 and gives the identity rotation.
  const double t = turn.is_number() ? turn.get<double>() : 0.0;
  look->erase("turn");
  look->erase("view");
  // A quaternion holds half the angle, so degrees are divided by 360 and not 180, and the sign is
  // reversed. A turn of 90 gives a = -π/4 and the rotation [0, -0.707, 0, 0.707].
  const double a = (t * -std::numbers::pi) / 360.0;
  (*look)["rotation"] = Json{0.0, std::sin(a), 0.0, std::cos(a)};
}

// The table is parsed on first use and kept for the rest of the run, so the returned reference
// stays valid.
const Json& retired_toys() {
  static const Json retired = member_or_null(parse_retired_table(), "retired");
  return retired;
}

void migrate_retired_type(Json& record) {
  const Json& type = member_or_null(record, "type");
  if (!type.is_string()) return;
  const Json& retired = retired_toys();
  if (!retired.is_object()) return;
  auto entry = retired.find(type.get_ref<const std::string&>());
  if (entry == retired.end()) return;

  record["type"] = member_or_null(*entry, "id");
  auto look = record.find("look");
  // A missing or null look is built from the retired toy's values alone. A look of another shape
  // is left as it is, with only the type replaced.
  if (look != record.end() && !look->is_object() && !look->is_null()) return;
  Json merged_look = look != record.end() && look->is_object() ? *look : Json::object();
  for (const char* key : {"options", "colors"}) {
    const Json& base = member_or_null(*entry, key);
    Json merged = base.is_object() ? base : Json::object();
    const Json& own = member_or_null(merged_look, key);
    if (own.is_object()) {
      // The record's own values go in last and win: retired options {a: 1, b: 2} under own options
      // {b: 5} give {a: 1, b: 5}.
      for (auto it = own.begin(); it != own.end(); ++it) merged[it.key()] = it.value();
    }
    merged_look[key] = std::move(merged);
  }
  record["look"] = std::move(merged_look);
}

}  // namespace

std::string normalize_design_name(const Json& name) {
  if (!name.is_string()) return std::string();
  std::string joined;
  // Pieces are joined only when something precedes them, so leading white space adds no space and
  // a text of white space alone gives the empty name.
  for (std::string_view piece : split_at_white_space(name.get_ref<const std::string&>())) {
    if (!joined.empty()) joined += ' ';
    joined += piece;
  }
  return std::string(first_scalars(joined, kDesignNameLimit));
}

bool validate_design(const Json& record) {
  if (!record.is_object()) return false;
  return valid_id(find_member(record, "id")) && valid_name(find_member(record, "name")) &&
         valid_toy_type(find_member(record, "type")) &&
         number_in_range(find_member(record, "scale"), 0.5, 2.5) &&
         valid_look(find_member(record, "look")) && valid_summary(find_member(record, "summary")) &&
         valid_image(find_member(record, "image")) && valid_created(find_member(record, "created"));
}

Json migrate_design(Json record) {
  if (!record.is_object()) return record;
  migrate_turn(record);
  migrate_retired_type(record);
  return record;
}

}  // namespace tumblora
