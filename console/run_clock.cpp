// Clock readings and their texts.
#include "console/run_clock.h"

#include <cstdio>

// localtime_r fills the caller's own struct tm, so concurrent callers do not share a static
// result.
struct tm LocalTimeNow() {
  std::time_t now = std::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  return local;
}

std::string FormatDateTime(const struct tm& time) {
  char text[64];
  // tm_mon counts from 0 and tm_year counts from 1900, hence the +1 and +1900.
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", time.tm_mday, time.tm_mon + 1,
                time.tm_year + 1900, time.tm_hour, time.tm_min, time.tm_sec);
  return text;
}

ClockReading UtcClockNow() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm utc {};
  gmtime_r(&now.tv_sec, &utc);
  // Nanoseconds are truncated to whole milliseconds, so 999999999 ns gives 999.
  return {utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(now.tv_nsec / 1000000)};
}

long ElapsedMilliseconds(const ClockReading& start, const ClockReading& end) {
  // For example, day 5 at 23:59:59.500 to day 6 at 00:00:01.250 gives -86398 seconds, then 2 after
  // the day correction, then 2000 + 250 - 500 = 1750 ms.
  long seconds = (static_cast<long>(end.hour - start.hour) * 60 + end.minute - start.minute) * 60 + end.second -
                 start.second;
  if (end.day != start.day) seconds += 86400;
  long elapsed = seconds * 1000 + end.millisecond - start.millisecond;
  // A clock set back during the run would give a negative time.
  return elapsed < 0 ? 0 : elapsed;
}

std::string TimingLine(long elapsed_ms) {
  char text[80];
  // Up to 1999 ms the singular is kept, so 1999 reads "1.999 segundo".
  std::snprintf(text, sizeof text, ">> Processado em %ld.%03ld segundo%s.", elapsed_ms / 1000, elapsed_ms % 1000,
                elapsed_ms >= 2000 ? "s" : "");
  return text;
}
