// sbase: inspects and edits a category base from the command line, one engine call per run.
#include <cstdlib>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fileutil/file_utils.h"
#include "fileutil/io_error.h"
#include "fileutil/whole_number.h"
#include "sbase/SBase2.h"

namespace {

constexpr const char* Usage =
    "usage: sbase FILE COMMAND [ARGUMENT...]\n"
    "  sbase FILE create                          create an empty base\n"
    "  sbase FILE addcat NAME COLS ROWS           add a category\n"
    "  sbase FILE colnames CAT NAME...            set the column names\n"
    "  sbase FILE addrow [--id ID] CAT VALUE...   append a row; prints the new LastID\n"
    "  sbase FILE rewrite CAT ID VALUE...         replace the values of row ID\n"
    "  sbase FILE get CAT ID                      print the row: ID, then the values\n"
    "  sbase FILE list                            print name, cols, rows, LastID per category\n"
    "  sbase FILE dump CAT                        print the header row and every data row\n"
    "  sbase FILE check                           load the base; prints OK\n"
    "  sbase FILE batch                           apply the changing commands read from\n"
    "                                             standard input in one batch, saved once\n"
    "  sbase --help                               print this text\n"
    "Output columns are tab-separated. Every argument but --help and --id is taken literally.\n"
    "A batch line is a changing command and its arguments separated by tabs, e.g.\n"
    "  addrow<TAB>FIRMS<TAB>Acme<TAB><TAB>Kyiv\n"
    "A failing command is reported with its line number and the others go on (exit 1); a\n"
    "malformed line cancels the batch (exit 2). The base is busy while the batch runs.\n";

constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

struct UsageError {};

using Args = std::span<const std::string>;

std::int32_t WholeNumberArg(const std::string& text) {
  const auto value = ParseWholeNumber(text);
  if (!value) throw UsageError{};
  return *value;
}

void RequireCount(Args args, std::size_t count) {
  if (args.size() != count) throw UsageError{};
}

// Element 0 for the ID column, then the values as given.
TStringArray RowArray(std::string element0, Args values) {
  TStringArray row{std::move(element0)};
  row.insert(row.end(), values.begin(), values.end());
  return row;
}

int Failed() {
  std::cerr << LastErrorText << '\n';
  return ExitFailed;
}

void PrintRow(const std::vector<std::string>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) std::cout << (i ? "\t" : "") << cells[i];
  std::cout << '\n';
}

bool IsChangeCommand(const std::string& command) {
  return command == "create" || command == "addcat" || command == "colnames" ||
         command == "addrow" || command == "rewrite";
}

// A changing command: its form is checked (UsageError) before the engine is called. True when
// the engine call succeeded; addrow's new LastID goes to NewLastID.
bool RunChangeCommand(TBaseRec& base, const std::string& command, Args args, std::int32_t& NewLastID) {
  if (command == "create") {
    RequireCount(args, 0);
    return CreateBase(base);
  }
  if (command == "addcat") {
    RequireCount(args, 3);
    const std::int32_t cols = WholeNumberArg(args[1]);
    const std::int32_t rows = WholeNumberArg(args[2]);
    return AddCatChecked(base, args[0], cols, rows);
  }
  if (command == "colnames") {
    if (args.empty()) throw UsageError{};
    return SetColNames(base, args[0], RowArray("", args.subspan(1)));
  }
  if (command == "addrow") {
    std::string id;
    const bool withID = !args.empty() && args[0] == "--id";
    if (withID) {
      if (args.size() < 2) throw UsageError{};
      WholeNumberArg(args[1]);
      id = args[1];
      args = args.subspan(2);
    }
    if (args.empty()) throw UsageError{};
    UseRowDataID = withID;
    NewLastID = AddRow(base, args[0], RowArray(id, args.subspan(1)));
    return NewLastID != -1;
  }
  if (command == "rewrite") {
    if (args.size() < 2) throw UsageError{};
    const std::int32_t id = WholeNumberArg(args[1]);
    return RewriteRow(base, args[0], id, RowArray(args[1], args.subspan(2)));
  }
  throw UsageError{};
}

// One batch line: its fields split at every tab, empty fields kept.
std::vector<std::string> BatchFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

