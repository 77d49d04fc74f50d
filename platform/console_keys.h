// The terminal as the console program uses it: a test for a waiting key and a
// key read without echo, line input when standard input is not a terminal,
// and output of code page 1252 text.
//
// On a terminal the first key call switches standard input to key mode
// (non-canonical, no echo); the terminal's own settings come back at exit, on
// SIGINT, SIGTERM, SIGHUP and SIGQUIT (restored, then the signal takes its
// course), around a stop by SIGTSTP, and on RestoreTerminal().
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Key values as ReadKey gives them.
inline constexpr int kKeyBackspace = 8;       // also the terminal's DEL (127)
inline constexpr int kKeyEnter = 13;          // also a line feed
inline constexpr int kKeyEscape = 27;         // a lone Esc
inline constexpr int kExtendedKeyPrefix = 224;  // the next read gives the key's code
inline constexpr int kEndOfInput = -1;

// Codes that follow kExtendedKeyPrefix.
inline constexpr int kKeyHome = 71;
inline constexpr int kKeyUp = 72;
inline constexpr int kKeyPageUp = 73;
inline constexpr int kKeyLeft = 75;
inline constexpr int kKeyRight = 77;
inline constexpr int kKeyEnd = 79;
inline constexpr int kKeyDown = 80;
inline constexpr int kKeyPageDown = 81;
inline constexpr int kKeyInsert = 82;
inline constexpr int kKeyDelete = 83;
inline constexpr int kKeyF1 = 59;   // F1 to F10 are 59 to 68
inline constexpr int kKeyF11 = 133;
inline constexpr int kKeyF12 = 134;
inline constexpr int kKeyUnknown = 0;  // an escape sequence of no key above

// True when standard input is a terminal (the key calls work there only).
bool StdinIsTerminal();

// True when a key is waiting. Never blocks; always false when standard input
// is not a terminal.
bool KeyWaiting();

// Waits up to timeout_ms (negative: without limit) for a key; true when one
// is waiting. False at once when standard input is not a terminal.
bool WaitForKey(int timeout_ms);

// Reads one key without echo, waiting for it. Arrow, function and editing
// keys give kExtendedKeyPrefix and then their code on the next call.
// kEndOfInput when standard input is closed. When standard input is not a
// terminal this reads one byte.
int ReadKey();

// Reads one line from standard input without its line end; at most
// max_length bytes are kept and the rest of the line is dropped. End of input
// gives an empty line. On a terminal the line is typed with echo.
std::string ReadInputLine(std::size_t max_length);

// Gives the terminal back its own settings (before running another program or
// at the end); the next key call switches to key mode again.
void RestoreTerminal();

// Writes code page 1252 text to standard output in UTF-8 and flushes it.
void WriteConsoleText(std::string_view text);

// Clears the screen and its scroll-back with the terminal's control sequences;
// does nothing when standard output is not a terminal.
void ClearScreen();
