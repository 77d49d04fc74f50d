// The functions behind the rows of the operation table (server/operations.cpp).
#pragma once

#include "server/operations.h"

// 62, 66, 72: the checks of the row were the whole operation.
OperationOutcome AcceptOperation(OperationRequest& request);
// 60: the logon, and the configuration handed out after it.
OperationOutcome HandOutConfiguration(OperationRequest& request);
// 65: the logon with a new password.
OperationOutcome ChangePassword(OperationRequest& request);
// 61: a file, or an answer to a protocol, waiting for the user's unit.
OperationOutcome FindWaitingFile(OperationRequest& request);
// 63: the user's authorization in the transaction at offset 154.
OperationOutcome CheckTransaction(OperationRequest& request);
// 1, 2, 3, 5, 10, 11, 19: a volume of a file sent, its chunks to follow.
OperationOutcome ReceiveVolume(OperationRequest& request);
// 35, 36, 39, 45, 47: a stored file handed out, its chunks to follow.
OperationOutcome DeliverFile(OperationRequest& request);
// 31, 32, 33, 38, 42, 43, 46: a list of protocols, zipped, its chunks to follow.
OperationOutcome HandOutList(OperationRequest& request);
// 40: the detail of one protocol, zipped, its chunks to follow.
OperationOutcome HandOutDetail(OperationRequest& request);
// 34: the program update given on the command line, its chunks to follow.
OperationOutcome HandOutUpdate(OperationRequest& request);
// 67: a protocol destined to the unit at 164 (administration).
OperationOutcome DestineProtocol(OperationRequest& request);
// 68, 80: the event at 34 registered on a protocol (administration).
OperationOutcome RegisterEvent(OperationRequest& request);
// 81, 82: a protocol prepared for receipt, made available again ("31" at 34)
// or taken off the list ("98"); 82 on any unit's protocol (administration).
OperationOutcome CommandProtocol(OperationRequest& request);
// 64, 73, 76: the test forms; 64 answers a text of 80 characters at 134.
OperationOutcome RunTestForm(OperationRequest& request);
// 71: whether a newer program version exists.
OperationOutcome CheckProgramVersion(OperationRequest& request);
