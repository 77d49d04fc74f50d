// The console end of the control pipe protocol.
#include "console/control_pipe.h"

#include <array>
#include <cstring>
#include <string>

#include "common/console_status.h"
#include "common/cp1252_literal.h"
#include "common/text_field.h"
#include "console/run_state.h"

namespace {

// Marks the exchange as failed and shows the MessageText already set by the caller. It then closes
// the link and leaves the pipe closed.
int FailExchange(RunState& state, bool& failed) {
  failed = true;
  ConsoleStatus(state.console, state.message_text, 0);
  state.pipe.link.Close();
  state.pipe.state = kPipeClosed;
  return kPipeFailed;
}

// The exchange; failed tells a failed write or read (its reason shown) from
// a reply that ended the exchange.
int Exchange(RunState& state, char code, std::string_view text, bool& failed) {
  // The message is the one code character followed by at most kMaxPipeText characters of text.
  std::string message(1, code);
  message += text.substr(0, kMaxPipeText);
  int sent = state.pipe.link.Send(message);
  if (sent < 0) {
    FormatMessageText(state, "Erro %d no envio da mensagem.", -sent);
    return FailExchange(state, failed);
  }
  // A short write is treated like a failed one; the message shows how many bytes were sent against
  // how many were expected.
  if (static_cast<std::size_t>(sent) != message.size()) {
    FormatMessageText(state, "Divergência (%d/%d) nos bytes enviados."_cp.data(), sent,
                      static_cast<int>(message.size()));
    return FailExchange(state, failed);
  }
  std::array<char, kMaxPipeReply> reply{};
  int received = state.pipe.link.Receive(reply);
  if (received <= 0) {
    SetMessageText(state, "Erro na leitura de mensagem.");
    return FailExchange(state, failed);
  }
  int reply_code = reply[0] - '0';
  // Only codes '0' to '2' expect their own code echoed back. A final code '3' or '4' always falls
  // through to the ending branch.
  if (code <= kPipeProgress && reply_code == code - '0') {
    if (code != kPipeRequest) return kPipeAcknowledged;
    // The argument line is whatever follows the reply's code character.
    std::size_t length = static_cast<std::size_t>(received) - 1;
    std::memcpy(state.argument_line.data(), reply.data() + 1, length);
    state.argument_line[length] = '\0';
    return kPipeArgumentLine;
  }
  state.pipe.link.Close();
  // Any other reply ends the exchange. The pipe state becomes the reply code when it is 2 or more,
  // otherwise 3; for example, a reply "1" to a final message gives 3.
  state.pipe.state = reply_code >= 2 ? reply_code : 3;
  return state.pipe.state;
}

}  // namespace

int ExchangePipeMessage(RunState& state, char code, std::string_view text) {
  bool failed = false;
  return Exchange(state, code, text, failed);
}

bool OpenControlPipe(RunState& state, std::string_view name) {
  std::string shown_name = UpperCasedAscii(name);
  // A non-zero result from the connect is its error number.
  if (int error = ConnectControlLink(name, state.pipe.link)) {
    FormatMessageText(state, "Erro %d na conexão ao Named Pipe %s."_cp.data(), error, shown_name.c_str());
    ConsoleStatus(state.console, state.message_text, 0);
    return false;
  }
  ConsoleStatus(state.console, "Conexão ao pipe "_cp.data() + shown_name + " bem sucedida", 0);
  state.pipe.state = kPipeConnected;
  bool failed = false;
  // The request is sent with no text. Only an answered request makes the open succeed.
  if (Exchange(state, kPipeRequest, {}, failed) == kPipeArgumentLine) return true;
  // A failed exchange has shown its reason already; a refusal leaves MessageText.
  if (!failed) ConsoleStatus(state.console, state.message_text, 0);
  return false;
}
