// Times of a run: the local date and time of the banner and the log lines,
// and the elapsed time of the closing timing line.
#pragma once

#include <ctime>
#include <string>

struct tm LocalTimeNow();

// "dd/mm/yyyy hh:mm:ss".
std::string FormatDateTime(const struct tm& time);

// A UTC clock reading with the fields the elapsed time is computed from.
struct ClockReading {
  int day = 0;  // of the month
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

ClockReading UtcClockNow();

// Milliseconds from start to end, from the time of day; a change of the day of
// the month counts as one day. Never negative.
long ElapsedMilliseconds(const ClockReading& start, const ClockReading& end);

// ">> Processado em 1.500 segundo." (plural from 2000 ms on).
std::string TimingLine(long elapsed_ms);
