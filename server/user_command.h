// The administration command "golmd user ...", which works on the server's
// database directly (the server may be running meanwhile):
//
//   golmd user add USER PASSWORD [--flags N] [--expiry YYYYMMDD|never] [--transactions LIST]
//   golmd user passwd USER PASSWORD
//   golmd user flags USER N
//   golmd user expiry USER YYYYMMDD|never
//   golmd user transactions USER LIST
//
// each with --db FILE or --data DIR to find the database. USER is typed as
// the clients take it: the unit (5 letters, or 9 letters and digits
// beginning with a digit), "." or "/", and the operator. A PASSWORD of "-"
// is read from a line of standard input, so that it never shows in the
// process list.
#pragma once

#include <cstdio>
#include <span>
#include <string_view>

inline constexpr int kUserCommandDone = 0;
inline constexpr int kUserCommandRefused = 1;  // the user exists (add) or does not (the others)
inline constexpr int kUserCommandUsage = 2;
inline constexpr int kUserCommandFailed = 3;   // the database failed

// Runs the command given by the arguments after "user"; a password of "-"
// comes from in, texts go to out and err. Returns one of the codes above.
int RunUserCommand(std::span<const std::string_view> args, std::FILE* in, std::FILE* out, std::FILE* err);
