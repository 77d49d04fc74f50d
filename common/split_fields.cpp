// Splitting an argument line into fields, with double quotes grouping.
#include "common/split_fields.h"

#include <cstddef>

int SplitFields(std::span<char> line, std::span<std::string_view> fields, char separator) {
  std::size_t end = 0;
  while (end < line.size() && line[end] != '\0') ++end;

  std::size_t pos = 0;
  std::size_t count = 0;
  while (pos < end && line[pos] == ' ') ++pos;
  while (count < fields.size()) {
    while (pos < end && line[pos] == ' ') ++pos;
    // Only a space separator stops at the line's end; with ',' the line "a," yields "a" and then
    // an empty field.
    if (count > 0 && pos == end && separator == ' ') break;

    std::size_t start = pos;
    std::size_t field_end = end;
    std::size_t cut = end;  // position of the separator that ends the field
    // An unclosed quote runs the field to the line's end without the opening quote; a quote not
    // followed by the separator stays inside the field.
    if (pos < end && line[pos] == '"') {
      start = ++pos;
      for (; pos < end; ++pos) {
        if (line[pos] != '"') continue;
        if (pos + 1 == end) {
          field_end = pos;
          line[pos] = '\0';
          break;
        }
        if (line[pos + 1] == separator) {
          field_end = pos;
          line[pos] = '\0';
          // With a space separator, "a b" c yields a b and c: cut is the space after the closing
          // quote.
          cut = pos + 1;
          break;
        }
      }
    } else {
      while (pos < end && line[pos] != separator) ++pos;
      field_end = cut = pos;
    }
    fields[count++] = std::string_view(line.data() + start, field_end - start);
    if (cut >= end) break;
    line[cut] = '\0';
    pos = cut + 1;
  }
  return static_cast<int>(count);
}
