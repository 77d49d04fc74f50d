// Routine Z: the operation from the options, the archive name, the checks of
// the input, target folder and list file, the overwrite question, the zip
// wrapper's run and the closing message.
#include "console/routine_zip.h"

#include <array>
#include <filesystem>

#include "common/console_input.h"
#include "common/cp1252_literal.h"
#include "common/file_status.h"
#include "common/my_zip.h"
#include "common/zip_patterns.h"
#include "console/exit_codes.h"
#include "console/run_state.h"

namespace {

enum class ZipOperation { kZip, kUnzip, kExtractFirst, kList };

constexpr int kOverwriteTimeoutSeconds = 10;
constexpr std::string_view kEveryEntry = "*.*";

// The operation, or false when more than one is asked for.
bool OperationOf(const RoutineCall& call, ZipOperation& operation) {
  struct Choice {
    char letter;
    ZipOperation operation;
  };
  constexpr Choice kChoices[] = {{'Z', ZipOperation::kZip},
                                 {'U', ZipOperation::kUnzip},
                                 {'E', ZipOperation::kExtractFirst},
                                 {'R', ZipOperation::kList}};
  int chosen = 0;
  operation = ZipOperation::kZip;
  for (const Choice& choice : kChoices) {
    if (!OptionPresent(call, choice.letter)) continue;
    operation = choice.operation;
    ++chosen;
  }
  return chosen <= 1;
}

bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

bool IsNonEmptyFile(std::string_view path) {
  int kind = 0;
  std::int64_t size = 0;
  return GetFileStatus64(path, 0, &kind, &size) == kPathExists && kind == kKindFile && size > 0;
}

// The zip input exists: a file with content, or with wildcards in its name
// part, one such file that the name matches as the zip wrapper matches it.
bool ZipInputExists(std::string_view input) {
  auto slash = input.rfind('/');
  std::string_view name = slash == std::string_view::npos ? input : input.substr(slash + 1);
  if (!HasWildcard(name)) return IsNonEmptyFile(input);
  std::string directory = slash == std::string_view::npos ? std::string(".")
                          : slash == 0                    ? std::string("/")
                                                          : std::string(input.substr(0, slash));
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    std::string file_name = entry.path().filename().string();
    if (MatchZipName(name, file_name) && IsNonEmptyFile(entry.path().string())) return true;
  }
  return false;
}

// "Arquivo <path> já existente. Grava em cima [SN]? ", ten seconds for S.
bool ConfirmOverwrite(RunState& state, const std::string& path) {
  std::string prompt = "Arquivo " + path;
  prompt += " já existente. Grava em cima [SN]? "_cp;
  std::array<char, 2> answer{};
  int result = ConsoleInput(state.console, prompt, answer, kInputAllowedOnly | kInputUpperCase, 1, "SN",
                            kOverwriteTimeoutSeconds);
  return result == kInputAllowed && answer[0] == 'S';
}

int NothingDone(RunState& state) {
  SetMessageText(state, "Nada Feito.");
  return kExitNotice;
}

// Zip: the input, the existing archive and the compression level. Returns 0
// to go on with flags set, or the routine's result.
int PrepareZip(RunState& state, const std::string& archive, int archive_status, bool archive_exists,
               unsigned& flags) {
  const RoutineCall& call = state.call;
  const std::string& input = call.positional.values[1];
  if (!ZipInputExists(input)) {
    FormatMessageText(state, "Arquivo %s não encontrado. Operação impossível."_cp.data(), input.c_str());
    return kExitFailure;
  }
  const OptionEntry& level = OptionOf(call, 'C');
  flags = level.option_class == kOptionAbsent ? 0u : !level.value.empty() && level.value[0] == '0' ? kZipStore
                                                                                                     : kZipLevel9;
  bool usable = archive_exists || archive_status == kPathMissing || archive_status == kPathDirectoryCreated;
  if (archive_exists) {
    if (!ConfirmOverwrite(state, archive)) return NothingDone(state);
    usable = std::remove(archive.c_str()) == 0;
  }
  if (!usable) {
    FormatMessageText(state, "Arquivo %s inválido para gravação."_cp.data(), archive.c_str());
    return kExitFailure;
  }
  return kExitDone;
}

