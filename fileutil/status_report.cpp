/*
 * Writes the utilities' status lines to standard output, coloured red for failures on a terminal.
 * Other routines pass a code that selects the text, and IsEmptyParam combines the commonest check
 * with its report. The global SFPSUMessages silences all of it.
 */
#include <iostream>
#include <iterator>

#include "fileutil/file_utils.h"
#include "platform/console.h"

bool SFPSUMessages = true;

namespace {

// Indexed by status code.
constexpr const char* StatusTexts[] = {
    "OK",
    "001 Empty parameter",
    "002 ",
    "003 File or folder doesn't exist",
    "004 ",
    "005 Path is read-only",
    "006 File is read-only",
    "007 Input and output files are the same",
    "008 No such a directory",
    "009 ",
    "010 ",
    "011 ",
    "012 Can't copy folder",
    "013 Can't rewrite folder",
    "014 Destination path is read-only",
    "015 ",
    "016 No such a disk",
    "017 Failed to create directory",
    "018 No available writable path found",
};
// Taken from the table, so the range check in ReportStatus follows when a text is appended.
constexpr int StatusTextCount = static_cast<int>(std::size(StatusTexts));

}  // namespace

void ReportStatus(const std::string& name, int code, const std::string& detail) {
  if (!SFPSUMessages) return;
  std::string line = "SFPSU: " + name + ": ";
  // A code outside the table still prints a line, with the detail but no text.
  const char* text = code >= 0 && code < StatusTextCount ? StatusTexts[code] : "";
  line += text;
  if (code == 1 || code == 2 || code == 4 || code == 15) {
    line += ".";
  } else {
    line += " (" + detail + ").";
  }
  const bool red = code != 0 && platform::IsTerminal(platform::StandardStream::Output);
  if (red) platform::SetOutputColour(platform::TextColour::Red);
  std::cout << line;
  // Set back before the line end, so that later output is not red.
  if (red) platform::SetOutputColour(platform::TextColour::Default);
  std::cout << '\n' << std::flush;
}

// True means empty and already reported, so callers just return their failure value.
bool IsEmptyParam(const std::string& value, const std::string& name) {
  if (!value.empty()) return false;
  ReportStatus(name, 1, "");
  return true;
}
