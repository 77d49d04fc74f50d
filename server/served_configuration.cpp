// Reading the configuration to serve and its opening code.
#include "server/served_configuration.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

namespace {

// Compares only the first prefix.size() bytes and folds just ASCII A to Z to lower case, so code
// page 1252 letters above 127 must match byte for byte; a text shorter than the prefix never
// matches.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

}  // namespace

// Each line is taken to end in CR LF: the search stops at CR and the two bytes after the line are
// dropped, so a text with no CR is read as a single line.
std::string_view MainKeyValue(std::string_view text, std::string_view key) {
  bool in_main = true;  // keys before any section belong to [Main]
  while (!text.empty()) {
    const std::size_t end = text.find('\r');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(std::min(end + 2, text.size()));
    if (line.starts_with('[')) {
      // Any section whose name begins with Main, in any case, turns matching on; every other
      // section header turns it off until the next header.
      in_main = StartsWithNoCase(line.substr(1), "Main");
      continue;
    }
    // Because the key is matched as a prefix, "SeqKey" also matches a line "SeqKeyOld=5", and the
    // first such line in [Main] wins.
    if (!in_main || !StartsWithNoCase(line, key)) continue;
    // The '=' is searched from the end of the key onward; a matching line with no '=' is passed
    // over and the scan goes on.
    const std::size_t equals = line.find('=', key.size());
    if (equals != std::string_view::npos) return line.substr(equals + 1);
  }
  return {};
}

bool LoadServedConfiguration(const std::string& path, ServedConfiguration& configuration, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot read the configuration " + path;
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (text.size() < kMinConfigurationBytes || text.size() > kMaxConfigurationBytes) {
    error = "the configuration " + path + " has " + std::to_string(text.size()) + " bytes; clients take 11 to " +
            std::to_string(kMaxConfigurationBytes);
    return false;
  }
  const std::string_view code = MainKeyValue(text, "SeqKey");
  std::int32_t value = 0;
  const auto parsed = std::from_chars(code.data(), code.data() + code.size(), value);
  // from_chars takes no leading blank and stops at the first non-digit, so "12x" gives 12 while "
  // 7", "abc" or "0" give kDefaultOpeningCode.
  configuration.opening_code = parsed.ec == std::errc() && value >= 1 ? value : kDefaultOpeningCode;
  const std::string_view largest = MainKeyValue(text, "MaxTamVol");
  std::int64_t volume = 0;
  const auto read = std::from_chars(largest.data(), largest.data() + largest.size(), volume);
  configuration.max_volume = read.ec == std::errc() && volume > 0 ? volume : kDefaultMaxVolume;
  // The table is read from the same text, before the text is moved into the configuration.
  configuration.documents = ReadDocumentTable(text);
  // Moved last, once both views returned by MainKeyValue and the table reading are done with it.
  configuration.text = std::move(text);
  return true;
}

bool DocumentServed(const ServedConfiguration& configuration, std::string_view document,
                    std::string_view file_code) {
  // With no configuration loaded every document is taken; a loaded one whose [TabArq] has no rows
  // takes none.
  if (configuration.text.empty()) return true;
  return std::any_of(configuration.documents.begin(), configuration.documents.end(), [&](const ServedDocument& row) {
    return row.document == document && row.file_code == file_code;
  });
}
