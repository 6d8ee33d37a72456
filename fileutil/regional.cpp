#include "fileutil/regional.h"

#include "platform/clock.h"

RegionalSettings Regional;

namespace {
void AppendNumber(std::string& out, int value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

// Formats with the tokens d, dd, m, mm, yy, yyyy, h, hh, n, nn, s, ss; other characters are
// copied. A date format's "m" is the month, a time format's "n" the minute.
std::string FormatDateTimeParts(const std::string& format, const DateTimeParts& parts) {
  std::string out;
  for (size_t i = 0; i < format.size();) {
    const char c = format[i];
    size_t run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    switch (c) {
      case 'd': AppendNumber(out, parts.Day, run >= 2 ? 2 : 1); break;
      case 'm': AppendNumber(out, parts.Month, run >= 2 ? 2 : 1); break;
      case 'y':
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
  return out;
}
}  // namespace

std::string DateTimeToText(const DateTimeParts& parts) {
  std::string text = FormatDateTimeParts(Regional.ShortDateFormat, parts);
  if (parts.Hour != 0 || parts.Minute != 0 || parts.Second != 0) {
    text += ' ';
    text += FormatDateTimeParts(Regional.LongTimeFormat, parts);
  }
  return text;
}

std::string StampText(const DateTimeParts& parts) {
  std::string text = FormatDateTimeParts(Regional.ShortDateFormat, parts);
  text += ' ';
  text += FormatDateTimeParts(Regional.LongTimeFormat, parts);
  return text;
}

DateTimeParts LocalNow() {
  const platform::LocalTime now = platform::LocalTimeNow();
  return {now.Year, now.Month, now.Day, now.Hour, now.Minute, now.Second};
}
