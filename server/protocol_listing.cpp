// Filling the fixed-width records of lists and details.
#include "server/protocol_listing.h"

#include <algorithm>
#include <cstdio>

#include "common/cp1252_literal.h"

namespace {

// Writes text left-aligned into out[offset, offset + width), cut at width.
void Put(std::string& out, std::size_t offset, std::size_t width, std::string_view text) {
  // Only the text's own length is replaced, so the rest of the field keeps its padding; out must
  // already reach offset plus width.
  text = text.substr(0, std::min(width, text.size()));
  out.replace(offset, text.size(), text);
}

void PutNumber(std::string& out, std::size_t offset, std::size_t width, std::int64_t value) {
  char digits[24];
  // Negative values print as 0, and the number is zero-padded to width.
  std::snprintf(digits, sizeof digits, "%0*lld", static_cast<int>(width), static_cast<long long>(std::max<std::int64_t>(value, 0)));
  const std::string_view text(digits);
  // A number wider than its field keeps its rightmost digits: 123456 in width 4 gives 3456.
  Put(out, offset, width, text.substr(text.size() - std::min(width, text.size())));
}

// States of a list record: "1" waits, "2" still arriving, "4" taken by its
// recipient, "9" rejected.
char StateOf(const ListedProtocol& listed) {
  // Rejection is checked before receiving, and a finished protocol shows '4' only once its
  // recipient has taken it.
  if (listed.sent.state == kProtocolRejected) return '9';
  if (listed.sent.state == kProtocolReceiving) return '2';
  return listed.received ? '4' : '1';
}

// The event the protocol is at: taken, rejected, or available.
int EventOf(const ListedProtocol& listed) {
  // These codes match EventText: 20 rejected, 1 still arriving, 19 taken, 10 available.
  if (listed.sent.state == kProtocolRejected) return 20;
  if (listed.sent.state == kProtocolReceiving) return 1;
  return listed.received ? 19 : 10;
}

std::string_view EventText(int code) {
  switch (code) {
    case 1: return "Recebido pelo servidor";
    // Texts with accented letters use the _cp literal; plain ASCII texts are left as they are.
    case 10: return "Disponível para recepção"_cp;
    case 13: return "Aguardando recepção"_cp;
    case 19: return "Recebido pelo destinatário"_cp;
    case 20: return "Rejeitado na consistência"_cp;
    case 31: return "Disponibilizado novamente";
    case 98: return "Excluído da relação"_cp;
    // Codes not listed here get a generic text, so every event line has some description.
    default: return "Evento registrado";
  }
}

// The holder: the recipient when there is one, else the sender's unit.
std::string HolderOf(const ListedProtocol& listed) {
  if (!listed.sent.recipient.empty()) return listed.sent.recipient;
  // Without a recipient, the holder is the sender up to its first space: sender "ABC 123" gives
  // "ABC".
  return listed.sent.sender.substr(0, std::min<std::size_t>(listed.sent.sender.find(' '), listed.sent.sender.size()));
}

}  // namespace

void AppendListRecord(std::string& out, const ListedProtocol& listed) {
  // The record starts as spaces, so any column left unfilled stays blank.
  std::string record(kListRecordSize, ' ');
  const SentProtocol& sent = listed.sent;
  PutNumber(record, 0, 8, sent.number);
  record[8] = StateOf(listed);
  Put(record, 9, 4, sent.document);
  Put(record, 26, 7, sent.file_code);
  PutNumber(record, 34, 2, EventOf(listed));
  const std::string holder = HolderOf(listed);
  Put(record, 36, 5, holder);
  // A holder longer than five characters continues at 41 with its next four characters; column 45
  // stays blank.
  if (holder.size() > 5) Put(record, 41, 4, std::string_view(holder).substr(5));
  Put(record, 46, 12, listed.created);
  PutNumber(record, 66, 12, sent.size);
  record[90] = sent.operation == 10 || sent.operation == 11 ? '7' : '1';
  PutNumber(record, 91, 5, 0);
  Put(record, 110, 12, sent.short_name);
  // The holder is written again here in full, up to 30 characters.
  Put(record, 130, 30, holder);
  out += record;
}

std::string DetailText(const ListedProtocol& listed, std::span<const ProtocolEvent> events,
                       std::span<const std::int64_t> answers) {
  const SentProtocol& sent = listed.sent;
  std::string line;
  AppendListRecord(line, listed);
  // The detail starts as the list record, padded with spaces to the fixed detail size before the
  // later columns are written.
  line.resize(kDetailFixedSize, ' ');
  Put(line, 162, 32, sent.observation);
  Put(line, 194, 40, sent.sha1);
  const std::string holder = HolderOf(listed);
  Put(line, 234, 9, holder);
  Put(line, 243, 30, holder);
  Put(line, 273, 16, sent.sender);
  Put(line, 289, 16, "GOLMD");
  PutNumber(line, 305, 8, sent.operation);
  Put(line, 313, 8, sent.file_code);
  Put(line, 321, 5, sent.document);
  PutNumber(line, 326, 12, sent.size);
  Put(line, 338, 12, sent.short_name);
  Put(line, 350, 44, sent.destination);
  PutNumber(line, 394, 2, EventOf(listed));
  PutNumber(line, 396, 5, 0);
  PutNumber(line, 401, 4, 0);
  PutNumber(line, 406, 8, sent.cnpj);
  PutNumber(line, 414, 8, sent.origin);
  // At most two answer numbers fit, eight digits each, at 422 and 430.
  for (std::size_t i = 0; i < std::min<std::size_t>(answers.size(), 2); ++i) PutNumber(line, 422 + 8 * i, 8, answers[i]);
  // The sender past its first ten characters goes to 438; a sender of ten characters or fewer
  // writes nothing here.
  Put(line, 438, 10, std::string_view(sent.sender).substr(std::min<std::size_t>(10, sent.sender.size())));
  PutNumber(line, 922, 4, sent.volumes_done);
  PutNumber(line, 926, 4, sent.volume_count);
  line[930] = 'I';
  Put(line, 988, 14, listed.completed);
  const std::size_t count = std::min<std::size_t>(events.size(), kMostEvents);
  char count_text[4];
  // The event count is three digits after the fixed part, capped at kMostEvents, and tells the
  // reader how many event lines follow.
  std::snprintf(count_text, sizeof count_text, "%03zu", count);
  line += count_text;
  std::string situation(kDetailSituationSize, ' ');
  // A situation field with the current event's text closes the header line.
  Put(situation, 0, kDetailSituationSize, EventText(EventOf(listed)));
  line += situation;
  line += "\r\n";
  for (std::size_t i = 0; i < count; ++i) {
    std::string event(kEventLineSize, ' ');
    // Each event line holds code, text, time and user in fixed columns and ends with CRLF.
    PutNumber(event, 0, 2, events[i].code);
    Put(event, 2, 50, EventText(events[i].code));
    Put(event, 52, 12, events[i].time);
    Put(event, 64, 20, events[i].user);
    line += event;
    line += "\r\n";
  }
  return line;
}
