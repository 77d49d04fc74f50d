// SHA-1 of a whole file in its textual form, read through a buffer that the
// caller lends (the programs lend their 1 MiB work buffer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

inline constexpr std::size_t kSha1TextDigits = 40;

inline constexpr int kSha1FileDone = 1;
inline constexpr int kSha1FileCannotOpen = 0;
inline constexpr int kSha1FileReadFailed = -1;  // also for an empty buffer

// Writes the digest of the file as 40 upper-case hexadecimal digits into text,
// only when the whole file was read. The buffer's contents are overwritten.
int Sha1FileText(const std::string& path, std::span<std::uint8_t> buffer, std::span<char, kSha1TextDigits> text);
