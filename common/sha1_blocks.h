// The SHA-1 block functions behind Sha1Update: one in plain C++ and one with
// the processor's SHA instructions. Each processes whole 64-byte blocks.
#pragma once

#include <cstdint>
#include <span>

void Sha1BlocksPortable(std::span<std::uint32_t, 5> state, std::span<const std::uint8_t> blocks);

#if defined(__x86_64__) || defined(__i386__)
#define VELTRANE_SHA1_INSTRUCTIONS 1
// Only where ShaInstructionsPresent() is true.
void Sha1BlocksShaInstructions(std::span<std::uint32_t, 5> state, std::span<const std::uint8_t> blocks);
bool ShaInstructionsPresent();
#endif
