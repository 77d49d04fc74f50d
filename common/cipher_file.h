// Whole-file read and write that decipher or encipher on the way, with
// triple-DES CBC (common/tdes.h): the enciphered configuration copy and the
// credentials record are kept this way.
#pragma once

#include <span>
#include <string_view>

// Flags.
inline constexpr int kCipherFileRead = 0x01;       // read (else write)
inline constexpr int kCipherFileNoPadding = 0x02;  // no padding added or removed
inline constexpr int kCipherFileText = 0x04;       // read: cut trailing line ends; write: append CR LF
inline constexpr int kCipherFileAppend = 0x08;     // write: append instead of replace
inline constexpr int kCipherFileHighestFlags = 13; // higher flag words are refused

// Results below zero.
inline constexpr int kCipherFileNotOpened = -1;
inline constexpr int kCipherFileBadArguments = -2;
inline constexpr int kCipherFileNoMemory = -3;

// Reading (kCipherFileRead): reads up to `length` bytes (1 to buffer.size())
// into buffer; with a key, deciphers them in place, dropping the padding
// unless kCipherFileNoPadding; with kCipherFileText, drops trailing CR and LF
// bytes and puts a NUL after the rest when the buffer has room for it.
// Returns the resulting length; a short file simply gives a shorter length.
//
// Writing: takes the first `length` bytes of buffer (0 to buffer.size()),
// appends CR LF with kCipherFileText, enciphers them with a key (padding
// unless kCipherFileNoPadding; every write starts its own chain from the
// initial chaining value, also when appending), and replaces the file, or
// appends to it with kCipherFileAppend. A replaced file is written under a
// temporary name and renamed, so a failed write leaves the old file as it
// was; it keeps the old file's permissions, and a new enciphered file is
// readable by its owner only. Returns the number of bytes written.
//
// The key is empty (no cipher) or 24 bytes; the initial chaining value must
// then be 8 bytes. Errors: kCipherFileNotOpened when the file cannot be
// opened or not every byte could be written, kCipherFileBadArguments,
// kCipherFileNoMemory.
int CipherFile(int flags, std::string_view path, std::span<char> buffer, int length,
               std::span<const unsigned char> key = {}, std::span<const unsigned char> initial_chain = {});
