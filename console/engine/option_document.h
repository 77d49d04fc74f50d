// The document of a server routine's -D (document code) or -A (file code)
// option, checked against the file table for the operator's unit.
#pragma once

#include "console/document_access.h"

struct RunState;
struct RoutineRun;

// Checks -D, and -A when it begins with a letter, writing both codes into the
// routine's control record. kExitDone when allowed; kExitRefused with
// "Código de documento %s inválido." (or "de arquivo") in MessageText.
// destination_mode is routine E's -I.
int CheckOptionDocument(RunState& state, RoutineRun& run, DocumentAccess& access, bool destination_mode = false);

// Whether the call names a document at all: -D, or -A beginning with a letter.
bool CallNamesDocument(const RunState& state);
