// The statuses the server answers with. A client shows them through the rows
// of its configuration's message table (TabMen), which names each of these;
// a new status needs a row there too.
#pragma once

#include <cstdint>

inline constexpr std::int32_t kServerAccepted = 0;
inline constexpr std::int32_t kServerUnknownUser = 60;
inline constexpr std::int32_t kServerWrongPassword = 61;
inline constexpr std::int32_t kServerNewPasswordRefused = 65;  // the reason in the 191 payload
inline constexpr std::int32_t kServerUserBarred = 72;          // detail 3: the password expired
inline constexpr std::int32_t kServerNotInTransaction = 73;
inline constexpr std::int32_t kServerAlreadySent = 74;         // a resumed send whose file is already complete
inline constexpr std::int32_t kServerUnknownDocument = 84;     // document and file code not in the TabArq served
inline constexpr std::int32_t kServerDigestMismatch = 85;      // the file received has another SHA-1
inline constexpr std::int32_t kServerVolumeOutOfOrder = 86;    // detail: the volume the server waits for
inline constexpr std::int32_t kServerTransferInvalid = 87;     // sizes, header data or content refused; reason as payload
inline constexpr std::int32_t kServerResumeRefused = 88;       // the protocol cannot go on; reason as payload
inline constexpr std::int32_t kServerProtocolNotFound = 80;    // nothing the user may receive under that protocol
inline constexpr std::int32_t kServerNotAdministrator = 89;    // the operation needs an administration level
inline constexpr std::int32_t kServerInternalFailure = 5000;   // the reason in the 191 payload
inline constexpr std::int32_t kServerNoSpace = 5001;           // the file does not fit on the server's disk

inline constexpr std::int32_t kDetailPasswordExpired = 3;

// Detail bits of the answers that report a finding.
inline constexpr std::int32_t kDetailFound = 2;       // operation 61: something waits
inline constexpr std::int32_t kDetailNewVersion = 1;  // operation 71: the program has a newer version
