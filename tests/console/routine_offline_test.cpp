// Routine O in-process: the time stamp forms, the hash written and checked,
// the text appended to a log, the time shown, and the invalid calls.
#include "console/routine_offline.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "common/cp1252_literal.h"
#include "console/exit_codes.h"
#include "tests/console/routine_run.h"

namespace {

// SHA-1 of "abc".
const std::string kAbcHash = "A9993E364706816ABA3E25717850C26C9CD0D89D";

// Also true for empty text; the callers here pass only two-character pieces already bounded by the
// size check.
bool IsDigits(std::string_view text) { return text.find_first_not_of("0123456789") == std::string_view::npos; }

// "hh:mm:ss" at the start of text.
bool BeginsWithTime(std::string_view text) {
  // The size test runs first so that the indexes 2 and 5 and the substrings stay in range; only
  // the layout is checked, so "99:99:99" would also pass.
  return text.size() >= 8 && IsDigits(text.substr(0, 2)) && text[2] == ':' && IsDigits(text.substr(3, 2)) &&
         text[5] == ':' && IsDigits(text.substr(6, 2));
}

// The eight forms pair up on this input: values 2, 3, 6 and 7 add the milliseconds as three digits
// (89 becomes "089"), values 4 to 7 put the date before the time, and 0 and 1 give the same text
// here.
TEST(OfflineTimeStamp, EightForms) {
  std::tm time{};
  time.tm_year = 2026 - 1900;
  // tm_mon counts from zero and tm_year from 1900, so this is 4 March 2026, shown day first as
  // "04/03/2026".
  time.tm_mon = 2;
  time.tm_mday = 4;
  time.tm_hour = 5;
  time.tm_min = 6;
  time.tm_sec = 7;
  const char* const expected[8] = {"05:06:07",           "05:06:07",           "05:06:07:089",
                                   "05:06:07:089",       "04/03/2026 05:06:07", "04/03/2026 05:06:07",
                                   "04/03/2026 05:06:07:089", "04/03/2026 05:06:07:089"};
  for (int form = 0; form < 8; ++form) EXPECT_EQ(OfflineTimeStamp(time, 89, form), expected[form]) << form;
}

TEST(RunOffline, HashWrittenAsFortyDigitsWithoutLineEndAndShownForStar) {
  RoutineRun run;
  run.scratch.WriteFile("abc.txt", "abc");
  run.Parse({"O", "-H", run.Path("abc.txt"), run.Path("abc.sha")});
  EXPECT_EQ(RunOffline(run.state), kExitDone);
  EXPECT_EQ(run.scratch.ReadFile("abc.sha"), kAbcHash);
  EXPECT_EQ(run.state.message_text,
            "Gravado o Hash calculado de " + run.Path("abc.txt") + " em " + run.Path("abc.sha") + ".");
  // Console reads back the captured temporary file, so this checks that the progress line was
  // shown as well as the final message returned.
  EXPECT_NE(run.Console().find("Calculando o hash SHA1 de " + run.Path("abc.txt") + "."), std::string::npos);

  RoutineRun shown;
  shown.scratch.WriteFile("abc.txt", "abc");
  // With "*" in place of the hash file the hash goes into the message, and no file named "*" is
  // made in the scratch directory.
  shown.Parse({"O", "-H", shown.Path("abc.txt"), "*"});
  EXPECT_EQ(RunOffline(shown.state), kExitDone);
  EXPECT_EQ(shown.state.message_text, "Hash calculado de " + shown.Path("abc.txt") + " = " + kAbcHash + ".");
  EXPECT_FALSE(shown.scratch.Exists("*"));
}

TEST(RunOffline, HashCheckedAgainstTheHashFile) {
  struct Case {
    const char* what;
    std::string hash_file;  // content; empty: no hash file at all
    int code;
    std::string message;  // empty: the check passed
  };
  // A lower-case copy of the same hash; the check compares the digits with their case, so this
  // copy is expected to mismatch.
  std::string lower = kAbcHash;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Trailing line ends or text after the fortieth digit still pass while 39 digits fail, so only
  // the first 40 characters of the hash file decide; a file holding only a line end is an invalid
  // call, not a mismatch.
  const Case cases[] = {
      {"same digits", kAbcHash, kExitDone, ""},
      {"trailing line end", kAbcHash + "\r\n", kExitDone, ""},
      {"more after the 40 digits", kAbcHash + " abc.txt", kExitDone, ""},
      {"lower case", lower, kExitNotice, std::string("Hash não confere."_cp)},
      {"another file's hash", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709", kExitNotice,
       std::string("Hash não confere."_cp)},
      {"cut short", kAbcHash.substr(0, 39), kExitNotice, std::string("Hash não confere."_cp)},
      {"only a line end", "\n", kExitInvalidCall, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RoutineRun run;
    run.scratch.WriteFile("abc.txt", "abc");
    run.scratch.WriteFile("abc.sha", c.hash_file);
    run.Parse({"O", "-C", run.Path("abc.txt"), run.Path("abc.sha")});
    EXPECT_EQ(RunOffline(run.state), c.code);
    // The passing message names the input path, which is known only per run, so it is built here
    // rather than in the table.
    if (c.code == kExitDone) {
      EXPECT_EQ(run.state.message_text, "Conferido OK o Hash SHA1 de " + run.Path("abc.txt") + ".");
    } else if (!c.message.empty()) {
      // Only cases with a message compare it; the invalid call has none.
      EXPECT_EQ(run.state.message_text, c.message);
    }
  }
}

TEST(RunOffline, HashFailures) {
  struct Case {
    const char* what;
    std::vector<std::string> tokens;  // "@" stands for the scratch directory
    int code;
    std::string message;  // "@" as above; empty: the help follows
  };
  // An empty input file is reported with the same text as a missing one.
  const Case cases[] = {
      {"missing file", {"O", "-H", "@/nada.txt", "@/h.sha"}, kExitFailure,
       std::string("Arquivo @/nada.txt não encontrado."_cp)},
      {"empty file", {"O", "-C", "@/vazio.txt", "@/abc.sha"}, kExitFailure,
       std::string("Arquivo @/vazio.txt não encontrado."_cp)},
      // A file that exists but cannot be read is a failure, not a mismatch.
      {"a directory read as file", {"O", "-H", "@/pasta", "@/h.sha"}, kExitFailure,
       std::string("Impossível ler o arquivo @/pasta."_cp)},
      {"hash file in a missing folder", {"O", "-H", "@/abc.txt", "@/falta/h.sha"}, kExitFailure,
       "Erro ao gravar o arquivo de hash @/falta/h.sha."},
      {"hash file missing for a check", {"O", "-C", "@/abc.txt", "@/nada.sha"}, kExitInvalidCall, ""},
      {"-H with one file", {"O", "-H", "@/abc.txt"}, kExitInvalidCall, ""},
      {"-C without files", {"O", "-C"}, kExitInvalidCall, ""},
      {"-H and -C", {"O", "-H", "-C", "@/abc.txt", "@/abc.sha"}, kExitInvalidCall, ""},
      {"-T and -H", {"O", "-Ttexto", "-H", "@/abc.txt", "@/h.sha"}, kExitInvalidCall, ""},
      {"-T without text", {"O", "-T"}, kExitInvalidCall, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RoutineRun run;
    // Replaces every "@"; the search restarts from the beginning each time, so the scratch path
    // must not itself contain "@".
    auto at = [&run](std::string text) {
      for (auto pos = text.find('@'); pos != std::string::npos; pos = text.find('@'))
        text.replace(pos, 1, run.scratch.directory());
      return text;
    };
    run.scratch.WriteFile("abc.txt", "abc");
    run.scratch.WriteFile("abc.sha", kAbcHash);
    run.scratch.WriteFile("vazio.txt", "");
    // A folder, so that reading it as an input file fails after it has been found.
    std::filesystem::create_directory(run.Path("pasta"));
    std::vector<std::string> tokens;
    for (const std::string& token : c.tokens) tokens.push_back(at(token));
    run.Parse(tokens);
    EXPECT_EQ(RunOffline(run.state), c.code);
    if (!c.message.empty()) {
      EXPECT_EQ(run.state.message_text, at(c.message));
    }
    // No case may leave a hash file behind: neither the failures nor the invalid calls write
    // h.sha.
    EXPECT_FALSE(run.scratch.Exists("h.sha"));
  }
}

TEST(RunOffline, TextAppendedToTheProgramLogOrANamedFileWithoutLoggingTheRun) {
  RoutineRun run;
  run.scratch.WriteFile("TERVOSK.LOG", "linha anterior\n");
  // The trailing spaces of the text are expected to be dropped, and -F0 gives a time stamp with no
  // date.
  run.Parse({"O", "-TFim do lote   ", "-F0"});
  EXPECT_EQ(RunOffline(run.state), kExitDone);
  EXPECT_EQ(run.state.message_text, "Atualizado o log " + run.Path("TERVOSK.LOG") + ".");
  // The routine sets kRunNoLog so that the run itself is not logged on top of the text it
  // appended.
  EXPECT_TRUE(run.state.run_flags & kRunNoLog);
  std::string log = run.scratch.ReadFile("TERVOSK.LOG");
  // rfind at position 0 tests only for a prefix; the earlier line of 15 characters must stay
  // untouched before the new one.
  ASSERT_EQ(log.rfind("linha anterior\n", 0), 0u) << log;
  std::string line = log.substr(15);
  EXPECT_TRUE(BeginsWithTime(line)) << line;
  EXPECT_EQ(line.substr(8), " Fim do lote\n");

  RoutineRun named;
  named.Parse({"O", "-Tmarca", named.Path("outro.log")});
  EXPECT_EQ(RunOffline(named.state), kExitDone);
  // 19 characters of stamp plus " marca" and its line end give 26: the date at 0 to 9, a space,
  // and the time from 11.
  std::string dated = named.scratch.ReadFile("outro.log");  // default form: dd/mm/yyyy hh:mm:ss
  EXPECT_EQ(dated.size(), 26u) << dated;
  EXPECT_EQ(dated[2], '/');
  EXPECT_TRUE(BeginsWithTime(dated.substr(11)));
  EXPECT_EQ(dated.substr(19), " marca\n");

  RoutineRun refused;
  // A missing folder is not made for a named log file, so the write fails with kExitFailure.
  refused.Parse({"O", "-Tmarca", refused.Path("falta/outro.log")});
  EXPECT_EQ(RunOffline(refused.state), kExitFailure);
  EXPECT_EQ(refused.state.message_text, std::string("Impossível a gravação de "_cp) + refused.Path("falta/outro.log") + ".");
}

TEST(RunOffline, TimeShownLocalOrUtcWithoutLoggingTheRun) {
  struct Case {
    const char* form;
    std::string head;
    std::size_t stamp_length;
  };
  // The shown time always carries its date: the stamp is 19 characters, or 23 with -F6, which adds
  // milliseconds; -F1 switches the head to UTC.
  const Case cases[] = {
      {nullptr, std::string("Horário Local = "_cp), 19},
      {"-F1", std::string("Horário UTC = "_cp), 19},
      {"-F0", std::string("Horário Local = "_cp), 19},  // the shown time always has its date
      {"-F6", std::string("Horário Local = "_cp), 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form ? c.form : "no -F");
    RoutineRun run;
    run.Parse(c.form ? std::vector<std::string>{"O", c.form} : std::vector<std::string>{"O"});
    EXPECT_EQ(RunOffline(run.state), kExitDone);
    EXPECT_TRUE(run.state.run_flags & kRunNoLog);
    const std::string& text = run.state.message_text;
    ASSERT_EQ(text.rfind(c.head, 0), 0u) << text;
    std::string stamp = text.substr(c.head.size());
    // One more character for the closing period; the date's first slash sits at 2 and the time
    // starts at 11.
    EXPECT_EQ(stamp.size(), c.stamp_length + 1) << stamp;
    EXPECT_EQ(stamp.back(), '.');
    EXPECT_EQ(stamp[2], '/');
    EXPECT_TRUE(BeginsWithTime(stamp.substr(11)));
  }
}

}  // namespace
