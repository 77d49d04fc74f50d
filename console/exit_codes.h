// The console program's return codes (the process exit code batch jobs test).
#pragma once

inline constexpr int kExitDone = 0;          // done; also a logout done by routine L
inline constexpr int kExitNotice = 1;        // done with a notice, or nothing to do
inline constexpr int kExitFailure = 2;       // failure at the server or in a file operation
inline constexpr int kExitRefused = 3;       // invalid routine arguments, local refusal, failed logon step
inline constexpr int kExitFatal = 4;         // fatal start-up failure (also no socket)
inline constexpr int kExitInvalidCall = 5;   // invalid call, the help is shown
inline constexpr int kExitInterrupted = 6;   // interrupted while preparing volumes
