#include "fileutil/stderr_capture.h"

#include <cstdint>

std::string StderrCapture::Finish() {
  redirect_.Restore();
  std::string joined;
  std::size_t shown = 0, more = 0;
  std::string line;
  const auto endLine = [&] {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) return;
    if (shown < MaxLines) {
      joined += (joined.empty() ? "" : "; ") + line;
      ++shown;
    } else {
      ++more;
    }
    line.clear();
  };
  if (!finished_) {
    char buffer[4096];
    for (std::uint64_t at = 0;;) {
      const std::int64_t n = redirect_.ReadKept(buffer, sizeof buffer, at);
      if (n <= 0) break;
      for (std::int64_t i = 0; i < n; ++i) {
        if (buffer[i] == '\n') endLine();
        else if (shown < MaxLines) line += buffer[i];
        else if (buffer[i] != ' ' && buffer[i] != '\r') line.assign(1, 'x');  // only counted
      }
      at += static_cast<std::uint64_t>(n);
    }
    endLine();
    finished_ = true;
  }
  if (more > 0) joined += "; and " + std::to_string(more) + " more line" + (more == 1 ? "" : "s");
  return joined;
}
