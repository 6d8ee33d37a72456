/*
 * Builds the exception's message before the base class is constructed, and keeps the routine, path
 * and code beside it for callers that need them singly.
 */
#include "fileutil/io_error.h"

#include "platform/system_error.h"

namespace {
std::string Compose(const std::string& routine, const std::string& path, int err,
                    const std::string& what) {
  std::string text = routine + ": " + path + ": ";
  if (!what.empty()) text += what;
  if (err != 0) {
    // The second colon only parts two reasons: "R: p: what: system text" with both, "R: p: system
    // text" when what is empty.
    if (!what.empty()) text += ": ";
    text += platform::ErrorText(err);
  }
  return text;
}
}  // namespace

IoError::IoError(const std::string& routine, const std::string& path, int err,
                 const std::string& what)
    : std::runtime_error(Compose(routine, path, err, what)),
      routine_(routine),
      path_(path),
      code_(err) {}
