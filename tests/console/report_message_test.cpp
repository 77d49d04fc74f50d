// ReportMessage in-process: the console under -Q and -X, and the control pipe
// protocol with a controller end that answers from a socket pair.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/cp1252_literal.h"
#include "console/control_pipe.h"
#include "console/report_message.h"
#include "console/run_state.h"
#include "tests/console/tervosk_process.h"

namespace {

// A run state whose console writes into a temporary file.
struct CapturedRun {
  RunState state;
  // The tmpfile is closed, and so removed, by the destructor; kRunNoLog keeps messages out of any
  // log file.
  std::FILE* file = std::tmpfile();
  CapturedRun() {
    state.console.out = file;
    state.run_flags |= kRunNoLog;
  }
  ~CapturedRun() { std::fclose(file); }
  // ftell gives the bytes written because the position sits at the end; the read then starts over
  // from the beginning.
  std::string Console() {
    std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    text.resize(std::fread(text.data(), 1, text.size(), file));
    return text;
  }
};

TEST(ReportMessage, ConsoleUnderQuietAndProgress) {
  struct Case {
    const char* what;
    std::uint32_t run_flags;
    int flags;
    bool shown;
  };
  const Case cases[] = {
      {"informative", 0, kReportInformative, true},
      {"quiet", kRunQuiet, kReportLog, false},
      {"quiet final", kRunQuiet, kReportFinal | kReportLog, false},
      {"shown even when quiet", kRunQuiet, kReportEvenQuiet, true},
      {"help line under quiet", kRunQuiet, kReportConsoleOnly, false},
      {"progress without -X", 0, kReportProgress, false},
      {"progress under -X", kRunInteractive, kReportProgress, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CapturedRun run;
    run.state.run_flags |= c.run_flags;
    EXPECT_EQ(ReportMessage(run.state, c.flags, "Mensagem"), 0);
    // Only whether the text reached the console is checked, not its layout.
    EXPECT_EQ(run.Console().find("Mensagem") != std::string::npos, c.shown);
  }
}

// The console end of the link and the controller's end of a socket pair.
struct PipeRun : CapturedRun {
  int controller = -1;
  PipeRun() {
    int ends[2];
    // SEQPACKET keeps message boundaries, so each reply and each sent message is exactly one send
    // or recv. Without the pair the test cannot run at all.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0) std::abort();
    state.pipe.link = ControlLinkConnection(ends[0]);
    state.pipe.state = kPipeConnected;
    controller = ends[1];
  }
  ~PipeRun() { close(controller); }
  // The reply waits in the link before the console program writes.
  void QueueReply(std::string_view reply) const { send(controller, reply.data(), reply.size(), 0); }
  std::string Received() const {
    std::array<char, 1024> message{};
    // MSG_DONTWAIT returns at once, giving an empty string when the console side sent nothing.
    ssize_t n = recv(controller, message.data(), message.size(), MSG_DONTWAIT);
    return n > 0 ? std::string(message.data(), static_cast<std::size_t>(n)) : std::string();
  }
};

TEST(ControlPipe, MessagesRepliesAndStates) {
  struct Case {
    const char* what;
    int flags;
    std::int32_t status;
    std::string reply;  // empty: the controller has gone away
    std::string sent;
    int result;
    int pipe_state;
  };
  // A message starts with its kind digit: 1 for informative or logged, 2 for progress, 3 or 4 for
  // final. Non-final messages acknowledged with that digit return 0, while a mismatched or lower
  // reply sets the pipe state to a failure code and returns it negated.
  const Case cases[] = {
      {"informative acknowledged", kReportInformative, 0, "1", "1Texto", 0, kPipeConnected},
      {"logged message acknowledged", kReportLog, 0, "1ok", "1Texto", 0, kPipeConnected},
      {"progress acknowledged", kReportProgress, 0, "2", "2Texto", 0, kPipeConnected},
      {"wrong acknowledgement", kReportInformative, 0, "2", "1Texto", -2, 2},
      {"refusal with its code", kReportInformative, 0, "7", "1Texto", -7, 7},
      {"refusal below 2", kReportInformative, 0, "0", "1Texto", -3, 3},
      {"final with server status", kReportFinal | kReportLog, 0, "4", "40000000Texto", -4, 4},
      {"final error", kReportFinal | kReportNoServerStatus, 0, "3", "3Texto", -3, 3},
      {"final with a negative status", kReportFinal, -1, "3", "3Texto", -3, 3},
      {"controller gone", kReportInformative, 0, "", "1Texto", -2, kPipeClosed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PipeRun run;
    run.state.last_status = c.status;
    // Shutting the controller's write side makes the console's read of a reply see the end of the
    // stream.
    if (c.reply.empty())
      shutdown(run.controller, SHUT_WR);
    else
      run.QueueReply(c.reply);
    EXPECT_EQ(ReportMessage(run.state, c.flags, "Texto"), c.result);
    EXPECT_EQ(run.Received(), c.sent);
    EXPECT_EQ(run.state.pipe.state, c.pipe_state);
  }
}

TEST(ControlPipe, FinalMessageCarriesTheSessionField) {
  PipeRun run;
  run.state.last_status = 5;
  run.state.last_detail = 17;
  run.state.session_operation = 61;
  // With status 5, detail 17 and operation 61, the final reads "4", then "05", then "00017", then
  // the 8 bytes at offset 232, then the text.
  std::memcpy(run.state.session_record.data() + 232, "12345678", 8);
  run.QueueReply("4");
  ReportMessage(run.state, kReportFinal, "Fim");
  EXPECT_EQ(run.Received(), "4050001712345678Fim");

  PipeRun send_run;
  send_run.state.session_operation = 5;
  // Operation 5 takes its field from offset 154, and only 8 of the 10 bytes copied appear.
  std::memcpy(send_run.state.session_record.data() + 154, "ABCDEFGHIJ", 10);
  send_run.QueueReply("4");
  ReportMessage(send_run.state, kReportFinal, "Fim");
  EXPECT_EQ(send_run.Received(), "40000000ABCDEFGHFim");
}

TEST(ControlPipe, LongTextIsCutAndHelpStaysOnTheConsole) {
  PipeRun run;
  run.QueueReply("1");
  ReportMessage(run.state, kReportInformative, std::string(300, 'x'));
  // 300 characters become 255 bytes: the kind digit and the first 254 characters.
  std::string cut(255, 'x');
  cut[0] = '1';
  EXPECT_EQ(run.Received(), cut);

  // Console-only lines are never sent, even with the pipe connected.
  ReportMessage(run.state, kReportConsoleOnly, "Linha de ajuda");
  EXPECT_EQ(run.Received(), "");
  EXPECT_NE(run.Console().find("Linha de ajuda"), std::string::npos);
}

TEST(ControlPipe, AfterAFailureMessagesGoToTheConsole) {
  PipeRun run;
  shutdown(run.controller, SHUT_WR);
  // The failed read sets the message text and returns the failure negated. The next report then
  // goes to the console, where that error text also appears.
  EXPECT_EQ(ReportMessage(run.state, kReportInformative, "Primeira"), -kPipeFailed);
  EXPECT_EQ(run.state.message_text, "Erro na leitura de mensagem.");
  EXPECT_EQ(ReportMessage(run.state, kReportInformative, "Segunda"), 0);
  std::string console = run.Console();
  EXPECT_NE(console.find("Erro na leitura de mensagem."), std::string::npos);
  EXPECT_NE(console.find("Segunda"), std::string::npos);
}

TEST(ControlPipe, RequestDeliversTheArgumentLine) {
  PipeRun run;
  // A request is sent as "0", the reply's leading "0" is dropped, and the rest becomes the
  // argument line.
  run.QueueReply("0E dados.txt -D4010");
  EXPECT_EQ(ExchangePipeMessage(run.state, kPipeRequest, {}), kPipeArgumentLine);
  EXPECT_EQ(run.Received(), "0");
  EXPECT_STREQ(run.state.argument_line.data(), "E dados.txt -D4010");
}

// A link planted at the result file's name: the temporary directory's result
// file is made afresh beside it, the file of -M is refused and the message
// shown instead; the file the link points to stays as it was.
TEST(ReportMessage, ResultFileIsNeverWrittenThroughALink) {
  struct Case {
    const char* what;
    bool named;  // -M with a file name
    bool written;
  } cases[] = {{"temporary directory", false, true}, {"named by -M", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    scratch.WriteFile("vitima", "intocada");
    // The link at AERVOSK.RES points to vitima, whose content must stay "intocada" in both cases.
    std::filesystem::create_symlink(scratch.Path("vitima"), scratch.Path("AERVOSK.RES"));
    CapturedRun run;
    run.state.run_flags |= kRunResultFile;
    run.state.files.result = scratch.Path("AERVOSK.RES");
    if (c.named) {
      OptionEntry& option = run.state.call.options['M' - 'A'];
      option.option_class = kOptionText;
      option.value = scratch.Path("AERVOSK.RES");
      option.length = static_cast<std::int32_t>(option.value.size());
    }
    EXPECT_EQ(ReportMessage(run.state, kReportFinal, "Resultado"), 0);
    EXPECT_EQ(scratch.ReadFile("vitima"), "intocada");
    // A written result replaces the link with a regular file, while a refused -M file leaves the
    // link and shows the text on the console instead.
    EXPECT_EQ(std::filesystem::is_symlink(scratch.Path("AERVOSK.RES")), !c.written);
    if (c.written) {
      EXPECT_EQ(scratch.ReadFile("AERVOSK.RES"), "Resultado\n");
    }
    EXPECT_EQ(run.Console().find("Resultado") != std::string::npos, !c.written);
  }
}

}  // namespace