// List: the names go to the console, or to the list file when one is named.
int PrepareList(RunState& state) {
  if (state.call.positional.count < 2) {
    SetTraceFile(state.zip, kZipLineName);
    return kExitDone;
  }
  const std::string& list_file = state.call.positional.values[1];
  int kind = 0;
  int status = GetFileStatus64(list_file, kFileCreateDirectory, &kind);
  if (status == kPathDirectoryMissing || status == kPathError || (status == kPathExists && kind == kKindDirectory)) {
    FormatMessageText(state, "Arquivo %s impossível de ser criado."_cp.data(), list_file.c_str());
    return kExitFailure;
  }
  // Lines are appended to the list file, so an old list must go first.
  if (status == kPathExists) {
    if (!ConfirmOverwrite(state, list_file)) return NothingDone(state);
    if (std::remove(list_file.c_str()) != 0) {
      FormatMessageText(state, "Arquivo %s impossível de ser criado."_cp.data(), list_file.c_str());
      return kExitFailure;
    }
  }
  SetTraceFile(state.zip, kZipToTraceFile | kZipLineName, list_file);
  return kExitDone;
}

// Unzip and extract: the target folder must exist.
int PrepareUnzip(RunState& state, std::string& directory) {
  if (state.call.positional.count < 2) return kExitDone;
  directory = state.call.positional.values[1];
  int kind = 0;
  if (GetFileStatus64(directory, 0, &kind) != kPathExists || kind != kKindDirectory) {
    SetMessageText(state, "Pasta inválida ou inexistente."_cp);
    return kExitRefused;
  }
  return kExitDone;
}

int Outcome(RunState& state, ZipOperation operation, const std::string& archive, long long entries) {
  if (entries < 1) {
    SetMessageText(state, "Não foi encontrado nenhum arquivo."_cp);
    return kExitNotice;
  }
  bool list = operation == ZipOperation::kList;
  if (operation == ZipOperation::kZip)
    FormatMessageText(state, "Zipado arquivo %s em %s.", state.call.positional.values[1].c_str(), archive.c_str());
  else if (entries == 1)
    FormatMessageText(state, "1 Arquivo %s de %s.", list ? "Relacionado" : "Recuperado", archive.c_str());
  else
    FormatMessageText(state, "%lld Arquivos %s de %s.", entries, list ? "Relacionados" : "Recuperados",
                      archive.c_str());
  return kExitDone;
}

}  // namespace

std::string ResolveArchiveName(std::string_view name, std::string_view current_directory) {
  std::string archive;
  if (name.empty() || name.front() != '/') archive.append(current_directory).append("/");
  archive.append(name);
  if (name.substr(name.size() < 4 ? 0 : name.size() - 4).find('.') == std::string_view::npos) archive += ".zip";
  return archive;
}

int RunZip(RunState& state) {
  const RoutineCall& call = state.call;
  ZipOperation operation;
  if (!OperationOf(call, operation)) {
    SetMessageText(state, "Mais de uma opção especificada."_cp);
    return kExitRefused;
  }
  bool zip = operation == ZipOperation::kZip;
  if (call.positional.count < (zip ? 2 : 1)) {
    SetMessageText(state, "Arquivos não especificados."_cp);
    return kExitRefused;
  }

  std::string archive = ResolveArchiveName(call.positional.values[0], state.current_directory);
  int kind = 0;
  std::int64_t size = 0;
  int status = GetFileStatus64(archive, zip ? kFileCreateDirectory : 0, &kind, &size);
  bool exists = status == kPathExists && kind == kKindFile && size > 0;
  // A zip may write a new archive, or find its directory unusable (said below).
  bool zip_may_go_on = zip && status != kPathExists;
  if (!exists && !zip_may_go_on) {
    FormatMessageText(state, "Arquivo %s inválido ou não encontrado."_cp.data(), archive.c_str());
    return kExitFailure;
  }

  unsigned flags = 0;
  std::string directory;
  int prepared = kExitDone;
  switch (operation) {
    case ZipOperation::kZip:
      prepared = PrepareZip(state, archive, status, exists, flags);
      break;
    case ZipOperation::kList:
      prepared = PrepareList(state);
      flags = kUnzipList;
      break;
    case ZipOperation::kUnzip:
    case ZipOperation::kExtractFirst:
      prepared = PrepareUnzip(state, directory);
      // Without a target folder -E extracts every entry, as -U does.
      if (operation == ZipOperation::kExtractFirst && !directory.empty()) flags = kUnzipFirstEntry;
      break;
  }
  if (prepared != kExitDone) return prepared;

  std::int64_t before = GetTotals(state.zip);
  CMyZip wrapper(state.zip);
  int result = zip ? wrapper.Run(kZipDirectionZip, archive, {}, call.positional.values[1], flags)
                   : wrapper.Run(kZipDirectionUnzip, archive, directory, kEveryEntry, flags);
  if (result != kZipDone) {
    FormatMessageText(state, "Erro código %d/%d na chamada ao Zip"_cp.data(), result, wrapper.GetLastResult());
    return kExitFailure;
  }
  return Outcome(state, operation, archive, static_cast<long long>(GetTotals(state.zip) - before));
}
