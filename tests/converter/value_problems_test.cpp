// The values a check goes on past: each listed as the run's error names it, up to the number
// listed, all counted by kind in the order first found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/run_error.h"
#include "converter/value_problems.h"
#include "fileutil/error_console.h"
#include "tests/common/output_capture.h"
#include "tests/common/test_files.h"

namespace {

ValueError Price(int row) {
  // Appended step by step: g++ 12 warns falsely (-Wrestrict) on a literal + string here.
  std::string what = "Repaired row ";
  what += std::to_string(row);
  what += " field \"Price\": \"1,5\" is not a whole number";
  return ValueError(what, "Repaired field \"Price\": not a whole number", NextStep::CorrectTheValue);
}

// The lines a ValueProblems of `listed` writes for the errors, then its closing lines.
std::vector<std::string> Listing(std::size_t listed, const std::vector<ValueError>& errors) {
  TempDir dir;
  std::vector<std::string> lines;
  {
    // The console copies standard error when made: made while it points at the file.
    const Redirect toFile(2, dir / "stderr.txt");
    ErrorConsole console;
    ValueProblems problems(console, listed);
    for (const ValueError& error : errors) problems.Add(error);
    EXPECT_EQ(problems.Count(), static_cast<std::int64_t>(errors.size()));
    const std::string written = ReadFileBytes(dir / "stderr.txt");
    // Lines end in CR LF on Windows.
    for (std::size_t start = 0; start < written.size();) {
      const std::size_t end = written.find('\n', start);
      std::string line = written.substr(start, end - start);
      if (line.ends_with('\r')) line.pop_back();
      lines.push_back(line);
      start = end + 1;
    }
    for (const std::string& line : problems.Closing()) lines.push_back(line);
  }
  return lines;
}

TEST(ValueProblemsTest, ListsTheFirstOnesAndCountsEveryOneByKind) {
  const ValueError status("MainTable row 8 field \"Status\": \"3a\" is not a whole number",
                          "MainTable field \"Status\": not a whole number", NextStep::CorrectTheValue);
  std::vector<ValueError> errors{status};
  for (int row = 1; row <= 11; ++row) errors.push_back(Price(row));
  const std::string correct = ". Correct that value in the Access file and run again.";
  EXPECT_EQ(Listing(3, errors),
            (std::vector<std::string>{
                "MainTable row 8 field \"Status\": \"3a\" is not a whole number" + correct,
                "Repaired row 1 field \"Price\": \"1,5\" is not a whole number" + correct,
                "Repaired row 2 field \"Price\": \"1,5\" is not a whole number" + correct,
                "... and 9 more, not listed (the first 3 are)",
                "12 values cannot be converted, by kind:",
                "   1  MainTable field \"Status\": not a whole number",
                "  11  Repaired field \"Price\": not a whole number"}));
  // As many as are listed: no line about more.
  EXPECT_EQ(Listing(2, {Price(1), Price(2)}),
            (std::vector<std::string>{
                "Repaired row 1 field \"Price\": \"1,5\" is not a whole number" + correct,
                "Repaired row 2 field \"Price\": \"1,5\" is not a whole number" + correct,
                "2 values cannot be converted, by kind:", "  2  Repaired field \"Price\": not a whole number"}));
  EXPECT_TRUE(Listing(200, {}).empty());
}

}  // namespace
