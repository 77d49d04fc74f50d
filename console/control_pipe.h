// The control pipe: a controlling program drives the console program over a
// control link. The console program sends one coded message at a time and
// reads one reply for each:
//   "0"          request for the argument line; the reply "0<arguments>" delivers it
//   "1<text>"    informative message, acknowledged with "1"
//   "2<text>"    progress message, acknowledged with "2"
//   "3<text>"    final message of an error without server status
//   "4<ss><ddddd><field><text>"  final message with the last server status and detail
// Any other reply, and any reply to a final message, ends the exchange.
#pragma once

#include <string_view>

struct RunState;

inline constexpr char kPipeRequest = '0';
inline constexpr char kPipeMessage = '1';
inline constexpr char kPipeProgress = '2';
inline constexpr char kPipeFinalError = '3';
inline constexpr char kPipeFinal = '4';

inline constexpr int kPipeAcknowledged = 0;
inline constexpr int kPipeArgumentLine = 1;
inline constexpr int kPipeFailed = 2;

inline constexpr std::size_t kMaxPipeText = 254;
inline constexpr std::size_t kMaxPipeReply = 256;

// Sends code and text (cut to kMaxPipeText) and reads the reply.
// Result: kPipeArgumentLine when a request was answered (the line is then in
// argument_line), kPipeAcknowledged for an acknowledged message; kPipeFailed
// when the write or the read failed (MessageText set and shown); otherwise the
// controller ended the exchange and the result is its reply code when 2 or
// more, else 3. Every result but the first two closes the pipe.
int ExchangePipeMessage(RunState& state, char code, std::string_view text);

// Connects to the control link of that name (opened as typed; messages show
// it in upper case) and requests the argument line. True when it was
// delivered. Otherwise the pipe is not usable, the reason has been shown and
// the run must end.
bool OpenControlPipe(RunState& state, std::string_view name);
