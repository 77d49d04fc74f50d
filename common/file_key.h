// The fixed triple-DES key under which the programs keep the enciphered copy
// of their configuration and the credentials record, as 48 hexadecimal
// digits (decoded with HexDecode; its first 8 bytes are the chaining value).
#pragma once

#include <string_view>

inline constexpr std::string_view kFileKeyHex = "C27A94E05B1D83F6A9E2074DB51C68F3D40E9B27A65C18E3";
