// The dispatch from the routine letter to the routine.
#include "console/dispatch.h"

#include "console/exit_codes.h"
#include "console/pending_routines.h"
#include "console/routine_install.h"
#include "console/routine_offline.h"
#include "console/routine_table.h"
#include "console/routine_zip.h"
#include "console/run_state.h"

int DispatchRoutine(RunState& state) {
  RoutineCall& call = state.call;
  if (state.accepted_tokens != state.token_count || call.routine_letter == kNoRoutineLetter ||
      call.routine_kind == kHelpRoutine)
    return kExitInvalidCall;
  if (call.routine_letter == 'Z') return RunZip(state);
  if (call.routine_letter == 'O') return RunOffline(state);

  if (!RunLogonStep(state, call.routine_letter == 'L' ? kLogonForRoutineL : kLogonCheck))
    return call.routine_letter == kLogoutDoneLetter ? kExitDone : kExitRefused;
  if (call.routine_kind == kOnlineRoutine) return RunOnlineRoutine(state);
  if (call.routine_letter == 'I') return RunInstall(state);
  // Routine C: its work was the configuration load, which in the development
  // configuration writes the enciphered copy.
  return (state.run_flags & kRunDevelopment) ? kExitDone : kExitInvalidCall;
}
