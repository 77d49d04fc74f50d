// Reading the processor's features with CPUID, once.
#include "common/cpu_features.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace cpu {
namespace {

struct Features {
  bool sha = false;
  bool mulx_adx = false;
  bool avx512bw = false;
};

#if defined(__x86_64__)
Features Read() {
  Features features;
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Without leaf 1 every feature stays false.
  if (!__get_cpuid(1, &a, &b, &c, &d)) return features;
  const bool ssse3 = c & (1u << 9);
  const bool sse41 = c & (1u << 19);
  const bool osxsave = c & (1u << 27);
  unsigned leaf7_b = 0;
  // This call overwrites c, so the SSSE3, SSE4.1 and OSXSAVE bits from leaf 1 are saved above
  // first.
  if (__get_cpuid_count(7, 0, &a, &leaf7_b, &c, &d) == 0) return features;
  features.sha = (leaf7_b & (1u << 29)) && ssse3 && sse41;
  features.mulx_adx = (leaf7_b & (1u << 8)) && (leaf7_b & (1u << 19));
  if (osxsave) {
    unsigned low = 0, high = 0;
    // XGETBV is only executed when OSXSAVE is set; its low word is XCR0, the register states the
    // system saves.
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    // SSE, AVX and the three AVX-512 state components must all be saved.
    const bool zmm_saved = (low & 0xE6u) == 0xE6u;
    features.avx512bw = zmm_saved && (leaf7_b & (1u << 16)) && (leaf7_b & (1u << 30));
  }
  return features;
}
#else
Features Read() { return {}; }
#endif

const Features& Current() {
  // A function-local static runs Read once, on the first query, even with several threads asking.
  static const Features features = Read();
  return features;
}

}  // namespace

bool HasShaInstructions() { return Current().sha; }
bool HasMulxAdx() { return Current().mulx_adx; }
bool HasAvx512Bw() { return Current().avx512bw; }

}  // namespace cpu
