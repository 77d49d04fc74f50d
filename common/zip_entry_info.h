// Readers of a zip archive's first local header: whether a file is a zip
// archive, and the name and sizes of its first entry.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// What the readers deliver.
inline constexpr unsigned kZipInfoName = 0x01;
inline constexpr unsigned kZipInfoCompressedSize = 0x02;
inline constexpr unsigned kZipInfoUncompressedSize = 0x04;

// The longest first-entry name the readers copy (a NUL follows it).
inline constexpr std::size_t kZipInfoNameMax = 270;

// Results of the readers.
inline constexpr int kZipInfoIsZip = 0;
inline constexpr int kZipInfoNotZip = 1;
inline constexpr int kZipInfoTooShort = 2;   // fewer than 112 bytes
inline constexpr int kZipInfoNotOpened = -1; // missing, unreadable or a directory

// Reads the first local header of path. With kZipInfoName the first entry's
// name is copied into name, NUL-terminated and cut to what fits; with one of
// the size bits the header's 32-bit size field goes to size (the uncompressed
// one when both bits are given). what 0 only tests for a zip archive.
int ReadZipEntryInfo(std::string_view path, unsigned what, std::span<char> name, std::uint32_t& size);

// As ReadZipEntryInfo, for the name only.
int ReadZipEntryInfo64(std::string_view path, unsigned what, std::span<char> name);
