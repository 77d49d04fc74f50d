// The options of routine E as tables: the checks of -N, -C, -O and -I with
// their texts, the -A destination, the compression mode and the operation.
#include "console/engine/send_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp1252_literal.h"
#include "console/parse_arguments.h"
#include "tests/console/tervosk_process.h"

namespace {

// Parses the tokens as a routine call and expects every token to be consumed; the views point into
// the caller's vector.
RoutineCall Call(const std::vector<std::string>& tokens) {
  std::vector<std::string_view> views(tokens.begin(), tokens.end());
  RoutineCall call;
  EXPECT_EQ(ParseArguments(views, call), static_cast<int>(tokens.size()));
  return call;
}

// The _cp literal makes these compare byte for byte with the code page 1252 texts that
// CheckSendOptions returns.
const std::string kBadOrigin(
    "Número do protocolo origem inválido ou informado indevidamente."_cp);
const std::string kBadCnpj("Código CNPJ inválido ou informado indevidamente."_cp);
const std::string kBadObservation("Observação inválida ou excede 32 caracteres."_cp);
const std::string kBadDestination("Destinação inválida ou não autorizada."_cp);

TEST(SendOptions, ChecksAndTexts) {
  // The -O limit is 32 characters: this string sits exactly at it, and a later case goes one past
  // it.
  const std::string thirty_two = "Balancete_de_dezembro_2026_final";
  ASSERT_EQ(thirty_two.size(), 32u);
  // From the cases: a nonzero -N needs unit flag 4 and 1 to 8 digits, -C needs flag 8 and at most
  // 8 digits, -O takes up to 32 characters from a limited set, and -I refuses 11 characters while
  // 9 pass.
  struct Case {
    std::vector<std::string> tokens;
    int unit_flags;
    std::string message;
  } cases[] = {
      {{"E", "-N12345678"}, 4, ""},
      {{"E", "-N0"}, 0, ""},  // zero needs no flag
      {{"E", "-N1"}, 0 | 8, kBadOrigin},
      {{"E", "-N123456789"}, 4, kBadOrigin},
      {{"E", "-N12A"}, 4, kBadOrigin},
      {{"E", "-N"}, 4, kBadOrigin},
      {{"E", "-C12345678"}, 8, ""},
      {{"E", "-C1"}, 4, kBadCnpj},
      {{"E", "-C123456789"}, 8, kBadCnpj},
      {{"E", "-O" + thirty_two}, 0, ""},
      {{"E", "-O" + thirty_two + "X"}, 0, kBadObservation},
      {{"E", "-Oabc{"}, 0, kBadObservation},  // "{" lies above "z"
      {{"E", "-IBANCO"}, 0, ""},
      {{"E", "-I123456789"}, 0, ""},
      {{"E", "-I12345678901"}, 0, kBadDestination},
      {{"E", "-IABC"}, 0, ""},  // four characters or fewer: no institution
  };
  for (const Case& c : cases) {
    SendOptions options;
    // A fresh SendOptions per case keeps one case's fields out of the next; the option token
    // printed on failure names the case.
    EXPECT_EQ(CheckSendOptions(Call(c.tokens), c.unit_flags, options), c.message) << c.tokens[1];
  }
}

TEST(SendOptions, FieldsTheyLeave) {
  SendOptions options;
  // Numbers are zero-padded on the left to 8 digits (4711 becomes 00004711), underscores in -O
  // become spaces with the text blank-padded to 32, -I is blank-padded to 20, and a bare -V sets
  // verification_only.
  ASSERT_EQ(CheckSendOptions(Call({"E", "-N4711", "-C12", "-OA_B", "-IBANCO", "-V"}), 4 | 8, options), "");
  EXPECT_EQ(std::string(options.origin_protocol.data(), 8), "00004711");
  EXPECT_EQ(std::string(options.cnpj.data(), 8), "00000012");
  EXPECT_EQ(std::string(options.observation.data(), 32), "A B" + std::string(29, ' '));
  EXPECT_EQ(std::string(options.institution.data(), 20), "BANCO" + std::string(15, ' '));
  EXPECT_TRUE(options.institution_given);
  EXPECT_TRUE(options.verification_only);

  SendOptions sized;
  // -V followed by a number is a volume size, so verification_only stays false; with no -N the
  // origin protocol is eight zeros.
  ASSERT_EQ(CheckSendOptions(Call({"E", "-V65536"}), 0, sized), "");
  EXPECT_FALSE(sized.verification_only);
  EXPECT_EQ(std::string(sized.origin_protocol.data(), 8), "00000000");
}

// In these cases a destination starting with two backslashes is kept only for the user beginning
// "VELTR", and the numeric user gets kBadDestination. A plain file code passes but leaves
// destination empty, a code starting with a digit is refused, and a single leading backslash is
// refused.
TEST(SendOptions, InternalDestinationOnlyForAUnitOperator) {
  struct Case {
    std::string a;
    std::string user;
    std::string message;
    std::string destination;
  } cases[] = {
      {"-A\\\\arquivo\\interno", "VELTR OPER1         ", "", "\\\\arquivo\\interno"},
      {"-A\\\\arquivo\\interno", "000010001 OPER1     ", kBadDestination, ""},
      {"-ABALMENSA", "000010001 OPER1     ", "", ""},  // a file code
      {"-A1BALMENS", "000010001 OPER1     ", kBadDestination, ""},
      {"-A\\arquivo", "VELTR OPER1         ", kBadDestination, ""},
  };
  for (const Case& c : cases) {
    SendOptions options;
    EXPECT_EQ(CheckSendDestination(Call({"E", c.a}), c.user, options), c.message) << c.a;
    // A refused destination leaves the field empty.
    EXPECT_EQ(options.destination, c.destination) << c.a;
  }
}

TEST(SendOptions, CompressionMode) {
  struct Case {
    std::vector<std::string> tokens;
    int compressao;
    std::string name;
    int mode;
  } cases[] = {
      {{"E"}, 0, "dados.txt", kCompressUnlessZip},
      {{"E", "-S"}, 0, "dados.txt", kCompressNever},
      {{"E", "-V"}, 1, "dados.txt", kCompressNever},
      {{"E", "-V100000"}, 1, "dados.txt", kCompressNever},
      {{"E"}, 1, "dados.txt", kCompressAlways},
      {{"E"}, 2, "dados.txt", kCompressNever},
      {{"E"}, 3, "dados.ZIP", kCompressAlways},
      {{"E"}, 3, "dados.txt", kCompressNever},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SendCompressionMode(Call(c.tokens), c.compressao, c.name), c.mode) << c.compressao << c.name;
}

// Only the file with the four-byte signature and 112 bytes passes; 100 bytes with the signature do
// not, and a text file or a missing path gives false rather than an error.
TEST(SendOptions, ZipArchiveNeedsSignatureAndSize) {
  ScratchDirectory scratch;
  const std::string signature("PK\x03\x04", 4);
  scratch.WriteFile("big.zip", signature + std::string(108, 'x'));
  scratch.WriteFile("small.zip", signature + std::string(96, 'x'));  // 100 bytes: compressed anyway
  scratch.WriteFile("text.txt", std::string(200, 'x'));
  EXPECT_TRUE(LooksLikeZipArchive(scratch.Path("big.zip")));
  EXPECT_FALSE(LooksLikeZipArchive(scratch.Path("small.zip")));
  EXPECT_FALSE(LooksLikeZipArchive(scratch.Path("text.txt")));
  EXPECT_FALSE(LooksLikeZipArchive(scratch.Path("absent")));
}

// options is filled by hand, so SendOperationOf is checked apart from CheckSendOptions. -E with -T
// still gives kOperationSendThree, a given institution picks the institution send, and a non-empty
// destination picks the internal send.
TEST(SendOptions, OperationNumbers) {
  struct Case {
    std::vector<std::string> tokens;
    std::string destination;
    bool institution;
    int operation;
  } cases[] = {
      {{"E"}, "", false, kOperationSend},
      {{"E", "-T"}, "", false, kOperationTestSend},
      {{"E", "-E"}, "", false, kOperationSendThree},
      {{"E", "-E", "-T"}, "", false, kOperationSendThree},
      {{"E", "-IBANCO"}, "", true, kOperationSendToInstitution},
      {{"E"}, "\\\\destino", false, kOperationInternalSend},
  };
  for (const Case& c : cases) {
    SendOptions options;
    options.destination = c.destination;
    options.institution_given = c.institution;
    EXPECT_EQ(SendOperationOf(Call(c.tokens), options), c.operation);
  }
}

}  // namespace
