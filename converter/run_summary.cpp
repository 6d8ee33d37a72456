/*
 * Formats the closing summary of a run and draws the progress line on the console.
 * FormatRunSummary first turns the tallies and their total into rows of text, then measures the
 * columns, then pads, since a width is known only when every row is there. ProgressLine keeps
 * whether a line is on the screen, which decides both the pacing of Show and whether Clear writes
 * anything.
 */
#include "converter/run_summary.h"

#include <algorithm>
#include <cstdio>

std::string Thousands(std::int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: for 1234567 at i = 1 (6 left)
    // and i = 4 (3 left), giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

namespace {

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", seconds);
  return text;
}

std::string PadRight(const std::string& text, std::size_t width) {
  // The sizes are unsigned, so the difference is taken only when width is the larger; a longer
  // text is left uncut.
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

std::string PadLeft(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

}  // namespace

std::vector<std::string> FormatRunSummary(const RunSummary& summary) {
  std::vector<std::vector<std::string>> rows = {
      {"Source table", "Category", "Counted", "Read", "Written", "Refused", "Skipped", "Seconds"}};
  // The total has no count until a table brings one, so it shows "-" when no table was counted.
  TableTally total{"Total", "", std::nullopt, 0, 0, 0, 0, 0};
  const auto add = [&rows](const TableTally& t) {
    rows.push_back({t.Table, t.Category, t.Counted ? Thousands(*t.Counted) : "-", Thousands(t.Read),
                    Thousands(t.Written), Thousands(t.Refused), Thousands(t.Skipped),
                    Seconds(t.Seconds)});
  };
  for (const TableTally& t : summary.Tables) {
    add(t);
    // Tables without a count add nothing here, though their rows are in the Read total: the total
    // Counted can be below Read.
    if (t.Counted) total.Counted = total.Counted.value_or(0) + *t.Counted;
    total.Read += t.Read;
    total.Written += t.Written;
    total.Refused += t.Refused;
    total.Skipped += t.Skipped;
    total.Seconds += t.Seconds;
  }
  add(total);
  // The headings and the total are rows too, so they widen a column like any other.
  std::vector<std::size_t> widths(rows[0].size(), 0);
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  // Text columns to the left, numbers to the right.
  std::vector<std::string> lines;
  for (const auto& row : rows) {
    std::string line = PadRight(row[0], widths[0]) + "  " + PadRight(row[1], widths[1]);
    for (std::size_t c = 2; c < row.size(); ++c) line += "  " + PadLeft(row[c], widths[c]);
    lines.push_back(line);
  }
  std::string pass = "Dates and prices: ";
  if (summary.Pass == PassReached::No) {
    pass += "not reached";
  } else {
    if (summary.Pass == PassReached::StoppedByError) pass += "stopped by the error after ";
    pass += Thousands(summary.OrdersCompleted) + " orders completed, " +
            Thousands(summary.PartsDated) + " parts dated (" + Seconds(summary.PassSeconds) + " s)";
  }
  lines.push_back(pass);
  // Without a saved base there is no size or check result to tell, so this line is the last.
  if (!summary.NotSaved.empty()) {
    lines.push_back("Base: " + summary.NotSaved);
    return lines;
  }
  std::string base = "Base: " + summary.BasePath + ", " +
                     Thousands(static_cast<std::int64_t>(summary.BaseBytes)) + " bytes, ";
  base += summary.CheckProblems.empty() ? "checked: every category holds the rows written to it"
                                        : "the check found differences (above)";
  lines.push_back(base);
  return lines;
}

ProgressLine::~ProgressLine() {
  // An exception leaving a destructor would end the program, so a failed write is dropped here.
  try {
    Clear();
  } catch (...) {
  }
}

void ProgressLine::Show(const std::string& table, std::int64_t done,
                        std::optional<std::size_t> total) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  // The first call, and the first after Clear, draws at once; others within 100 ms of the last
  // drawing are dropped without moving last_.
  if (visible_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  std::string text = "\r  " + table + ": " + Thousands(done);
  if (total) text += " of " + Thousands(static_cast<std::int64_t>(*total));
  // The erase to the end of the line removes what a longer earlier text left behind.
  text += " rows\x1b[K";
  console_.Write(text);
  visible_ = true;
}

void ProgressLine::Clear() {
  if (!visible_) return;
  // Set before the write, so that if it throws the destructor does not try again.
  visible_ = false;
  console_.Write("\r\x1b[K");
}
