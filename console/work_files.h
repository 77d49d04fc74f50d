// The names of the console program's work files, derived once at start from
// the program's directory and name and the temporary directory setting.
#pragma once

#include <string>
#include <string_view>

struct WorkFiles {
  std::string settings;         // <program dir>/MARLUNE.INI, shared with the windowed program
  std::string configuration;    // <program dir>/MARLUNE.CFG
  std::string log;              // <program dir>/TERVOSK.LOG, or the file of -Z
  std::string protocol_number;  // <program dir>/AERVOSK.NUM
  std::string temporary_directory;
  std::string volume;      // <temp>/AERV0001.TMC, the four digits rewritten per volume
  std::string prepared;    // <temp>/AERVOSK.TMP
  std::string compressed;  // <temp>/AERVOSK.TMZ
  std::string result;      // <temp>/AERVOSK.RES, result file of -M without a name
};

// "TERVOSK" from the executable's base name "tervosk".
std::string ProgramNameOf(std::string_view base_name);
// "AERVOSK" from "TERVOSK".
std::string StemOf(std::string_view program_name);

// The names in the program directory.
void SetProgramFiles(WorkFiles& files, std::string_view program_directory, std::string_view program_name);

// The temporary directory from the DirTemp setting: "." is the current
// directory, empty is <program dir>/TEMP. The names of the files it holds
// follow from it.
void SetTemporaryFiles(WorkFiles& files, std::string_view dir_temp, std::string_view program_directory,
                       std::string_view current_directory, std::string_view program_name);

// Creates the temporary directory when it is missing, and its parent first
// when that is missing too.
void PrepareTemporaryDirectory(const std::string& directory);
