// Dates and times as text: parsing "YYYYMMDDhhmmss" stamps and rendering times
// in the system's forms, in local time (the platform's time zone) or UTC.
// Time values are 64-bit counts of seconds since 1970-01-01 00:00:00 UTC.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/cp1252_literal.h"

inline constexpr std::string_view kMonthNames[12] = {
    "Janeiro", "Fevereiro", "Março"_cp, "Abril",    "Maio",     "Junho",
    "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};

// Index 0 is Sunday.
inline constexpr std::string_view kWeekdayNames[7] = {"Domingo", "Segunda", "Terça"_cp, "Quarta",
                                                      "Quinta",  "Sexta",   "Sábado"_cp};
inline constexpr std::string_view kWeekdayNamesUnaccented[7] = {"Domingo", "Segunda", "Terca", "Quarta",
                                                                 "Quinta",  "Sexta",   "Sabado"};
// Upper-casing a-z alone cannot produce the accented capitals.
inline constexpr std::string_view kWeekdayNamesUpper[7] = {"DOMINGO", "SEGUNDA", "TERÇA"_cp, "QUARTA",
                                                           "QUINTA",  "SEXTA",   "SÁBADO"_cp};

// Index 1 to 12; February of a leap year has 29.
inline constexpr int kDaysPerMonth[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// ParseTimestamp results.
inline constexpr int kTimestampOk = 1;
inline constexpr int kTimestampBadMonth = -2;
inline constexpr int kTimestampBadDay = -3;
inline constexpr int kTimestampBadTime = -4;

// Reads year (4 digits), month, day, hour, minute and second (2 digits each)
// from the first `length` bytes of text (0 or less: up to its NUL); missing
// fields default to day 1 and 00:00:00. The fields are local time. On success
// stores the time and returns 1. Otherwise: minus the number of non-zero
// fields read when the year is outside 1970-3000 or the text is not made of
// whole fields (0 for an empty text), -2 bad month, -4 bad hour, minute or
// second, -3 bad day (checked in that order).
int ParseTimestamp(std::int64_t& time, std::string_view text, int length);

// FormatTime flags.
inline constexpr unsigned kTimeTerminate = 0x01;  // NUL after the text
inline constexpr unsigned kTimeNumeric = 0x02;    // "dd/mm/yyyy hh:mm:ss"; with kTimeSpelled "hh:mm:ss"
inline constexpr unsigned kTimeSpelled = 0x04;    // "dd de <month> de yyyy"; with kTimeWeekday unaccented names
inline constexpr unsigned kTimeUtc = 0x08;        // UTC instead of local time
inline constexpr unsigned kTimeWeekday = 0x10;    // weekday name; with kTimeNumeric followed by ", dd/mm/yyyy"
inline constexpr unsigned kTimeUpper = 0x20;      // upper case
// Without kTimeNumeric, kTimeSpelled or kTimeWeekday the text is "yyyymmddhhmmss".

// Renders time into a field of `width` bytes (space-padded, upper-cased with
// kTimeUpper, NUL-terminated with kTimeTerminate, cut to the destination).
// With kTimeWeekday and width 3 the name is cut to 3 letters and the width
// becomes 15. Returns the significant length written.
int FormatTime(std::span<char> destination, std::int64_t time, unsigned flags, int width);

// FormatTime of the current time; stores the time when time_out is given.
// Returns 0 without writing when destination is empty.
int FormatNow(std::span<char> destination, std::int64_t* time_out, unsigned flags, int width);
