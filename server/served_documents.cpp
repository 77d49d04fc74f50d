// Reading [TabArq] out of the configuration text.
#include "server/served_documents.h"

#include <algorithm>
#include <array>

namespace {

// The closing bracket must follow the name at once: "[tabarq]" and "[TabArq] ; x" match,
// "[TabArqX]" does not.
bool IsSection(std::string_view line, std::string_view name) {
  if (line.size() < name.size() + 2 || line[0] != '[' || line[name.size() + 1] != ']') return false;
  return std::equal(name.begin(), name.end(), line.begin() + 1, [](char a, char b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
  });
}

// The first three comma-separated fields of a row's value, quotes removed.
std::array<std::string, 3> FirstFields(std::string_view value) {
  // Quotes toggle a quoted state and are dropped, so a comma inside quotes stays in its field:
  // a,"b,c",d gives {"a", "b,c", "d"}; the scan stops at the third unquoted comma and missing
  // fields stay empty.
  std::array<std::string, 3> fields;
  std::size_t index = 0;
  bool quoted = false;
  for (const char c : value) {
    if (c == '"') quoted = !quoted;
    else if (c == ',' && !quoted) {
      if (++index == fields.size()) break;
    } else fields[index].push_back(c);
  }
  return fields;
}

}  // namespace

std::vector<ServedDocument> ReadDocumentTable(std::string_view text) {
  std::vector<ServedDocument> documents;
  bool in_table = false;
  while (!text.empty()) {
    // Lines end at CR or LF, and the next step skips any run of them, so CR LF, bare LF and blank
    // lines all read alike.
    const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end);
    text.remove_prefix(std::min(text.find_first_not_of("\r\n"), text.size()));
    if (line.starts_with('[')) {
      in_table = IsSection(line, "TabArq");
      continue;
    }
    const std::size_t equals = line.find('=');
    // The name before '=' is ignored; only the value counts.
    if (!in_table || line.starts_with(';') || equals == std::string_view::npos) continue;
    auto fields = FirstFields(line.substr(equals + 1));
    // A row with an empty first field is dropped; an empty file code is kept.
    if (!fields[0].empty()) documents.push_back({std::move(fields[0]), std::move(fields[2])});
  }
  return documents;
}
