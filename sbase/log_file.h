#pragma once
// Inside the engine: opening a base's log for appending, and appending whole lines to it. A log
// is only ever appended to, through its one name; when the base's log is held or unusable, the
// lines go to this computer's own file beside it (FallbackLogName).
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

// The base's log, or its fallback; invalid (with the notice of the step that failed on the
// console) when neither can be opened.
platform::File OpenLog(const std::string& LogFN);

// Whole lines (each ending in CR LF) appended to an open log, after a line end when the file
// ends inside a line (one that a full disk cut), so that no line is glued onto another. The
// number of lines that did not reach the file whole.
std::int64_t AppendLines(platform::File& File, std::string_view Lines);

// The lines in Bytes (their LF count).
std::int64_t LineCount(std::string_view Bytes);
