// Fixed-width text fields: copying, normalising, appending, measuring by
// character class and looking a code up in a run of fixed-width codes.
//
// A field is `width` bytes padded on the right with the pad character (space,
// or "0" with kFieldZeroPad), not NUL-terminated unless asked. Its significant
// length is the position just after its last byte that is not the pad.
// Every operation writes inside the destination span only: a width larger
// than the span is cut to it, keeping one byte for the NUL when one is asked.
#pragma once

#include <span>
#include <string>
#include <string_view>

// Field flags shared by CopyField, NormalizeField and AppendField.
inline constexpr unsigned kFieldTerminate = 0x01;   // NUL at width (with 0x04/0x08) or after the significant length
inline constexpr unsigned kFieldZeroPad = 0x02;     // the pad character is '0' instead of a space
inline constexpr unsigned kFieldPad = 0x04;         // pad the rest of the field up to width
inline constexpr unsigned kFieldFill = 0x08;        // CopyField: fill with the first source byte; NormalizeField: blank
inline constexpr unsigned kFieldNulAsSpace = 0x10;  // a NUL in the source becomes a space instead of ending the copy
inline constexpr unsigned kFieldUpper = 0x20;       // upper-case a-z
inline constexpr unsigned kFieldStopAtPad = 0x40;   // stop at the first pad character
inline constexpr unsigned kAppendReturnAppended = 0x80;  // AppendField: return the appended length only

// Character classes of ScanClass; kScanTerminate is not a class.
inline constexpr unsigned kScanTerminate = 0x01;  // write a NUL where the scan stopped
inline constexpr unsigned kClassDigit = 0x02;     // 0-9
inline constexpr unsigned kClassUpper = 0x04;     // A-Z
inline constexpr unsigned kClassSpace = 0x08;     // the space
inline constexpr unsigned kClassPrintable = 0x10; // any other byte from '!' to '~'
inline constexpr unsigned kClassLower = 0x20;     // a-z
inline constexpr unsigned kClassOther = 0x40;     // control bytes, DEL and bytes above 0x7F

// Upper-cases a-z only; accented letters stay as they are.
constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Not empty, and 0-9 only.
constexpr bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// A copy of text with a-z upper-cased.
inline std::string UpperCasedAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

// Copies up to `width` bytes of source into destination. Returns the
// significant length written, or the width with kFieldFill.
int CopyField(std::span<char> destination, std::string_view source, int width, unsigned flags);

// Applies the copy walk to a field in place; with kFieldPad it pads from where
// the walk stopped, with kFieldFill it blanks the whole field. Returns the
// significant length (0 after blanking).
int NormalizeField(std::span<char> field, int width, unsigned flags);

// Copies source after the NUL-terminated string held in text. Returns the total
// significant length, or the appended part's with kAppendReturnAppended.
int AppendField(std::span<char> text, std::string_view source, int width, unsigned flags);

// The class bit of one byte.
unsigned CharClass(char c);

// Number of leading bytes of text whose class is in class_mask.
int ScanClass(std::string_view text, unsigned class_mask);

// The same over the first `length` bytes of text (0: up to its NUL); with
// kScanTerminate a NUL is written at the stopping point when it lies inside text.
int ScanClass(std::span<char> text, int length, unsigned class_mask);

// 1-based index of the first entry of list (codes of `width` bytes one after
// another) equal to code; 0 when none; -1 when width is 0 or less or longer
// than the list. Bytes missing from a short code compare as NUL.
int FindCode(std::string_view code, std::string_view list, int width);
