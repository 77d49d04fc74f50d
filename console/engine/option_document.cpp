// The -D / -A document check shared by the server routines.
#include "console/engine/option_document.h"

#include <string>
#include <string_view>

#include "common/cp1252_literal.h"
#include "common/text_field.h"
#include "console/engine/session.h"
#include "console/exit_codes.h"
#include "console/run_state.h"

namespace {

// -A names a file code only when it begins with a letter (two backslashes
// name an internal destination instead).
std::string_view FileCodeOf(const RoutineCall& call) {
  std::string_view file = OptionOf(call, 'A').value;
  return !file.empty() && IsAsciiLetter(file[0]) ? file : std::string_view();
}

}  // namespace

bool CallNamesDocument(const RunState& state) {
  return OptionPresent(state.call, 'D') || !FileCodeOf(state.call).empty();
}

int CheckOptionDocument(RunState& state, RoutineRun& run, DocumentAccess& access, bool destination_mode) {
  const RoutineCall& call = state.call;
  DocumentRequest request;
  if (OptionPresent(call, 'D')) request.document = OptionOf(call, 'D').value;
  if (std::string_view file = FileCodeOf(call); !file.empty()) request.file = file;
  request.destination_mode = destination_mode;
  request.unit_codes = state.logon.unit_codes;
  request.unit_flags = state.logon.unit_flags;
  if (CheckDocumentAccess(state.configuration, request, access, run.record) == 1) return kExitDone;
  if (request.document)
    FormatMessageText(state, "Código de documento %s inválido."_cp.data(), std::string(*request.document).c_str());
  else
    FormatMessageText(state, "Código de arquivo %s inválido."_cp.data(), std::string(OptionOf(call, 'A').value).c_str());
  return kExitRefused;
}
