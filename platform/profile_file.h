// Settings files in private-profile (INI) form: "[Section]" lines and
// "Key=Value" lines, read and written key by key.
//
// Section and key names compare without regard to case (ASCII and the letters
// of code page 1252); the first matching key line wins, also across repeated
// sections of the same name. Blanks around names and values are not part of
// them. A line that begins with ";" is a comment; a line without "=" is not a
// key line. A file, section or key that is missing gives the default.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// Copies the value (or the default when the key is absent) into buffer, cut to
// buffer.size() - 1 bytes and NUL-terminated. Returns the number of bytes
// copied without the NUL (0 for an empty buffer, which is left untouched).
std::size_t ReadProfileString(std::string_view path, std::string_view section, std::string_view key,
                              std::string_view default_value, std::span<char> buffer);

// The value read as an integer: optional blanks, an optional sign and the
// leading decimal digits ("12abc" gives 12, "abc" gives 0; values beyond the
// int range are held at its limits). An absent key or an empty value gives
// default_value.
int ReadProfileInt(std::string_view path, std::string_view section, std::string_view key, int default_value);

// The whole value of a key, without a length limit. False when the file,
// section or key is missing (value is then left empty).
bool ReadProfileValue(std::string_view path, std::string_view section, std::string_view key, std::string& value);

// Sets one key. The file and the section are created when missing; an
// existing key line is replaced in place and every other line, comment and
// blank line is kept, with the file's own line ends (CR LF for a new file).
// The file is written to a temporary name beside it and renamed over it, so a
// reader never sees half a file. False when a name or the value holds a line
// end (or the name holds "]" or "="), or when the file cannot be written.
// A file holding a secret is written with kOwnerOnly: the new text is never
// readable by anyone but its owner, even while it is being written, and the
// file keeps only its owner's permissions from then on.
enum class ProfileAccess { kAsBefore, kOwnerOnly };
bool WriteProfileString(std::string_view path, std::string_view section, std::string_view key, std::string_view value,
                        ProfileAccess access = ProfileAccess::kAsBefore);
