/*
 * Runs CheckRecords, CheckHeader and the criterion reading against a fixed [TabCrt] table. Each
 * test writes records to a per-process temporary file and checks with a report callback that
 * collects every text except those with flags 8. It then compares the verdict (1 pass, 0 fail),
 * the count of records read, the final message and the per-record faults. The builders make
 * 40-byte CRTSEQ records ending in a six-digit sequence, and 20-byte records for the other
 * layouts, all closed by CR LF. Reports with flags 8 can be made to return -1 to test
 * interruption, and NIHIL cases only look at whether a file starts as a zip.
 */
#include "console/record_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/cp1252_literal.h"

namespace {

// Layouts of the cases below. CRTSEQ, 40 bytes: "HDR", document at 4, type
// at 8, CNPJ at 9-22, KORVALEN at 23-30, sequence at 32-37, CR LF; the
// finalizer begins "FIMKORVALEN".
const Configuration kConfig{
    "[TabCrt]\r\n"
    "C=CRTSEQ,40,1,HDR,3,4,FIM,3,32,6,8,9,23,4\r\n"
    "C=CRTPLAIN,20,1,CAD,3,0,,0,0,0,0,0,0,0\r\n"
    "C=CRTLOTE,20,5,LOTE,4,5,FIM,3,0,0,0,0,0,0\r\n"
    "C=CRTBASE,20,8,H,1,0,,0,0,0,0,9,0,0\r\n"
    "C=CRTSHORT,20,1,CAD,3,0,,0,0,0,0,0,0\r\n"
    "C=CRTPAST,20,1,CAD,3,0,,0,0,0,0,0,15,0\r\n"
    "C=CRTWRAP,20,1,CAD,3,0,,0,0,0,0,2147483647,0,0\r\n"
    "C=CRTHUGE,5000,1,CAD,3,0,,0,0,0,0,0,0,0\r\n"};

// Cuts or pads with spaces to exactly width bytes.
std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}
// A CRTSEQ record: its first bytes, then the sequence.
std::string Seq(const std::string& start, int sequence) {
  // Eight chars hold six digits and the terminator. Seq(start, 3) is start padded to 31, then
  // "000003", a space and CR LF: 40 bytes, with the sequence at 32-37.
  std::array<char, 8> digits{};
  std::snprintf(digits.data(), digits.size(), "%06d", sequence);
  return Padded(start, 31) + digits.data() + " \r\n";
}
// The document, type, CNPJ and identifier sit in the positions the layout comment gives, so H(n)
// passes the header checks when n is 1.
const std::string kHeader = "HDR4010D11222333000181KORVALEN";
std::string H(int sequence) { return Seq(kHeader, sequence); }
std::string D(int sequence) { return Seq("DET", sequence); }
std::string F(int sequence) { return Seq("FIMKORVALEN", sequence); }
// A 20-byte record of the other layouts.
std::string P(const std::string& start) { return Padded(start, 18) + "\r\n"; }

class RecordCheckTest : public ::testing::Test {
 protected:
  // The pid keeps parallel test processes apart. The 4096-byte buffer is what CRTHUGE's 5000
  // exceeds, and the '#' fill shows which record bytes the check writes.
  void SetUp() override {
    directory_ = std::filesystem::temp_directory_path() / ("record_check_" + std::to_string(getpid()));
    std::filesystem::create_directories(directory_);
    buffer_.resize(4096);
    record_.fill('#');
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string Write(const std::vector<std::string>& records) {
    std::string path = (directory_ / "records.txt").string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const auto& r : records) out << r;
    return path;
  }

  // check_ is rebuilt on every call so no result survives from a previous check. The callback
  // drops flags 8 texts and returns -1 for them only when interruption is wanted.
  int Check(std::string_view criterion, const std::string& path, int transfer_flags = 0) {
    reports_.clear();
    check_ = RecordCheck{};
    check_.path = path;
    check_.criterion = criterion;
    check_.document = "4010";
    check_.transfer_flags = transfer_flags;
    check_.buffer = buffer_;
    check_.control_record = record_;
    check_.report = [this](int flags, std::string_view text) {
      if (flags != 8) reports_.emplace_back(text);
      return interrupt_at_progress_ && flags == 8 ? -1 : 0;
    };
    return CheckRecords(kConfig, check_);
  }

  std::filesystem::path directory_;
  std::vector<unsigned char> buffer_;
  std::array<char, 256> record_{};
  RecordCheck check_;
  std::vector<std::string> reports_;
  bool interrupt_at_progress_ = false;
};

}  // namespace

