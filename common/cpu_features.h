// Which optional instructions this processor offers (and, for the wide
// registers, the operating system saves), so that the fast paths are chosen
// at run time and the same binary runs everywhere.
#pragma once

namespace cpu {

bool HasShaInstructions();  // SHA extensions with SSSE3 and SSE4.1
bool HasMulxAdx();          // BMI2 and ADX
bool HasAvx512Bw();         // AVX-512 F and BW

}  // namespace cpu
