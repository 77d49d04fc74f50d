// The statuses a client sets itself when it, not the server, detects the end
// of a session (the server's own statuses arrive in reply headers and mean
// what the configuration's message table says), and the results of a session.
#pragma once

#include <cstdint>

inline constexpr std::int32_t kStatusAccepted = 0;
inline constexpr std::int32_t kStatusInterrupted = 34;            // operator stop before a 130; also receive failures
inline constexpr std::int32_t kStatusInterruptedAfterChunk = 54;  // operator stop after a 121
inline constexpr std::int32_t kStatusLocalWrite = 57;             // a received file could not be written
inline constexpr std::int32_t kStatusTransferFile = 77;           // prepared transfer file missing or short; target not created
inline constexpr std::int32_t kStatusConnectFailed = 121;         // socket creation or connection; detail = socket error
inline constexpr std::int32_t kStatusWindowedInterrupted = 122;   // the windowed program's operator stop
inline constexpr std::int32_t kStatusUnexpectedCode = 123;        // detail = the code received
inline constexpr std::int32_t kStatusSendFailed = 124;            // detail = socket error, 0 for a partial send
inline constexpr std::int32_t kStatusCipherOrAnswer = 125;        // public-key failure, or an answer that differs
inline constexpr std::int32_t kStatusReceiveFailed = 126;         // detail = socket error, 0 when closed or timed out

// Server statuses with which a session still counts as done.
inline constexpr std::int32_t kStatusReservation = 71;
inline constexpr std::int32_t kStatusAlreadySent = 74;

// Results of running one session.
inline constexpr int kSessionDone = 0;
inline constexpr int kSessionReservation = 1;   // server statuses 71 and 74
inline constexpr int kSessionFailed = 2;        // refused or failed after connecting
inline constexpr int kSessionLocalFailure = 3;  // a local file or key failure before connecting
inline constexpr int kSessionNoSocket = 4;
