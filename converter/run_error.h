#pragma once
// An error that ends the conversion run: a missing table or field, a value that must be a
// whole number and is not, a failing source connection. Its text is the one line the run
// writes to standard error; it never holds the source password. Beside it, what the person
// should do next, which the line ends with.
#include <stdexcept>
#include <string>
#include <utility>

class RunError : public std::runtime_error {
 public:
  explicit RunError(const std::string& what, std::string nextStep = "")
      : std::runtime_error(what), nextStep_(std::move(nextStep)) {}

  // One sentence ("Correct that value in the Access file and run again."); empty where the text
  // itself says what to do.
  const std::string& NextStep() const { return nextStep_; }

 private:
  std::string nextStep_;
};

// A value that cannot be converted (a text that must be a whole number and is not): the run
// ends at the first, a check goes on past each. Beside the text, its kind: where and what,
// without the row ("Repaired field "Price": not a whole number"), for a count by kind.
class ValueError : public RunError {
 public:
  ValueError(const std::string& what, std::string kind, std::string nextStep)
      : RunError(what, std::move(nextStep)), kind_(std::move(kind)) {}

  const std::string& Kind() const { return kind_; }

 private:
  std::string kind_;
};

// The next steps that several errors share.
namespace NextStep {
inline constexpr const char* CorrectTheValue =
    "Correct that value in the Access file and run again.";
inline constexpr const char* CheckTheSource =
    "Check that Tarnvik2.dat is the old program's database; a damaged one can be repaired in "
    "Access (Compact and Repair, on a copy).";
inline constexpr const char* RepairTheSource =
    "Repair Tarnvik2.dat in Access (Compact and Repair, on a copy) and run again.";
inline constexpr const char* RepairOrReadDirectly =
    "Run without --odbc (the default reader), or repair Tarnvik2.dat in Access (Compact and "
    "Repair, on a copy) and run again.";
inline constexpr const char* FreeAndRunAgain =
    "Remove what the reason names (a full disk, a folder or file this user may not write) and "
    "run again.";
inline constexpr const char* WriteableOutput =
    "Run again with standard output to a terminal or to a file that can be written.";
}  // namespace NextStep
