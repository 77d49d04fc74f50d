// Dates and times as text.
#include "common/date_text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <ctime>

#include "common/text_field.h"

namespace {

// A fixed-width field of digits; -1 when any byte is not a digit.
int ParseDigits(std::string_view field) {
  int value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

int ParseTimestamp(std::int64_t& time, std::string_view text, int length) {
  // With no NUL the find gives npos and the whole text is kept.
  if (length <= 0)
    text = text.substr(0, text.find('\0'));
  else
    text = text.substr(0, static_cast<std::size_t>(length));

  // Year, month, day, hour, minute, second.
  static constexpr std::size_t kFieldWidths[6] = {4, 2, 2, 2, 2, 2};
  // Fields the text is too short for keep these defaults: month 1, day 1, 00:00:00.
  int fields[6] = {0, 1, 1, 0, 0, 0};
  int non_zero = 0;
  std::size_t position = 0;
  // Only whole fields are read. For "2024011" (7 bytes) the year and month are read, position ends
  // at 6, not 7, and the result is -2 (two non-zero fields).
  for (std::size_t i = 0; i < 6 && position + kFieldWidths[i] <= text.size(); ++i) {
    // A non-digit field gives -1, which counts as non-zero and then fails its range check, such as
    // a year of "20x4" failing the 1970-3000 test.
    fields[i] = ParseDigits(text.substr(position, kFieldWidths[i]));
    if (fields[i] != 0) ++non_zero;
    position += kFieldWidths[i];
  }
  const int year = fields[0], month = fields[1], day = fields[2];
  const int hour = fields[3], minute = fields[4], second = fields[5];

  // An empty text reads no field, so the year stays 0 and the result is 0.
  if (year < 1970 || year > 3000 || position != text.size()) return -non_zero;
  if (month < 1 || month > 12) return kTimestampBadMonth;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return kTimestampBadTime;
  // February 2024 gets 28 + 1 = 29 days; February 2100 keeps 28.
  const int month_days = kDaysPerMonth[month] + (month == 2 && IsLeapYear(year) ? 1 : 0);
  if (day < 1 || day > month_days) return kTimestampBadDay;

  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;  // the system decides daylight saving
  // The fields are taken as local time, so the stored count depends on the platform's time zone.
  time = static_cast<std::int64_t>(std::mktime(&local));
  return kTimestampOk;
}

int FormatTime(std::span<char> destination, std::int64_t time, unsigned flags, int width) {
  std::array<char, 64> text{};
  int length = 0;
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm parts{};
  const bool converted = (flags & kTimeUtc) ? gmtime_r(&t, &parts) != nullptr : localtime_r(&t, &parts) != nullptr;
  // When the conversion fails, length stays 0 and the field is only padding.
  if (converted) {
    const int year = parts.tm_year + 1900, month = parts.tm_mon + 1, day = parts.tm_mday;
    if (flags & kTimeWeekday) {
      const std::string_view* names = (flags & kTimeSpelled) ? kWeekdayNamesUnaccented
                                      : (flags & kTimeUpper)  ? kWeekdayNamesUpper
                                                              : kWeekdayNames;
      std::string_view name = names[parts.tm_wday];
      // The width 15 fits the numeric form "Ter, 05/03/2024": 3 letters, ", " and 10 date
      // characters.
      if (width == 3) {
        name = name.substr(0, 3);
        width = 15;
      }
      if (flags & kTimeNumeric)
        length = std::snprintf(text.data(), text.size(), "%.*s, %02d/%02d/%04d", static_cast<int>(name.size()),
                               name.data(), day, month, year);
      else
        length = std::snprintf(text.data(), text.size(), "%.*s", static_cast<int>(name.size()), name.data());
    } else if ((flags & kTimeNumeric) && !(flags & kTimeSpelled)) {
      length = std::snprintf(text.data(), text.size(), "%02d/%02d/%04d %02d:%02d:%02d", day, month, year,
                             parts.tm_hour, parts.tm_min, parts.tm_sec);
    } else if (flags & kTimeNumeric) {
      length = std::snprintf(text.data(), text.size(), "%02d:%02d:%02d", parts.tm_hour, parts.tm_min, parts.tm_sec);
    } else if (flags & kTimeSpelled) {
      const std::string_view month_name = kMonthNames[parts.tm_mon];
      // For example "05 de Março de 2024", the month name in code page 1252.
      length = std::snprintf(text.data(), text.size(), "%02d de %.*s de %04d", day,
                             static_cast<int>(month_name.size()), month_name.data(), year);
    } else {
      // For example 5 March 2024 at 14:30:00 gives "20240305143000".
      length = std::snprintf(text.data(), text.size(), "%04d%02d%02d%02d%02d%02d", year, month, day, parts.tm_hour,
                             parts.tm_min, parts.tm_sec);
    }
  }
  // snprintf returns the untruncated length, so it is capped at 63, the buffer less its NUL; a
  // negative error result gives 0.
  const std::size_t size = length > 0 ? std::min(static_cast<std::size_t>(length), text.size() - 1) : 0;
  return CopyField(destination, std::string_view(text.data(), size), width,
                   kFieldPad | ((flags & kTimeUpper) ? kFieldUpper : 0) | ((flags & kTimeTerminate) ? kFieldTerminate : 0));
}

int FormatNow(std::span<char> destination, std::int64_t* time_out, unsigned flags, int width) {
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  if (time_out != nullptr) *time_out = now;
  // An empty destination still gets the time through time_out.
  if (destination.empty()) return 0;
  return FormatTime(destination, now, flags, width);
}
