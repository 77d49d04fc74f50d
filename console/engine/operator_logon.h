// The operator's identification for the whole run, settled by the logon
// step: user, password, the new password of a change, the authorization and
// unit flags, the unit's code list, the session key and the credentials
// record it came from or went to.
#pragma once

#include <array>
#include <string>

#include "common/secure_wipe.h"
#include "protocol/control_record.h"
#include "protocol/credentials.h"

struct OperatorLogon {
  int mode = 0;                        // the logon mode that identified the operator; 0 = not identified
  std::array<char, 20> user{};         // internal form
  std::array<char, 8> password{};      // space padded
  std::array<char, 8> new_password{};  // space padded; meaningful when changing
  bool changing_password = false;
  std::array<char, 8> authorization{};  // 8 digits from the server
  int unit_flags = 1;
  std::string unit_codes;  // groups of 4 characters, "*" matching any
  SessionKey session_key{};
  std::string credentials_path;
  CredentialsRecord credentials{};

  OperatorLogon() = default;
  OperatorLogon(const OperatorLogon&) = delete;
  OperatorLogon& operator=(const OperatorLogon&) = delete;
  ~OperatorLogon() {
    SecureWipeObject(password);
    SecureWipeObject(new_password);
    SecureWipeObject(session_key);
    SecureWipeObject(credentials);
  }
};
