// Splitting an argument line into fields, with double quotes grouping.
#pragma once

#include <span>
#include <string_view>

// Splits line (up to its first NUL, never past its end) at separator into at
// most fields.size() fields and returns how many it stored. Leading spaces of
// the line and of each field are skipped; a field beginning with '"' runs to
// the next '"' that is followed by the separator or the end of the line,
// quotes excluded. NULs are written over the separators that cut and over
// closing quotes, so the fields also read as C strings. An empty or all-space
// line gives one empty field; two separators in a row give an empty field;
// with a space separator, trailing spaces give no further field.
int SplitFields(std::span<char> line, std::span<std::string_view> fields, char separator);
