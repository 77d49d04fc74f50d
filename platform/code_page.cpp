// Code page 1252 <-> UTF-8 at run time, for what the console shows and reads.
#include "platform/code_page.h"

namespace {

// Writes one code point as UTF-8 in one to three bytes. The callers only pass values below
// 0x10000: a byte, a table entry or 0xFFFD. For example 0x20AC gives 0xE0|0x02, 0x80|0x02 and
// 0x80|0x2C, which is E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  // Every byte of 0x80 and above takes at least two UTF-8 bytes, so this reservation is a guess
  // that the string may grow past.
  out.reserve(text.size() + text.size() / 4);
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    char32_t cp = byte;
    // Only bytes 0x80 to 0x9F go through the table. Every other byte already equals its code
    // point.
    if (byte >= 0x80 && byte < 0xA0) cp = kCp1252High[byte - 0x80] ? kCp1252High[byte - 0x80] : 0xFFFD;
    AppendUtf8(out, cp);
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    // Counts the continuation bytes from the lead byte. A stray continuation byte (10xxxxxx) or a
    // byte of 0xF8 and above gives -1.
    int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    // A sequence that runs past the end of the text becomes "?". Only the lead byte is skipped, so
    // the bytes after it are read again as leads.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
      out.push_back('?');
      ++i;
      continue;
    }
    // The lead byte keeps 5, 4 or 3 payload bits for 1, 2 or 3 continuation bytes (0x1F, 0x0F,
    // 0x07).
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    bool valid = true;
    for (int k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (next & 0x3F);
    }
    // Skips only the lead byte, so the byte that broke the sequence starts the next one.
    if (!valid) {
      out.push_back('?');
      ++i;
      continue;
    }
    // E2 82 AC decodes to 0x20AC, which the table gives as byte 0x80. Any four-byte code point is
    // not in the table and becomes "?".
    int byte = Cp1252ByteOf(cp);
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}
