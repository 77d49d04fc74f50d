// The program's version and file: the version compiled in from the project
// version, the path of the running program, and the version of another
// program file (a downloaded update) read from the marker every build of
// ours carries.
#pragma once

#include <string>
#include <string_view>

// The version text compiled into this program, for example "1.0.1.0".
std::string_view ProgramVersion();

// The full path of the running program; empty when it cannot be read.
std::string RunningProgramPath();

// Reads the version marker of a program file of ours into version. False when
// the file cannot be read or carries no marker (version is then left empty).
bool ReadFileVersion(std::string_view path, std::string& version);