TEST_F(RecordCheckTest, VerdictsAndFaultTexts) {
  // Eleven 20-byte records without line ends follow the header. Faults for records 2 to 11 make
  // ten, after which reading stops at 11 records with the "maximum of errors" message.
  std::vector<std::string> eleven_faults = {P("CAD")};
  for (int i = 0; i < 11; ++i) eleven_faults.push_back(std::string(20, 'x'));
  struct Case {
    const char* name;
    const char* criterion;
    std::vector<std::string> records;
    int result;
    std::int64_t records_read;
    std::vector<std::string> faults;  // reported one by one
    std::string message;
  } cases[] = {
      {"passes", "CRTSEQ", {H(1), D(2), D(3), F(4)}, 1, 4, {}, ""},
      {"ends at a 0x1A byte", "CRTSEQ", {H(1), D(2), F(3), "\x1A"}, 1, 3, {}, ""},
      {"ends at an extra line end", "CRTSEQ", {H(1), D(2), F(3), "\r\n"}, 1, 3, {}, ""},
      {"empty file", "CRTSEQ", {}, 0, 0, {}, "Arquivo sem nenhum registro identificado."},
      {"sequence out of step",
       "CRTSEQ",
       {H(1), D(3), F(3)},
       0,
       3,
       {"Registro 000002 sequência [000002] diverge."_cp.data()},
       "Registro 000002 sequência [000002] diverge."_cp.data()},
      {"no finalizer", "CRTSEQ", {H(1), D(2)}, 0, 2, {}, "Arquivo sem Registro Finalizador."},
      {"record after the finalizer",
       "CRTSEQ",
       {H(1), F(2), D(3)},
       0,
       3,
       {"Registro 000003 Existe(m) Registro(s) posterior(es) ao finalizador."},
       "Arquivo sem Registro Finalizador."},
      {"finalizer needs its KORVALEN", "CRTSEQ", {H(1), Seq("FIMXORVALEN", 2)}, 0, 2, {}, "Arquivo sem Registro Finalizador."},
      {"header fault ends the check at once",
       "CRTSEQ",
       {Seq("HDR4011D11222333000181KORVALEN", 1), D(9)},
       0,
       1,
       {},
       "Documento (4011) nas posições 004-007 diverge"_cp.data()},
      {"last record without its line end",
       "CRTPLAIN",
       {P("CAD"), P("x"), std::string(20, 'y')},
       0,
       3,
       {"Registro 0000003 sem delimitadores finais."},
       "Registro 0000003 sem delimitadores finais."},
      {"short last record",
       "CRTPLAIN",
       {P("CAD"), P("x"), "yyyyyyyyyy\r\n"},
       0,
       3,
       {"Registro 0000003 tamanho menor que 18 bytes."},
       "Registro 0000003 tamanho menor que 18 bytes."},
      {"tenth fault stops the reading",
       "CRTPLAIN",
       eleven_faults,
       0,
       11,
       {"Registro 0000002 sem delimitadores finais.", "Registro 0000003 sem delimitadores finais.",
        "Registro 0000004 sem delimitadores finais.", "Registro 0000005 sem delimitadores finais.",
        "Registro 0000006 sem delimitadores finais.", "Registro 0000007 sem delimitadores finais.",
        "Registro 0000008 sem delimitadores finais.", "Registro 0000009 sem delimitadores finais.",
        "Registro 0000010 sem delimitadores finais.", "Registro 0000011 sem delimitadores finais."},
       "Atingido o máximo de erros a relacionar."_cp.data()},
      {"several files with their headers", "CRTLOTE", {P("LOTE4010"), P("x"), P("FIM"), P("LOTE4010"), P("FIM")}, 1, 5, {}, ""},
      {"several files: a record after the finalizer that is no header",
       "CRTLOTE",
       {P("LOTE4010"), P("FIM"), P("x"), P("FIM")},
       0,
       4,
       {"Registro 0000003 Registro seguinte ao finalizador não é Header."_cp.data()},
       "Registro 0000003 Registro seguinte ao finalizador não é Header."_cp.data()},
      {"criterion missing", "CRTNONE", {H(1)}, 0, 0, {}, "Desapareceu critério CRTNONE para consistência."_cp.data()},
      {"criterion of 13 fields", "CRTSHORT", {H(1)}, 0, 0, {}, "Desapareceu critério CRTSHORT para consistência."_cp.data()},
      {"criterion position past the record", "CRTPAST", {P("CAD")}, 0, 0, {}, "Critério CRTPAST inválido para consistência."_cp.data()},
      {"criterion position at the largest integer", "CRTWRAP", {P("CAD")}, 0, 0, {}, "Critério CRTWRAP inválido para consistência."_cp.data()},
      {"record longer than the work buffer", "CRTHUGE", {P("CAD")}, 0, 0, {}, "Critério CRTHUGE inválido para consistência."_cp.data()},
  };
  // Each case overwrites the same records.txt, so the file holds only that case's records.
  for (const auto& c : cases) {
    std::string path = Write(c.records);
    EXPECT_EQ(Check(c.criterion, path), c.result) << c.name;
    EXPECT_EQ(check_.records, c.records_read) << c.name;
    EXPECT_EQ(check_.message, c.message) << c.name;
    std::vector<std::string> faults;
    // Keeps only per-record faults, dropping the "starting check" announcement.
    for (const auto& r : reports_)
      if (r.starts_with("Registro ")) faults.push_back(r);
    EXPECT_EQ(faults, c.faults) << c.name;
  }
}

