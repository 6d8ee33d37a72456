#pragma once
// Regional formats: the short date, the long time and the decimal separator that the old
// program took from the machine's regional settings. The engine's log stamps and the text form
// of source fields both use them.
#include <string>

struct RegionalSettings {
  std::string ShortDateFormat = "dd.mm.yyyy";
  std::string LongTimeFormat = "h:nn:ss";
  char DecimalSeparator = ',';
};

// The program's one settings structure, with the defaults above.
extern RegionalSettings Regional;

struct DateTimeParts {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

// Short date, then a blank and the long time when the time of day is not midnight.
std::string DateTimeToText(const DateTimeParts& parts);
// The same appended to out (a reader's value keeps its storage from row to row).
void AppendDateTimeText(std::string& out, const DateTimeParts& parts);

// Short date, a blank and the long time, always: the engine's log stamp.
std::string StampText(const DateTimeParts& parts);

// The local date and time now.
DateTimeParts LocalNow();
