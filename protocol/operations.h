// Operation numbers: the opening message carries one as its status, and it
// selects the session's flow. 1 to 30 send a file; 31 to 59 receive a file, a
// list or a detail; 60 logs on and downloads the configuration; above 60 the
// session is a single opening exchange.
#pragma once

inline constexpr int kLastSendOperation = 30;
inline constexpr int kOperationConfiguration = 60;   // logon with the configuration download
inline constexpr int kOperationVerify = 61;          // is a file or an answer waiting
inline constexpr int kOperationLogon = 62;
inline constexpr int kOperationPasswordChange = 65;

inline constexpr bool IsSendOperation(int operation) { return operation >= 1 && operation <= kLastSendOperation; }
inline constexpr bool IsLogonOperation(int operation) {
  return operation == kOperationConfiguration || operation == kOperationLogon ||
         operation == kOperationPasswordChange;
}
// Above 60 the first answer completes the session.
inline constexpr bool IsSingleExchange(int operation) { return operation > kOperationConfiguration; }
