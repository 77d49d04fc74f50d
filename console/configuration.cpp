// Lookups in the configuration text: keys, table rows and free-text sections.
#include "console/configuration.h"

#include <algorithm>
#include <span>

#include "common/split_fields.h"
#include "common/text_field.h"

namespace {

// Walks the text line by line. A line ends at CR LF, LF or a lone CR; what a
// line holds beyond kConfigLineMax characters is skipped.
class LineWalker {
 public:
  explicit LineWalker(std::string_view text) : text_(text) {}

  // Returns the next line without its ending: a CR followed by an LF is taken as one ending, so
  // "A\r\nB" gives "A" and then "B", while "\r\r" gives two empty lines.
  bool Next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    std::size_t end = pos_;
    while (end < text_.size() && text_[end] != '\r' && text_[end] != '\n') ++end;
    // The view is cut to kConfigLineMax characters, but pos_ still moves to the true end of the
    // line, so the rest of a long line is skipped rather than read as a new line.
    line = text_.substr(pos_, std::min(end - pos_, kConfigLineMax));
    pos_ = end;
    if (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Compares through UpperAscii. A prefix longer than the text never matches, and an empty prefix
// always does.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (UpperAscii(text[i]) != UpperAscii(prefix[i])) return false;
  return true;
}

// The name is matched as a prefix of what follows "[", so "Main" also matches "[Mainframe]". The
// closing "]" is checked only when the name includes it, as ConfigText's names do.
bool IsSectionLine(std::string_view line, std::string_view name) {
  return !line.empty() && line[0] == '[' && StartsWithNoCase(line.substr(1), name);
}

// Case-sensitive, and only "[Tab" lines count here. So a table or text section runs on past any
// other kind of section line.
bool IsTableLine(std::string_view line) { return line.starts_with("[Tab"); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Copies a row value into the row buffer, "%Pnn" becoming 5000 + nn - 1 (also
// four characters, so the value keeps its length).
void CopyRowValue(std::string_view value, std::span<char> out) {
  // Leaves one place for the terminator; out must hold at least one character.
  std::size_t n = std::min(value.size(), out.size() - 1);
  std::copy_n(value.begin(), n, out.begin());
  out[n] = '\0';
  for (std::size_t i = 0; i + 3 < n; ++i) {
    if (out[i] != '%' || out[i + 1] != 'P' || !IsDigit(out[i + 2]) || !IsDigit(out[i + 3])) continue;
    // Worked example: "%P07" gives 5000 + 7 - 1 = 5006, written back right to left as "5006". The
    // result is at most 5098, so four digits always suffice. The i += 3, with the loop's ++i,
    // moves past the rewritten characters.
    int number = 5000 + (out[i + 2] - '0') * 10 + (out[i + 3] - '0') - 1;
    for (std::size_t k = 4; k-- > 0; number /= 10) out[i + k] = static_cast<char>('0' + number % 10);
    i += 3;
  }
}

}  // namespace

// Until the section line is found, lines are only tested against it. After that, the first "["
// line of any kind ends the search. The key is matched as a prefix, so the first line that begins
// with it wins.
std::string_view ConfigValue(const Configuration& config, std::string_view key, std::string_view section) {
  if (key.empty()) return {};
  LineWalker lines(config.text);
  std::string_view line;
  bool inside = false;
  while (lines.Next(line)) {
    if (!inside) {
      inside = IsSectionLine(line, section);
      continue;
    }
    if (!line.empty() && line[0] == '[') return {};
    if (!StartsWithNoCase(line, key)) continue;
    // The "=" is searched for from the key's length onward, so a key that itself holds "=" is not
    // split inside it.
    std::size_t equals = line.find('=', key.size());
    if (equals != std::string_view::npos) return line.substr(equals + 1);
  }
  return {};
}

int ConfigRow(const Configuration& config, ConfigTable table, int ordinal, int max_fields, std::string_view key,
              ConfigFields& row) {
  row.count = 0;
  row.ordinal = 0;
  // Any table value outside the enum gives no row.
  if (table < kTabArq || table > kTabNet) return 0;
  std::string_view name = kConfigTableNames[static_cast<std::size_t>(table)];
  // The row letter is the fourth character of the table's name, for example 'A' for "TabArq".
  char letter = name[3];
  key = key.substr(0, std::min(key.size(), kConfigRowKeyMax));
  max_fields = std::clamp(max_fields, 1, kConfigMaxFields);

  LineWalker lines(config.text);
  std::string_view line;
  bool inside = false;
  int number = 0;
  while (lines.Next(line)) {
    if (!inside) {
      inside = IsSectionLine(line, name);
      continue;
    }
    if (IsTableLine(line)) return 0;
    // Every line longer than 2 characters that starts with the row letter is numbered, whether or
    // not it matches the key. So ordinal is the row's position within its table.
    if (line.size() <= 2 || line[0] != letter) continue;
    ++number;
    if (number < ordinal) continue;
    std::size_t equals = line.find('=');
    // A row without "=" has an empty value, which only an empty key matches.
    std::string_view value = equals == std::string_view::npos ? std::string_view{} : line.substr(equals + 1);
    // Leading blanks are dropped. When the value is all blanks, find_first_not_of gives npos, the
    // min turns that into the size, and the value becomes empty.
    value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
    if (!StartsWithNoCase(value, key)) continue;

    CopyRowValue(value, row.value);
    // The fields are views into row.value, which CopyRowValue has just rewritten. Only the first
    // max_fields slots are offered to the split.
    row.count = SplitFields(row.value, std::span(row.field).first(static_cast<std::size_t>(max_fields)), ',');
    row.ordinal = number;
    return row.count;
  }
  return 0;
}

int ConfigText(const Configuration& config, int number, std::string& destination) {
  destination.clear();
  if (number < 0 || number > 99) return kConfigTextMissing;
  // The name carries its closing "]", so the section must match exactly. For example, number 7
  // builds "TabT07]".
  const char name[] = {'T', 'a', 'b', 'T', static_cast<char>('0' + number / 10), static_cast<char>('0' + number % 10),
                       ']'};
  std::string_view section(name, sizeof name);

  LineWalker lines(config.text);
  std::string_view line;
  bool inside = false;
  bool any = false;
  while (lines.Next(line)) {
    if (!inside) {
      inside = IsSectionLine(line, section);
      continue;
    }
    if (IsTableLine(line)) break;
    // Lines that begin with ";" are dropped. A line that begins with ";;" is kept without its
    // first ";", so ";;x" becomes ";x".
    if (line.starts_with(';')) {
      if (!line.starts_with(";;")) continue;
      line.remove_prefix(1);
    }
    // The "\n" goes only between lines, never after the last one.
    if (any) destination += '\n';
    destination += line;
    any = true;
  }
  // kConfigTextMissing means the section line was never found. kConfigTextEmpty means it was found
  // but held no text line.
  if (!inside) return kConfigTextMissing;
  return any ? kConfigTextFound : kConfigTextEmpty;
}
