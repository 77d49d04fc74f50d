// The configuration text in memory and its lookups: the keys of a section,
// the rows of the tables split into fields, and the free-text sections.
//
// The text is the institution's published configuration: lines ending in
// CR LF, "[Name]" section lines, "Key=value" lines in the key sections, table
// sections "[TabXxx]" whose rows begin with the table's row letter, and the
// help sections "[TabT00]" to "[TabT99]". Nothing is indexed: every lookup
// walks the lines, which is cheap for a text of tens of kilobytes looked up a
// few times per run.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// A line longer than this is cut: the lookups see its first 511 characters.
inline constexpr std::size_t kConfigLineMax = 511;
// Fields of a table row; a row with more is cut to this many.
inline constexpr int kConfigMaxFields = 20;
// Row keys are compared over at most this many characters.
inline constexpr std::size_t kConfigRowKeyMax = 15;

// The tables; the value is the table's index, the row letter the fourth
// character of its name.
enum ConfigTable : int {
  kTabArq = 0,  // documents and files
  kTabCrt = 1,  // record-check criteria
  kTabMen = 2,  // final messages
  kTabSit = 3,  // situation texts of the reception lists
  kTabRel = 4,  // detail texts of the protocol detail
  kTabUni = 5,  // units
  kTabOpe = 6,  // operators
  kTabVer = 7,  // the tables from here on are named but never read
  kTabPos = 8,
  kTabWec = 9,
  kTabDoc = 10,
  kTabEsc = 11,
  kTabHtp = 12,
  kTabNet = 13,
};
inline constexpr std::array<std::string_view, 14> kConfigTableNames = {
    "TabArq", "TabCrt", "TabMen", "TabSit", "TabRel", "TabUni", "TabOpe",
    "TabVer", "TabPos", "TabWec", "TabDoc", "TabEsc", "TabHtp", "TabNet"};

// The configuration of the run: the plain text as loaded.
struct Configuration {
  std::string text;
};

// The value of the first line of the section that begins with key (either
// case): the rest of the line after its first "=" at or after the key's
// length, blanks included. Empty when the section or the key is missing. The
// view points into the configuration text.
std::string_view ConfigValue(const Configuration& config, std::string_view key, std::string_view section = "Main");

// One table row split into fields. The fields point into `value`, so they stay
// valid while this record lives and is not reused for another lookup.
struct ConfigFields {
  std::array<char, kConfigLineMax + 1> value{};  // the row value, cut at each field
  std::array<std::string_view, kConfigMaxFields> field{};
  int count = 0;    // fields found; 0 when no row was found
  int ordinal = 0;  // 1-based number of the row found within its table

  // Field i (0-based); empty when the row has no such field.
  std::string_view operator[](int i) const {
    auto at = static_cast<std::size_t>(i);
    return i >= 0 && i < count && at < field.size() ? field[at] : std::string_view{};
  }
};

// Finds a row of a table and splits its value into at most max_fields fields
// (1 to 20). Without a key: the row numbered `ordinal` (from 1). With a key:
// the first row numbered `ordinal` or later whose value begins with the key
// (its first 15 characters, either case). "%P" and two digits nn in the value
// become the number 5000 + nn - 1 before splitting; fields are separated by
// "," and may be quoted. Returns the number of fields, 0 when no row matched.
int ConfigRow(const Configuration& config, ConfigTable table, int ordinal, int max_fields, std::string_view key,
              ConfigFields& row);

// Free-text section results.
inline constexpr int kConfigTextMissing = -1;
inline constexpr int kConfigTextEmpty = 0;
inline constexpr int kConfigTextFound = 1;

// The text lines of section "[TabTnn]" (nn from 00 to 99), joined by "\n",
// into destination: lines beginning with ";" are comments, and a line
// beginning with ";;" is kept without its first ";". The section ends at the
// next line that begins with "[Tab".
int ConfigText(const Configuration& config, int number, std::string& destination);
