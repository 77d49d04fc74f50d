// The opening exchange of a session.
//
// Opening message (code SeqKey, status = the operation number): the two
// 128-byte halves of the control record, each raised to 65537 modulo the
// server's 1024-bit modulus (big-endian, no padding; a send brings its first
// half already enciphered in the transfer file), followed by the optional data
// (their plain length in 4 digits at offset 220) under the session key:
// triple-DES CBC, chaining value = the key's first 8 bytes, padded.
//
// First answer (code SeqKey + 1): the updated 256-byte record and up to 1024
// bytes of answer data, enciphered together under the session key the same
// way (padded). Its record must give back the checked bytes unchanged.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "protocol/control_record.h"

inline constexpr std::size_t kAnswerDataMax = 1024;

// Enciphers the record's halves into out (256 bytes) under the modulus given
// as 256 hexadecimal digits; with first_half_ready the first 128 bytes of out
// already hold the enciphered first half and only the second is done. 0, or
// the public operation's error code.
int EncipherControlRecord(const ControlRecord& record, bool first_half_ready, std::span<unsigned char, 256> out,
                          std::string_view modulus_text);

// Enciphers the first `length` bytes of data in place under the session key,
// with padding; data must hold PaddedLength(length) bytes. The enciphered
// length, 0 when it does not fit.
std::size_t EncipherSessionData(std::span<unsigned char> data, std::size_t length, const SessionKey& key);

// Deciphers an answer payload in place under the session key and removes the
// padding. The plain length.
std::size_t DecipherSessionData(std::span<unsigned char> data, const SessionKey& key);

// True when the answer gave back what the server must not change: 78 bytes
// from offset 18 for sends, 38 for the others; with version_rule, operation
// 61 with a blank version field compares the 12 bytes from offset 6 instead
// (the windowed program checks without that rule).
bool AnswerMatches(const ControlRecord& sent, const ControlRecord& answer, int operation, bool version_rule);
