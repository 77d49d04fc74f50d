// Routine Z in-process: the archive name, the refusals with their messages
// and codes, archives that Info-ZIP unzip accepts, and archives made by
// Info-ZIP zip listed, unzipped and cut to their first entry.
#include "console/routine_zip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/cp1252_literal.h"
#include "console/exit_codes.h"
#include "tests/console/routine_run.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// "@" in text stands for the scratch directory.
std::string At(const RoutineRun& run, std::string text) {
  // Each "@" becomes the scratch directory; the search restarts at the beginning, so that path
  // must not hold "@".
  for (auto pos = text.find('@'); pos != std::string::npos; pos = text.find('@'))
    text.replace(pos, 1, run.scratch.directory());
  return text;
}

// Parse expects every token to be consumed, so the tokens are resolved first and passed whole.
void ParseAt(RoutineRun& run, const std::vector<std::string>& tokens) {
  std::vector<std::string> resolved;
  for (const std::string& token : tokens) resolved.push_back(At(run, token));
  run.Parse(resolved);
}

// The scratch directory is the working directory, so relative names given to zip or unzip resolve
// there; the result carries the exit code and standard output.
ProcessResult InfoZip(const RoutineRun& run, const std::string& program, const std::vector<std::string>& arguments) {
  return RunProcess("/usr/bin/" + program, arguments, run.scratch.directory());
}

// Names are joined to the given current directory and get ".zip" only when none of their last four
// characters is a dot: "dados.z" ends in "os.z" and is kept, while "dados.arquivo" ends in "uivo"
// and is extended.
TEST(ResolveArchiveName, CurrentDirectoryAndZipExtension) {
  struct Case {
    const char* name;
    const char* archive;
  };
  const Case cases[] = {
      {"dados", "/lote/dados.zip"},
      {"dados.zip", "/lote/dados.zip"},
      {"dados.z", "/lote/dados.z"},             // a dot among the last four characters
      {"dados.arquivo", "/lote/dados.arquivo.zip"},  // none there
      {"sub/dados", "/lote/sub/dados.zip"},
      {"/recebidos/dados", "/recebidos/dados.zip"},  // an absolute path stays as it is
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveArchiveName(c.name, "/lote"), c.archive) << c.name;
}

