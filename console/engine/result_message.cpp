// Final message of a server routine.
#include "console/engine/result_message.h"

#include "console/engine/session.h"
#include "console/run_state.h"
#include "protocol/message_table.h"

std::string ResultMessage(const RunState& state, const RoutineRun& run) {
  ConfigFields fields;
  // Reads row `ordinal` of the configuration's kTabMen table as four fields. It returns false when
  // ConfigRow yields 0, and that false ends the table for BuildResultMessage.
  MessageRowReader rows = [&state, &fields](int ordinal, MessageTableRow& row) {
    if (ConfigRow(state.configuration, kTabMen, ordinal, 4, {}, fields) == 0) return false;
    row = {fields[0], fields[1], fields[2], fields[3]};
    return true;
  };
  ResultFields result;
  result.operation = run.operation;
  result.record = &run.record;
  result.status = run.messages.header.status;
  result.detail = run.messages.header.detail;
  result.server_text = run.server_text;
  result.host = run.host_text;
  result.local_file = run.local_file;
  const PositionalArguments& positional = state.call.positional;
  // Without any positional argument, input_file keeps its default.
  if (positional.count > 0) result.input_file = positional.values[0];
  result.program_directory = state.program_directory;
  result.destination = OptionOf(state.call, 'I').value;
  return BuildResultMessage(rows, result);
}
