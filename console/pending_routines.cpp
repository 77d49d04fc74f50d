// Stand-ins for the routines this build does not hold.
#include "console/pending_routines.h"

#include "common/cp1252_literal.h"
#include "console/engine/logon.h"
#include "console/engine/routine_engine.h"
#include "console/exit_codes.h"
#include "console/run_state.h"

namespace {

// Puts the refusal, naming the routine letter, into the run's message text.
int NotAvailable(RunState& state) {
  FormatMessageText(state, "Rotina %c não disponível nesta versão do programa."_cp.data(),
                    state.call.routine_letter);
  return kExitRefused;
}

}  // namespace

// Passes the mode straight to Logon.
bool RunLogonStep(RunState& state, int mode) { return Logon(state, mode); }
int RunOnlineRoutine(RunState& state) {
  // Letters the engine takes go to RunRoutineEngine; every other letter gets the not-available
  // message and kExitRefused.
  return EngineRunsRoutine(state.call) ? RunRoutineEngine(state) : NotAvailable(state);
}