// The CNPJ's first 8 digits go into bytes 26 to 33. The '#' left at 25 and 34 shows nothing spills
// around them, and the only report is the starting announcement.
TEST_F(RecordCheckTest, HeaderCnpjGoesIntoTheControlRecord) {
  std::string path = Write({H(1), F(2)});
  EXPECT_EQ(Check("CRTSEQ", path), 1);
  EXPECT_EQ(std::string(record_.data() + 26, 8), "11222333");
  EXPECT_EQ(record_[25], '#');
  EXPECT_EQ(record_[34], '#');
  EXPECT_EQ(reports_, std::vector<std::string>{"Iniciando checagem do arquivo " + path + "."});
}

TEST_F(RecordCheckTest, InterruptionAtAProgressReportStops) {
  interrupt_at_progress_ = true;
  std::string path = Write({H(1), D(2), F(3)});
  // The first progress report, after one record, returns -1 and ends the check as interrupted.
  EXPECT_EQ(Check("CRTSEQ", path), 0);
  EXPECT_EQ(check_.records, 1);
  EXPECT_EQ(check_.message, "Checagem do arquivo " + path + " interrompida.");
}

TEST_F(RecordCheckTest, FilesThatCannotBeRead) {
  // The message carries the open's error number, which differs for a missing path and for a
  // directory, and nothing is reported.
  EXPECT_EQ(Check("CRTSEQ", (directory_ / "missing.txt").string()), 0);
  EXPECT_EQ(check_.message, "Erro 2 na abertura do arquivo.");
  EXPECT_EQ(Check("CRTSEQ", directory_.string()), 0);
  EXPECT_EQ(check_.message, "Erro 21 na abertura do arquivo.");
  EXPECT_TRUE(reports_.empty());
}

TEST_F(RecordCheckTest, NihilChecksOnlyThatAZipIsAZip) {
  // A zip signature and filler make 112 bytes; the case with one byte less is refused as too
  // short.
  std::string zip = "PK\x03\x04" + std::string(108, 'z');
  struct Case {
    std::string content;
    int transfer_flags;
    int result;
  } cases[] = {
      {zip, 1, 1},
      {"plain text", 0, 1},  // no zip required: nothing is read
      {"plain text", 1, 0},
      {zip.substr(0, 111), 1, 0},  // shorter than a zip's smallest size
  };
  for (const auto& c : cases) {
    std::string path = Write({c.content});
    EXPECT_EQ(Check("NIHIL", path, c.transfer_flags), c.result) << c.content.size();
    EXPECT_EQ(check_.message, c.result ? "" : "Arquivo " + path + " não está comprimido."_cp.data());
    EXPECT_TRUE(reports_.empty());
  }
  // A path that cannot be opened also fails when a zip is required.
  EXPECT_EQ(Check("NIHIL", directory_.string(), 1), 0);
}

// A record with several faults reports only the first field checked, so each case isolates one
// position. CRTBASE checks an 8-digit CNPJ at 9-16, and CRTPLAIN rejects a start record lacking
// its CR LF by size.
TEST(CheckHeader, EachFaultInItsOrder) {
  struct Case {
    const char* criterion;
    std::string record;
    std::string message;  // empty: passes
  } cases[] = {
      {"CRTSEQ", H(1), ""},
      {"CRTSEQ", Seq("HDX4011", 1), "Posições 001-003 diferentes de \"HDR\""_cp.data()},
      {"CRTSEQ", Seq("HDR4011D", 1), "Documento (4011) nas posições 004-007 diverge"_cp.data()},
      {"CRTSEQ", H(2), "Sequencia inválida nas posições 032-037"_cp.data()},
      {"CRTSEQ", Seq("HDR4010X", 1), "Posição 008 diverge de \"D\" e \"T\""_cp.data()},
      {"CRTSEQ", Seq("HDR4010T11222333000182KORVALEN", 1), "CGC (11222333000182) nas posições 009-022 inválido"_cp.data()},
      {"CRTSEQ", Seq("HDR4010T1122233300018AKORVALEN", 1), "CGC (1122233300018A) nas posições 009-022 inválido"_cp.data()},
      {"CRTSEQ", Seq("HDR4010T11444777000161KORVALEM", 1), "Sem identificador KORVALEN nas posições 023-030"_cp.data()},
      {"CRTBASE", Padded("H       1122A333", 20), "CGC (1122A333) nas posições 009-016 inválido"_cp.data()},
      {"CRTBASE", Padded("H       11222333", 20), ""},
      {"CRTPLAIN", Padded("CAD", 20), "Registro inicial diverge no tamanho."},
      {"CRTPLAIN", P("CAD"), ""},
  };
  for (const auto& c : cases) {
    ConfigFields row;
    Criterion criterion;
    // The criterion's row must yield all 14 fields and read against a 4096-byte buffer before the
    // header can be checked.
    ASSERT_EQ(ConfigRow(kConfig, kTabCrt, 1, 20, c.criterion, row), 14);
    ASSERT_TRUE(ReadCriterion(row, 4096, criterion));
    std::string message;
    EXPECT_EQ(CheckHeader(criterion, c.record, "4010", message), c.message.empty() ? 1 : 0) << c.record;
    EXPECT_EQ(message, c.message) << c.record;
  }
}
