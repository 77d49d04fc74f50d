// Routine E: sends one local file to the institution. After the preparation
// (console/engine/send_preparation.h) it runs one session per volume, each
// streaming that volume's transfer file; between volumes of a send of
// several it keeps the recovery record up to date, so that "E -R" can resume
// from the volume that failed. After the last volume it removes the transfer
// files, clears the record, writes the protocol number the server assigned
// to the protocol-number file, and leaves the final message.
#pragma once

struct RunState;
struct RoutineRun;

// Runs routine E on the control record and transmission buffer that the
// routine engine prepared. The routine's return code: 0 sent, 1 verification
// only or the file in use, 2 a preparation or session failure, 3 an option,
// record, key or transfer-file failure, 4 no socket, 6 interrupted while
// preparing the volumes.
int RunSendRoutine(RunState& state, RoutineRun& run);
