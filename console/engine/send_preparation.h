// The preparation of routine E before its sessions: option checks, the
// document and record checks, the SHA-1 of the input and the header data,
// the volumes, and one enciphered transfer file per volume in the temporary
// directory. A resume (-R) prepares nothing: it takes the volume, count,
// sizes, protocol and key of the interrupted send from the recovery record
// and sends the transfer files that run left behind.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/engine/send_options.h"
#include "console/engine/send_recovery.h"

struct RunState;
struct RoutineRun;

struct SendPlan {
  SendOptions options;
  int compression_mode = kCompressNever;  // settled: 0 or 1
  std::string input;                      // the input's full path
  std::int64_t input_size = 0;
  std::int64_t volume_size = 0;
  int first_volume = 1;
  int volume_count = 1;
  std::size_t header_length = 0;  // plain length of the header data
  std::string protocol_file;      // -P, or the program's protocol-number file
  RecoveryRecord recovery;        // a resume: the record it resumes
};

// The sessions may start.
inline constexpr int kSendPrepared = -1;

// Runs the preparation on the engine's control record. kSendPrepared, or the
// routine's return code with its message in MessageText.
int PrepareSend(RunState& state, RoutineRun& run, SendPlan& plan);
