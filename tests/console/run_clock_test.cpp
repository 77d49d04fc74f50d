// The elapsed time of a run and the texts with a time in them.
#include <gtest/gtest.h>

#include "console/report_message.h"
#include "console/run_clock.h"

namespace {

// The cases read a reading's five fields as day, hour, minute, second and millisecond, so
// {5,10,0,0,250} to {5,10,0,1,750} gives 1500. Rollovers at midnight and at a month end still
// count forward, and a clock set back gives 0, not a negative span.
TEST(RunClock, ElapsedTimeAndTimingLine) {
  struct Case {
    const char* what;
    ClockReading start, end;
    long elapsed;
    const char* line;
  };
  const Case cases[] = {
      {"a second and a half", {5, 10, 0, 0, 250}, {5, 10, 0, 1, 750}, 1500, ">> Processado em 1.500 segundo."},
      {"just under two seconds", {5, 10, 0, 0, 0}, {5, 10, 0, 1, 999}, 1999, ">> Processado em 1.999 segundo."},
      {"two seconds", {5, 10, 59, 59, 500}, {5, 11, 0, 1, 500}, 2000, ">> Processado em 2.000 segundos."},
      {"across midnight", {5, 23, 59, 59, 900}, {6, 0, 0, 0, 100}, 200, ">> Processado em 0.200 segundo."},
      {"across a month end", {31, 23, 59, 58, 0}, {1, 0, 0, 1, 0}, 3000, ">> Processado em 3.000 segundos."},
      {"clock set back", {5, 10, 0, 5, 0}, {5, 10, 0, 4, 0}, 0, ">> Processado em 0.000 segundo."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    long elapsed = ElapsedMilliseconds(c.start, c.end);
    EXPECT_EQ(elapsed, c.elapsed);
    // Below 2000 ms the text uses the singular "segundo" (1999 prints as 1.999 segundo); from 2000
    // on it uses the plural.
    EXPECT_EQ(TimingLine(elapsed), c.line);
  }
}

TEST(RunClock, LogLineForm) {
  struct tm time {};
  time.tm_mday = 3;
  // tm_mon counts from 0 and tm_year from 1900; the expected text pads day, month and time to two
  // digits, prints the full year and ends with a newline.
  time.tm_mon = 0;
  time.tm_year = 2025 - 1900;
  time.tm_hour = 7;
  time.tm_min = 5;
  time.tm_sec = 9;
  EXPECT_EQ(FormatLogLine(time, "Arquivo enviado."), "03/01/2025 07:05:09 Arquivo enviado.\n");
}

}  // namespace
