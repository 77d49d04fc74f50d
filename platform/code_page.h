// Conversion between Windows code page 1252, the system's own text encoding,
// and UTF-8, what current terminals and source files use.
#pragma once

#include <string>
#include <string_view>

// The code points of bytes 0x80 to 0x9F; 0 marks the five bytes the code page
// leaves undefined. Bytes 0xA0 to 0xFF equal their Latin-1 code points.
inline constexpr char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The code page byte of a code point, or -1 when the code page has none.
constexpr int Cp1252ByteOf(char32_t code_point) {
  if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) return static_cast<int>(code_point);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] != 0 && kCp1252High[i] == code_point) return 0x80 + i;
  return -1;
}

// Undefined bytes become U+FFFD.
std::string Cp1252ToUtf8(std::string_view text);

// Malformed sequences and characters outside the code page become "?".
std::string Utf8ToCp1252(std::string_view text);
