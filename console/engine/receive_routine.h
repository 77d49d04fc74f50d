// Routine R for a file: its options, the target, the protocol number, the
// operation (35, 36, 39, 45, 47, or 35 resuming a receipt in volumes), and
// one session per volume into a FileReceipt.
#pragma once

#include <string>

#include "console/engine/receive_sink.h"

struct RunState;
struct RoutineRun;
struct RoutineCall;

// Routine R asks for a list or a detail: -R without a -V value (which would
// resume a receipt) and without an internal destination in -A.
bool ReceiveAsksForList(const RoutineCall& call);

// Where received data go: a directory (the file keeps the server's name, a
// list is "<stem>.rec" there) or a file.
struct ReceiveTarget {
  std::string path;
  bool directory = false;
};

// The positional argument (or the current directory without one) resolved
// against the current directory; a missing directory named with a final "/"
// is created. 0 with the target, or the routine's code with MessageText set.
int ResolveReceiveTarget(RunState& state, ReceiveTarget& target);

// The protocol number of -N, or the first 8 characters of the protocol-number
// file (-P, else the program's). 0 with the number, or 3 with MessageText.
int ReceiveProtocolNumber(RunState& state, std::int64_t minimum, std::int64_t& protocol);

// True when the operator's authorization flags allow administration level n.
bool AuthorizedFor(const RunState& state, int level);

// Routine R receiving a file; its return code with the final message in
// MessageText.
int RunReceiveRoutine(RunState& state, RoutineRun& run);
