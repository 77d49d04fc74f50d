// A routine of the console program run in-process: a run state whose work
// files lie in a scratch directory, its console captured in a temporary
// file, and its call parsed from tokens as typed.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/parse_arguments.h"
#include "console/run_state.h"
#include "tests/console/tervosk_process.h"

struct RoutineRun {
  ScratchDirectory scratch;
  RunState state;
  std::FILE* console = std::tmpfile();

  // Relative archive names resolve in the scratch directory.
  RoutineRun() {
    state.console.out = console;
    state.program_name = "TERVOSK";
    state.program_version = "1.2.3.4";
    state.current_directory = scratch.directory();
    state.files.log = scratch.Path("TERVOSK.LOG");
    state.files.configuration = scratch.Path("MARLUNE.CFG");
    state.work_buffer.assign(kWorkBufferSize, 0);
  }
  ~RoutineRun() { std::fclose(console); }
  RoutineRun(const RoutineRun&) = delete;
  RoutineRun& operator=(const RoutineRun&) = delete;

  std::string Path(const std::string& name) const { return scratch.Path(name); }

  // The call as the grammar makes it of the tokens.
  void Parse(const std::vector<std::string>& tokens) {
    std::vector<std::string_view> views(tokens.begin(), tokens.end());
    EXPECT_EQ(ParseArguments(views, state.call), static_cast<int>(tokens.size()));
  }

  // What the routine showed, in code page 1252.
  std::string Console() const {
    std::string text(static_cast<std::size_t>(std::ftell(console)), '\0');
    std::rewind(console);
    text.resize(std::fread(text.data(), 1, text.size(), console));
    return text;
  }
};
