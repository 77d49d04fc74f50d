// The built-in help screens of the console program and the help routine.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

struct RunState;

inline constexpr char kHelpIndexTopic = '@';    // the call and the global options
inline constexpr char kHelpRoutinesTopic = 'H'; // the routine list, shown for an invalid call

// Every help line in order, blank lines included. A line that begins with "["
// opens the screen whose topic is its second character.
std::span<const std::string_view> HelpLines();

// The lines of one topic's screen as shown: its opening line with "->" in
// place of "[" and the topic; empty for a topic without a screen.
std::vector<std::string> HelpScreen(char topic);

// The help routine. With -M it shows nothing and leaves its message in
// MessageText (result 5). For routine H it shows the screen of the routine
// named by the first positional argument, or the index screen (result 0);
// otherwise the call was invalid and it shows the routine list (result 5).
int ShowHelp(RunState& state);
