/*
 * Tests ParseTimestamp, which turns "YYYYMMDDhhmmss" text into seconds since 1970 in local time,
 * and FormatTime and FormatNow, which write a time into a fixed destination in the layouts chosen
 * by flag bits. The DateText fixture sets TZ to a fixed zone and calls tzset, then restores the
 * saved TZ afterwards so other tests see the zone they started with.
 */
#include "common/date_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "common/cp1252_literal.h"

using namespace std::string_view_literals;

namespace {

// Runs each test in a fixed time zone: three hours behind UTC, no daylight
// saving, unless a test sets another.
class DateText : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    // "<-03>3" is a POSIX TZ string: three hours behind UTC with no daylight saving, so local
    // midnight is 03:00 UTC.
    UseZone("<-03>3");
  }
  void TearDown() override {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  static void UseZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// 06/03/2012 09:08:07 local, a Tuesday.
constexpr std::int64_t kTuesday = 1331035687;
// 10/03/2012 09:08:07 local, a Saturday.
constexpr std::int64_t kSaturday = 1331381287;

}  // namespace

TEST_F(DateText, ParseTimestamp) {
  struct Case {
    std::string_view text;
    int length;
    int result;
    std::int64_t time;  // seconds since 1970 UTC when the result is 1
  } cases[] = {
      {"20120229", 0, 1, 1330484400},
      {"20110229", 0, -3, 0},
      {"21000229", 0, -3, 0},  // 2100 is not a leap year
      {"20000229", 0, 1, 951793200},
      {"20121301", 0, -2, 0},
      {"20120001", 0, -2, 0},
      {"2012010124", 0, -4, 0},
      {"201201011260", 0, -4, 0},
      {"20120101120060", 0, -4, 0},
      {"201201011-01", 0, -4, 0},  // not digits
      {"20120132", 0, -3, 0},
      {"20120100", 0, -3, 0},
      {"2012", 0, 1, 1325386800},  // day 1, midnight
      {"20120101120000", 0, 1, 1325430000},
      {"30001231235959", 0, 1, 32535226799},
      {"30010101", 0, -3, 0},      // year out of range: minus the non-zero fields
      {"19691231", 0, -3, 0},
      {"0000", 0, 0, 0},
      {"", 0, 0, 0},
      {"2012010", 0, -2, 0},       // not whole fields
      {"201201011200001", 0, -4, 0},
      {"20120229XYZ", 8, 1, 1330484400},
      {"20120229\0" "99"sv, 0, 1, 1330484400},
      {"20120229\0" "99"sv, -1, 1, 1330484400},
  };
  for (const auto& c : cases) {
    // -7 is a sentinel: every failing case must leave the output untouched.
    std::int64_t time = -7;
    EXPECT_EQ(ParseTimestamp(time, c.text, c.length), c.result) << c.text;
    EXPECT_EQ(time, c.result == 1 ? c.time : -7) << c.text;
  }
}

TEST_F(DateText, ParseTimestampLetsTheSystemDecideDaylightSaving) {
  // Daylight saving (UTC-2) runs from the third Sunday of October to the third Sunday of February,
  // so January is in it and July is not.
  UseZone("<-03>3<-02>,M10.3.0/0,M2.3.0/0");
  std::int64_t summer = 0, winter = 0;
  ASSERT_EQ(ParseTimestamp(summer, "20120115120000", 0), 1);
  ASSERT_EQ(ParseTimestamp(winter, "20120715120000", 0), 1);
  EXPECT_EQ(summer, 1326636000);               // 14:00 UTC
  EXPECT_EQ(winter, 1342364400);               // 15:00 UTC
}

TEST_F(DateText, FormatTime) {
  struct Case {
    std::int64_t time;
    unsigned flags;
    int width;
    std::string_view field;  // the bytes written, NUL included
    int result;
  } cases[] = {
      {kTuesday, 0x03, 19, "06/03/2012 09:08:07\0"sv, 19},
      {kTuesday, 0x02, 21, "06/03/2012 09:08:07  ", 19},
      {kTuesday, 0x06, 8, "09:08:07", 8},
      {kTuesday, 0x05, 20, "06 de Março de 2012 \0"_cp, 19},
      {kTuesday, 0x00, 14, "20120306090807", 14},
      {kTuesday, 0x08, 14, "20120306120807", 14},  // UTC
      {kTuesday, 0x0A, 19, "06/03/2012 12:08:07", 19},
      {kTuesday, 0x12, 3, "Ter, 06/03/2012", 15},
      {kSaturday, 0x13, 3, "Sáb, 10/03/2012\0"_cp, 15},
      {kSaturday, 0x16, 3, "Sab, 10/03/2012", 15},
      {kTuesday, 0x12, 20, "Terça, 06/03/2012   "_cp, 17},
      {kTuesday, 0x10, 7, "Terça  "_cp, 5},
      {kTuesday, 0x14, 5, "Terca", 5},
      {kTuesday, 0x30, 5, "TERÇA"_cp, 5},
      {kSaturday, 0x34, 6, "SABADO", 6},
      {kSaturday, 0x32, 3, "SÁB, 10/03/2012"_cp, 15},
  };
  for (const auto& c : cases) {
    // The 24 '#' bytes show exactly how much was written. Everything after the expected field,
    // including a NUL only where the field lists one, must still be '#'.
    std::string out(24, '#');
    EXPECT_EQ(FormatTime(out, c.time, c.flags, c.width), c.result) << c.field;
    EXPECT_EQ(out.substr(0, c.field.size()), c.field) << c.field;
    EXPECT_EQ(out.substr(c.field.size()), std::string(24 - c.field.size(), '#')) << c.field;
  }
}

TEST_F(DateText, FormatTimeCutsToTheDestination) {
  std::string out(10, '#');
  // A 10-byte destination holds 9 characters and the NUL, so the text is cut and 9 is returned.
  EXPECT_EQ(FormatTime(out, kTuesday, 0x03, 19), 9);
  EXPECT_EQ(out, "06/03/201\0"sv);
}

TEST_F(DateText, FormatNow) {
  std::string out(20, '#');
  std::int64_t now = 0;
  const std::int64_t before = std::time(nullptr);
  // The now pointer receives the time that was formatted, which must lie between the two readings
  // of the clock.
  EXPECT_EQ(FormatNow(out, &now, 0x03, 19), 19);
  const std::int64_t after = std::time(nullptr);
  EXPECT_LE(before, now);
  EXPECT_GE(after, now);
  std::string expected(20, '#');
  FormatTime(expected, now, 0x03, 19);
  EXPECT_EQ(out, expected);

  now = 0;
  // An empty destination writes nothing and returns 0, but the time is still stored.
  EXPECT_EQ(FormatNow({}, &now, 0x03, 19), 0);
  EXPECT_GE(now, before);
  EXPECT_EQ(FormatNow(out, nullptr, 0x00, 14), 14);
}
