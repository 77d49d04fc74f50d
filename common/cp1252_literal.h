// The system's texts are code page 1252 bytes, but the source is UTF-8.
// "Versão"_cp converts a literal once, at compile time, into a NUL-terminated
// CP1252 string_view; a character the code page lacks fails the build.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/code_page.h"

namespace cp1252_literal {

template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  consteval Utf8Literal(const char (&text)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = text[i];
  }
};

template <std::size_t N>
struct Converted {
  std::array<char, N> data{};
  std::size_t size = 0;
};

template <Utf8Literal S>
consteval auto Convert() {
  constexpr std::size_t n = sizeof(S.bytes);
  Converted<n> out;
  for (std::size_t i = 0; i + 1 < n;) {
    auto lead = static_cast<unsigned char>(S.bytes[i]);
    int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : 3;
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(S.bytes[i + static_cast<std::size_t>(k)]) & 0x3F);
    int byte = Cp1252ByteOf(cp);
    if (byte < 0) throw "character outside code page 1252";
    out.data[out.size++] = static_cast<char>(byte);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

template <Utf8Literal S>
inline constexpr auto kText = Convert<S>();

}  // namespace cp1252_literal

template <cp1252_literal::Utf8Literal S>
constexpr std::string_view operator""_cp() {
  return {cp1252_literal::kText<S>.data.data(), cp1252_literal::kText<S>.size};
}
