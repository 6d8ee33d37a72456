/*
 * Turns date and time parts into text by walking the format strings held in the shared Regional
 * settings. AppendDateTimeParts does the work for both public forms, which differ only in how they
 * treat midnight. Regional is read on each call, without a lock, so a changed format shows in the
 * next text.
 */
#include "fileutil/regional.h"

#include <charconv>
#include <cstddef>

#include "platform/clock.h"

RegionalSettings Regional;

namespace {
void AppendNumber(std::string& out, int value, int width) {
  // Twelve bytes hold a 32-bit int with its sign (11 characters); to_chars adds no terminator,
  // hence the explicit size.
  char digits[12];
  const auto size = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  // Width is a minimum: 7 at width 2 gives "07", while 12 at width 1 stays "12".
  if (size < static_cast<std::size_t>(width)) out.append(static_cast<std::size_t>(width) - size, '0');
  out.append(digits, size);
}

// Formats with the tokens d, dd, m, mm, yy, yyyy, h, hh, n, nn, s, ss; other characters are
// copied. A date format's "m" is the month, a time format's "n" the minute.
void AppendDateTimeParts(std::string& out, const std::string& format, const DateTimeParts& parts) {
  // Equal characters are taken as one run, so "dd.mm.yyyy" is five steps: dd, dot, mm, dot, yyyy.
  for (size_t i = 0; i < format.size();) {
    const char c = format[i];
    size_t run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    switch (c) {
      case 'd': AppendNumber(out, parts.Day, run >= 2 ? 2 : 1); break;
      case 'm': AppendNumber(out, parts.Month, run >= 2 ? 2 : 1); break;
      case 'y':
        // Fewer than four y give two digits: 2005 becomes "05".
        if (run >= 4) AppendNumber(out, parts.Year, 4);
        else AppendNumber(out, parts.Year % 100, 2);
        break;
      case 'h': AppendNumber(out, parts.Hour, run >= 2 ? 2 : 1); break;
      case 'n': AppendNumber(out, parts.Minute, run >= 2 ? 2 : 1); break;
      case 's': AppendNumber(out, parts.Second, run >= 2 ? 2 : 1); break;
      default: out.append(run, c); break;
    }
    i += run;
  }
}
}  // namespace

void AppendDateTimeText(std::string& out, const DateTimeParts& parts) {
  AppendDateTimeParts(out, Regional.ShortDateFormat, parts);
  // Midnight itself therefore reads the same as a date without a time.
  if (parts.Hour != 0 || parts.Minute != 0 || parts.Second != 0) {
    out += ' ';
    AppendDateTimeParts(out, Regional.LongTimeFormat, parts);
  }
}

std::string DateTimeToText(const DateTimeParts& parts) {
  std::string text;
  AppendDateTimeText(text, parts);
  return text;
}

std::string StampText(const DateTimeParts& parts) {
  std::string text;
  AppendDateTimeParts(text, Regional.ShortDateFormat, parts);
  text += ' ';
  AppendDateTimeParts(text, Regional.LongTimeFormat, parts);
  return text;
}

DateTimeParts LocalNow() {
  const platform::LocalTime now = platform::LocalTimeNow();
  return {now.Year, now.Month, now.Day, now.Hour, now.Minute, now.Second};
}