// The changing commands of standard input, in one batch: the base stays busy for every other
// writer until the batch is saved.
int RunBatch(TBaseRec& base) {
  std::string line;
  std::int64_t lineNo = 0;
  bool haveLine = static_cast<bool>(std::getline(std::cin, line));
  const bool creating = haveLine && BatchFields(line)[0] == "create";
  if (!BeginBatch(base, creating ? TBatchStart::CreateBase : TBatchStart::LoadBase))
    return Failed();
  bool anyFailed = false;
  for (; haveLine; haveLine = static_cast<bool>(std::getline(std::cin, line))) {
    ++lineNo;
    const std::vector<std::string> fields = BatchFields(line);
    std::int32_t newLastID = 0;
    try {
      if (!IsChangeCommand(fields[0])) throw UsageError{};
      if (RunChangeCommand(base, fields[0], Args(fields).subspan(1), newLastID)) continue;
    } catch (const UsageError&) {
      std::cerr << "line " << lineNo << ": malformed command; the batch is cancelled\n";
      CancelBatch(base);
      return ExitUsage;
    }
    anyFailed = true;
    std::cerr << "line " << lineNo << ": " << LastErrorText << '\n';
  }
  if (!EndBatch(base)) return Failed();
  return anyFailed ? ExitFailed : EXIT_SUCCESS;
}

int Run(TBaseRec& base, const std::string& command, Args args) {
  if (IsChangeCommand(command)) {
    std::int32_t newLastID = 0;
    if (!RunChangeCommand(base, command, args, newLastID)) return Failed();
    if (command == "addrow") std::cout << newLastID << '\n';
    return EXIT_SUCCESS;
  }
  if (command == "batch") {
    RequireCount(args, 0);
    return RunBatch(base);
  }
  // The rest only read.
  if (command == "get") {
    RequireCount(args, 2);
    const std::int32_t id = WholeNumberArg(args[1]);
    if (!ReadBase(base)) return Failed();
    TStringArray row;
    if (!GetRow(base, args[0], id, row)) return Failed();
    PrintRow(row);
    return EXIT_SUCCESS;
  }
  if (command == "list") {
    RequireCount(args, 0);
    if (!ReadBase(base)) return Failed();
    for (std::int32_t i = 1; i <= base.Categories; ++i) {
      const CatDataRec& cat = base.CatData[i];
      PrintRow({cat.CatName, std::to_string(cat.Cols), std::to_string(cat.Rows),
                std::to_string(cat.LastID)});
    }
    return EXIT_SUCCESS;
  }
  if (command == "dump") {
    RequireCount(args, 1);
    if (!ReadBase(base)) return Failed();
    const std::int32_t cols = GetColCount(base, args[0]);
    if (cols < 0) return Failed();
    const std::int32_t rows = GetRowCount(base, args[0]);
    std::vector<std::string> cells(static_cast<std::size_t>(cols) + 1);
    for (std::int32_t r = 0; r <= rows; ++r) {
      for (std::int32_t c = 0; c <= cols; ++c) cells[c] = GetValueByPos(base, args[0], c, r);
      PrintRow(cells);
    }
    return EXIT_SUCCESS;
  }
  if (command == "check") {
    RequireCount(args, 0);
    if (!ReadBase(base)) return Failed();
    std::cout << "OK\n";
    return EXIT_SUCCESS;
  }
  throw UsageError{};
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if ((args.size() >= 1 && args[0] == "--help") || (args.size() >= 2 && args[1] == "--help")) {
    std::cout << Usage;
    return EXIT_SUCCESS;
  }
  if (args.size() < 2) {
    std::cerr << Usage;
    return ExitUsage;
  }
  // The engine's own console lines would mix with the answer; the file utilities' status
  // lines (from the copies of a save) likewise.
  ConsoleEcho = false;
  SFPSUMessages = false;
  try {
    TBaseRec base;
    InitBase(base, args[0]);
    LastErrorText.clear();
    return Run(base, args[1], Args(args).subspan(2));
  } catch (const UsageError&) {
    std::cerr << Usage;
    return ExitUsage;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return ExitFailed;
  }
}
