// The operation table and the small rules the operations share.
#include "server/operations.h"

#include <algorithm>
#include <array>

#include "common/date_text.h"
#include "protocol/operations.h"
#include "server/operation_handlers.h"

namespace {

constexpr int kOperationTransaction = 63;
constexpr int kOperationLastLogon = 66;
constexpr int kOperationVersion = 71;
constexpr int kOperationConnectivity = 72;

constexpr std::array kOperations = {
    OperationEntry{1, kCheckUser, ReceiveVolume},   // send
    OperationEntry{2, kCheckUser, ReceiveVolume},   // resumed send
    OperationEntry{3, kCheckUser, ReceiveVolume},   // send under operation 3
    OperationEntry{5, kCheckUser, ReceiveVolume},   // send to an institution
    OperationEntry{10, kCheckUser, ReceiveVolume},  // resumed test send
    OperationEntry{11, kCheckUser, ReceiveVolume},  // test send
    OperationEntry{19, kCheckUser, ReceiveVolume},  // send to an internal destination
    OperationEntry{31, kCheckUser, HandOutList},    // protocols waiting to be received
    OperationEntry{32, kCheckUser, HandOutList},    // all files of the unit
    OperationEntry{33, kCheckUser, HandOutList},    // files the unit sent
    OperationEntry{34, kCheckUser, HandOutUpdate},  // program update
    OperationEntry{35, kCheckUser, DeliverFile},    // receipt of a file
    OperationEntry{38, kCheckUser, HandOutList},    // the windowed program's reception list
    OperationEntry{36, kCheckUser, DeliverFile},    // receipt for an internal destination
    OperationEntry{39, kCheckUser, DeliverFile},    // receipt into a directory
    OperationEntry{40, kCheckUser, HandOutDetail},  // detail of a protocol
    OperationEntry{42, kCheckUser, HandOutList},    // one protocol and its answers
    OperationEntry{43, kCheckUser, HandOutList},    // summaries A to H
    OperationEntry{45, kCheckUser, DeliverFile},    // receipt registering an event
    OperationEntry{46, kCheckUser, HandOutList},    // files for the unit, every state
    OperationEntry{47, kCheckUser, DeliverFile},    // receipt under administration
    OperationEntry{kOperationConfiguration, kCheckUser | kRecordLogon, HandOutConfiguration},
    OperationEntry{kOperationVerify, kCheckUser, FindWaitingFile},
    OperationEntry{kOperationLogon, kCheckUser | kRecordLogon, AcceptOperation},
    OperationEntry{kOperationTransaction, kCheckUser, CheckTransaction},
    OperationEntry{kOperationPasswordChange, kCheckUser | kAllowExpired | kRecordLogon, ChangePassword},
    OperationEntry{64, kCheckUser, RunTestForm},      // test form E
    OperationEntry{67, kCheckUser, DestineProtocol},  // destine a protocol to an institution
    OperationEntry{68, kCheckUser, RegisterEvent},    // register an event with a situation
    OperationEntry{73, kCheckUser, RunTestForm},      // test form S
    OperationEntry{76, kCheckUser, RunTestForm},      // test form R
    OperationEntry{80, kCheckUser, RegisterEvent},    // register an event with the situation "*"
    OperationEntry{81, kCheckUser, CommandProtocol},  // prepare, make available again, delete
    OperationEntry{82, kCheckUser, CommandProtocol},  // the same under administration
    OperationEntry{kOperationLastLogon, kCheckUser, AcceptOperation},
    OperationEntry{kOperationVersion, 0, CheckProgramVersion},
    OperationEntry{kOperationConnectivity, 0, AcceptOperation},
};

}  // namespace

const OperationEntry* FindOperation(int operation) {
  const auto* entry = std::find_if(kOperations.begin(), kOperations.end(),
                                   [operation](const OperationEntry& row) { return row.operation == operation; });
  return entry == kOperations.end() ? nullptr : entry;
}

std::string Today() {
  char text[15];
  FormatNow(text, nullptr, 0, 14);
  return std::string(text, 8);
}

bool PasswordShapeOk(std::string_view password) {
  return password.size() >= 6 && password.size() <= 8 &&
         std::all_of(password.begin(), password.end(), [](char c) {
           const auto byte = static_cast<unsigned char>(c);
           return byte > 0x20 && byte != 0x7F;
         });
}

std::string_view Trimmed(std::string_view field) {
  const std::size_t end = field.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : field.substr(0, end + 1);
}
