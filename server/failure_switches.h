// Faults the server can be told to commit, so that the clients' handling of
// a misbehaving server can be tested. Messages are counted per connection
// from 1, the opening message being the first.
#pragma once

#include <cstdint>

struct FailureSwitches {
  bool refuse_password = false;      // every password check fails (status 61)
  int close_after = -1;              // close, unanswered, on receiving message N (0: right after accepting)
  int silent_after = -1;             // from message N on, read but never answer
  std::int32_t wrong_code = 0;       // answer message wrong_code_at with this code instead (0: off)
  int wrong_code_at = 1;
  int faulty_connection = 0;         // closing, silence and the wrong code act on connection N only (0: on all)
  bool tamper_record = false;        // change offsets 18 to 55 of the record in the first answer
};