TEST(RunZip, RefusalsAndFailures) {
  struct Case {
    const char* what;
    std::vector<std::string> tokens;
    int code;
    std::string message;
  };
  const std::string kMoreThanOne = "Mais de uma opção especificada."_cp.data();
  const std::string kNoFiles = "Arquivos não especificados."_cp.data();
  const std::string kInvalid = " inválido ou não encontrado."_cp.data();
  const std::string kBadFolder = "Pasta inválida ou inexistente."_cp.data();
  const Case cases[] = {
      {"-U and -E", {"Z", "@/a.zip", "-U", "-E"}, kExitRefused, kMoreThanOne},
      {"-Z and -R", {"Z", "@/a.zip", "-Z", "-R"}, kExitRefused, kMoreThanOne},
      {"zip without input", {"Z", "@/a.zip"}, kExitRefused, kNoFiles},
      {"unzip without archive", {"Z", "-U"}, kExitRefused, kNoFiles},
      {"missing archive", {"Z", "falta", "-U"}, kExitFailure, "Arquivo @/falta.zip" + kInvalid},
      {"empty archive", {"Z", "@/vazio.zip", "-R"}, kExitFailure, "Arquivo @/vazio.zip" + kInvalid},
      {"archive that is a folder", {"Z", "@/pasta.zip", "@/abc.txt"}, kExitFailure, "Arquivo @/pasta.zip" + kInvalid},
      {"missing input", {"Z", "@/a.zip", "@/nada.txt"}, kExitFailure,
       "Arquivo @/nada.txt não encontrado. Operação impossível."_cp.data()},
      {"input matched by no file", {"Z", "@/a.zip", "@/*.dat"}, kExitFailure,
       "Arquivo @/*.dat não encontrado. Operação impossível."_cp.data()},
      {"archive folder that cannot be made", {"Z", "@/x/y/a.zip", "@/abc.txt"}, kExitFailure,
       "Arquivo @/x/y/a.zip inválido para gravação."_cp.data()},
      {"target folder that is a file", {"Z", "@/um.zip", "-U", "@/abc.txt"}, kExitRefused, kBadFolder},
      {"missing target folder", {"Z", "@/um.zip", "-E", "@/falta"}, kExitRefused, kBadFolder},
      {"list file whose folder cannot be made", {"Z", "@/um.zip", "-R", "@/x/y/lista.txt"}, kExitFailure,
       "Arquivo @/x/y/lista.txt impossível de ser criado."_cp.data()},
      {"not a zip archive", {"Z", "@/falso.zip", "-U"}, kExitFailure, "Erro código 2/-11 na chamada ao Zip"_cp.data()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RoutineRun run;
    // Each case gets a fresh run with the same fixtures: an empty archive, a 200-byte file that is
    // not a zip, a folder named like an archive, and um.zip made by zip for the -U, -E and -R
    // cases.
    run.scratch.WriteFile("abc.txt", "abc");
    run.scratch.WriteFile("vazio.zip", "");
    run.scratch.WriteFile("falso.zip", std::string(200, 'x'));
    std::filesystem::create_directory(run.Path("pasta.zip"));
    ASSERT_EQ(InfoZip(run, "zip", {"-q", "um.zip", "abc.txt"}).exit_code, 0);
    ParseAt(run, c.tokens);
    // The expected message is compared after "@" is resolved, since it names absolute paths.
    EXPECT_EQ(RunZip(run.state), c.code);
    EXPECT_EQ(run.state.message_text, At(run, c.message));
    // No failing case may leave the archive or the folders x and x/y behind.
    EXPECT_FALSE(run.scratch.Exists("a.zip"));
    EXPECT_FALSE(run.scratch.Exists("x"));
  }
}

TEST(RunZip, ArchivesPassInfoZipTest) {
  RoutineRun run;
  run.scratch.WriteFile("abc.txt", "abc");
  run.scratch.WriteFile("b.txt", std::string(5000, 'b'));
  run.scratch.WriteFile("c.TXT", "ccc");
  run.scratch.WriteFile("d.dat", "ddd");

  // ".zip" appended; a missing folder of the archive is made.
  ParseAt(run, {"Z", "novo/dados", "@/abc.txt"});
  // The relative name resolves against the scratch directory as current directory, so the archive
  // lands at novo/dados.zip there.
  ASSERT_EQ(RunZip(run.state), kExitDone) << run.state.message_text;
  EXPECT_EQ(run.state.message_text, At(run, "Zipado arquivo @/abc.txt em @/novo/dados.zip."));
  // unzip -t checks every entry's data; -p writes the entry's content to standard output.
  EXPECT_EQ(InfoZip(run, "unzip", {"-t", "-q", "novo/dados.zip"}).exit_code, 0);
  EXPECT_EQ(InfoZip(run, "unzip", {"-p", "novo/dados.zip", "abc.txt"}).out, "abc");

  // Wildcards match without regard to case; -C0 stores.
  RoutineRun stored;
  stored.scratch.WriteFile("b.txt", std::string(5000, 'b'));
  stored.scratch.WriteFile("c.TXT", "ccc");
  stored.scratch.WriteFile("d.dat", "ddd");
  // c.TXT has to be picked up by *.txt, and d.dat left out.
  ParseAt(stored, {"Z", "lote.zip", "@/*.txt", "-C0"});
  ASSERT_EQ(RunZip(stored.state), kExitDone) << stored.state.message_text;
  EXPECT_EQ(InfoZip(stored, "unzip", {"-t", "-q", "lote.zip"}).exit_code, 0);
  std::string listing = InfoZip(stored, "unzip", {"-v", "lote.zip"}).out;
  EXPECT_TRUE(Contains(listing, "b.txt") && Contains(listing, "c.TXT")) << listing;
  EXPECT_FALSE(Contains(listing, "d.dat"));
  // unzip -v names each entry's method; no "Defl" means even the 5000 repeated bytes of b.txt were
  // stored rather than deflated.
  EXPECT_FALSE(Contains(listing, "Defl")) << listing;
}

// An Info-ZIP archive of three entries, one of them under a folder.
struct ThreeEntries : RoutineRun {
  // zip -D leaves out folder entries, so the archive holds sub/c.txt without an entry for sub;
  // saida is the target folder for extraction.
  ThreeEntries() {
    scratch.WriteFile("a.txt", "primeiro");
    scratch.WriteFile("b.txt", std::string(70000, 'b'));
    std::filesystem::create_directory(Path("sub"));
    scratch.WriteFile("sub/c.txt", "terceiro");
    EXPECT_EQ(InfoZip(*this, "zip", {"-q", "-D", "tres.zip", "a.txt", "b.txt", "sub/c.txt"}).exit_code, 0);
    std::filesystem::create_directory(Path("saida"));
  }
};

TEST(RunZip, InfoZipArchiveListed) {
  ThreeEntries run;
  // "tres" resolves to tres.zip in the scratch directory; -R lists the entry names one per line in
  // archive order.
  ParseAt(run, {"Z", "tres", "-R"});
  EXPECT_EQ(RunZip(run.state), kExitDone);
  EXPECT_EQ(run.state.message_text, At(run, "3 Arquivos Relacionados de @/tres.zip."));
  EXPECT_EQ(run.Console(), "a.txt\nb.txt\nsub/c.txt\n");

  ThreeEntries to_file;
  ParseAt(to_file, {"Z", "tres", "-R", "@/saida/lista.txt"});
  EXPECT_EQ(RunZip(to_file.state), kExitDone);
  // With a list file the names go there and nothing is shown on the console.
  EXPECT_EQ(to_file.scratch.ReadFile("saida/lista.txt"), "a.txt\nb.txt\nsub/c.txt\n");
  EXPECT_EQ(to_file.Console(), "");
}

TEST(RunZip, InfoZipArchiveUnzippedOrCutToItsFirstEntry) {
  ThreeEntries run;
  // An older a.txt is put in place beforehand to show that in-process extraction replaces it.
  run.scratch.WriteFile("saida/a.txt", "antigo");  // overwritten without a question
  ParseAt(run, {"Z", "@/tres.zip", "-U", "@/saida"});
  EXPECT_EQ(RunZip(run.state), kExitDone);
  EXPECT_EQ(run.state.message_text, At(run, "3 Arquivos Recuperados de @/tres.zip."));
  EXPECT_EQ(run.scratch.ReadFile("saida/a.txt"), "primeiro");
  EXPECT_EQ(run.scratch.ReadFile("saida/b.txt"), std::string(70000, 'b'));
  // Entries keep only their file names, so sub/c.txt comes out directly under saida.
  EXPECT_EQ(run.scratch.ReadFile("saida/c.txt"), "terceiro");  // stored folders are not made

  ThreeEntries first;
  // -E extracts only the archive's first entry, a.txt; b.txt must not appear.
  ParseAt(first, {"Z", "@/tres.zip", "-E", "@/saida"});
  EXPECT_EQ(RunZip(first.state), kExitDone);
  EXPECT_EQ(first.state.message_text, At(first, "1 Arquivo Recuperado de @/tres.zip."));
  EXPECT_EQ(first.scratch.ReadFile("saida/a.txt"), "primeiro");
  EXPECT_FALSE(first.scratch.Exists("saida/b.txt"));
}

}  // namespace
