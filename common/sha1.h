// SHA-1 (FIPS 180-4), computed incrementally: the digest by which files are
// identified and checked on both sides of a transfer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t kSha1DigestBytes = 20;
inline constexpr std::size_t kSha1BlockBytes = 64;

// Which block function a context uses. Automatic takes the processor's SHA
// instructions when it has them; Portable is plain C++ on every processor.
enum class Sha1Engine : std::uint8_t { kAutomatic, kPortable };

struct Sha1Context {
  std::array<std::uint32_t, 5> state;
  std::uint64_t bit_length;                          // of everything hashed so far
  std::array<std::uint8_t, kSha1BlockBytes> buffer;  // bytes of the incomplete block
  bool sha_instructions;
};

void Sha1Init(Sha1Context& context, Sha1Engine engine = Sha1Engine::kAutomatic);

// Any number of bytes, including none. The bytes are only read.
void Sha1Update(Sha1Context& context, std::span<const std::uint8_t> bytes);

// Writes the digest (the five state words, most significant byte first) and
// wipes the whole context; Sha1Init must run again before it is reused.
// Returns 0.
int Sha1Final(Sha1Context& context, std::span<std::uint8_t, kSha1DigestBytes> digest);

// Whether Sha1Engine::kAutomatic uses the processor's SHA instructions here.
bool Sha1HasShaInstructions();
