// Work-file names of the console program.
#include "console/work_files.h"

#include <sys/stat.h>

#include "common/file_status.h"
#include "common/text_field.h"

namespace {

constexpr std::string_view kWindowedProgramName = "MARLUNE";

// directory/<prefix><name><suffix>
std::string Joined(std::string_view directory, std::string_view prefix, std::string_view name,
                   std::string_view suffix) {
  std::string path(directory);
  path += '/';
  path += prefix;
  path += name;
  path += suffix;
  return path;
}

// The program name from its second character, at most count characters.
std::string_view NameTail(std::string_view program_name, std::size_t count) {
  return program_name.size() > 1 ? program_name.substr(1, count) : std::string_view{};
}

}  // namespace

std::string ProgramNameOf(std::string_view base_name) { return UpperCasedAscii(base_name); }

std::string StemOf(std::string_view program_name) {
  std::string stem = "A";
  stem += NameTail(program_name, std::string_view::npos);
  return stem;
}

void SetProgramFiles(WorkFiles& files, std::string_view program_directory, std::string_view program_name) {
  files.settings = Joined(program_directory, "", kWindowedProgramName, ".INI");
  files.configuration = Joined(program_directory, "", kWindowedProgramName, ".CFG");
  files.log = Joined(program_directory, "", program_name, ".LOG");
  files.protocol_number = Joined(program_directory, "A", NameTail(program_name, 6), ".NUM");
}

void SetTemporaryFiles(WorkFiles& files, std::string_view dir_temp, std::string_view program_directory,
                       std::string_view current_directory, std::string_view program_name) {
  if (dir_temp == ".")
    files.temporary_directory = current_directory;
  else if (dir_temp.empty())
    files.temporary_directory = Joined(program_directory, "", "TEMP", "");
  else
    files.temporary_directory = dir_temp;
  const std::string& directory = files.temporary_directory;
  std::string_view six = NameTail(program_name, 6);
  files.volume = Joined(directory, "A", NameTail(program_name, 3), "0001.TMC");
  files.prepared = Joined(directory, "A", six, ".TMP");
  files.compressed = Joined(directory, "A", six, ".TMZ");
  files.result = Joined(directory, "A", six, ".RES");
}

void PrepareTemporaryDirectory(const std::string& directory) {
  if (GetFileStatus(directory, 0) == kPathExists) return;
  // GetFileStatus creates the missing directory of a path, one level: the
  // parent of the temporary directory. The directory itself is ours alone:
  // it holds the plain and enciphered copies of what is sent and received,
  // and nobody else may read them or plant names in it.
  GetFileStatus(directory, kFileCreateDirectory);
  ::mkdir(directory.c_str(), 0700);
}
