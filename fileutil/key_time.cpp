#include <algorithm>
#include <exception>

#include "fileutil/code_page.h"
#include "fileutil/file_utils.h"
#include "platform/clock.h"
#include "platform/keys.h"

int ReadKeyCode() {
  const platform::Key key = platform::ReadKey();
  switch (key.What) {
    case platform::Key::Kind::End:
      return -1;
    case platform::Key::Kind::Code:
      return key.Code;
    case platform::Key::Kind::Text:
      break;
  }
  // A letter beyond ASCII gives its code in the source code page ("?" when it lacks the letter).
  try {
    const std::string text = Utf8ToSource(key.Text);
    return text.size() == 1 ? static_cast<unsigned char>(text[0]) : '?';
  } catch (const std::exception&) {
    return '?';  // no converter for the code page: a key wait never fails
  }
}

int DayMSec() {
  const platform::LocalTime now = platform::LocalTimeNow();
  const int ms = now.Hour * 3600000 + now.Minute * 60000 + now.Second * 1000 + now.Millisecond;
  return std::min(ms, 86399999);  // a leap second stays within the day
}
