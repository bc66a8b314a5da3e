// installed.json's text, built record by record: the same bytes as dump_compact of the records'
// array, with the text of an envelope that several records carry made only once.
#pragma once

#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/json.hpp"

namespace tumblora {

class InstallRecordsText {
 public:
  // Appends one record. The envelopes given must outlive this object.
  void add(const Json& record);

  // Whether the array's text would be exactly these bytes; nothing is joined to find out.
  bool equals(std::string_view text) const;

  // The array's text; the object is spent afterwards.
  std::string take();

 private:
  const std::string& envelope_text(const Json& envelope);

  // Each record's text as pieces, joined once in `take` so the large text is never regrown: the
  // dumped envelope it shares (or none) and the record's own text around it.
  struct Piece {
    std::string before;
    const std::string* envelope = nullptr;
    std::string after;
  };
  std::vector<Piece> pieces_;
  // Envelopes already dumped, found by their signature text (or the empty text). A list keeps
  // each text where the pieces point to it.
  std::unordered_map<std::string, std::list<std::pair<const Json*, std::string>>> envelopes_;
};

}  // namespace tumblora
