// Making the transfer files of a send: for each volume its source (the input
// itself, or the volume's slice copied beside it), compressed first when the
// send is compressed, enciphered into the volume's transfer file in the
// temporary directory, with the message of each step.
#pragma once

#include <span>

#include "console/engine/send_preparation.h"

struct RunState;
struct RoutineRun;

// Makes the transfer files of every volume of the plan, each with the
// control record's first half and the enciphered header data. kSendPrepared,
// or the routine's return code (2, or 6 when interrupted between volumes)
// with its message in MessageText.
int PrepareTransferFiles(RunState& state, RoutineRun& run, const SendPlan& plan,
                         std::span<const unsigned char> header_data);
