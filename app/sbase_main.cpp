// sbase: inspects and edits a category base from the command line, one engine call per run.
#include <cstdlib>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "app/batch_input.h"
#include "app/row_format.h"
#include "app/tool_output.h"
#include "fileutil/file_utils.h"
#include "fileutil/io_error.h"
#include "fileutil/whole_number.h"
#include "platform/file_system.h"
#include "platform/program.h"
#include "sbase/SBase2.h"

namespace {

constexpr const char* ToolVersion = "1.0 beta";

constexpr const char* Usage =
    "usage: sbase FILE COMMAND [ARGUMENT...]\n"
    "  sbase FILE create [--force]              create an empty base; over a file that is not\n"
    "                                           empty only with --force\n"
    "  sbase FILE addcat NAME COLS ROWS         add a category\n"
    "  sbase FILE colnames CAT NAME...          set the column names\n"
    "  sbase FILE addrow [--id ID] CAT VALUE... append a row; prints the new LastID\n"
    "  sbase FILE rewrite CAT ID VALUE...       replace the values of row ID\n"
    "  sbase FILE get CAT ID                    print the row: ID, then the values\n"
    "  sbase FILE list                          print name, cols, rows, LastID per category\n"
    "  sbase FILE dump CAT [--csv]              print the header row and every data row\n"
    "                                           (--csv: as CSV, RFC 4180)\n"
    "  sbase FILE info                          print the file, its size, categories, rows\n"
    "                                           and whether the base is busy\n"
    "  sbase FILE check                         load the base; prints OK\n"
    "  sbase FILE batch                         apply the changing commands read from\n"
    "                                           standard input in one batch, saved once\n"
    "  sbase --help                             print this text\n"
    "  sbase --version                          print the version\n"
    "Output columns are tab-separated. Every argument but the options shown is taken literally.\n"
    "A batch line is a changing command and its arguments separated by tabs, e.g.\n"
    "  addrow<TAB>FIRMS<TAB>Acme<TAB><TAB>Kyiv\n"
    "A failing command is reported with its line number and the others go on (exit 1); a\n"
    "malformed line, a last line without its line end included, cancels the batch (exit 2),\n"
    "as input that cannot be read does (exit 1). The base is busy from before the first line\n"
    "is read until the batch ends.\n"
    "Exit codes: 0 done; 1 a command failed or was refused, or the output could not be written;\n"
    "2 a wrong command line.\n";

// The arguments of each command, for the message of a command line that does not fit.
struct CommandForm {
  const char* Name;
  const char* Arguments;
};

constexpr CommandForm Commands[] = {
    {"create", "[--force]"},
    {"addcat", "NAME COLS ROWS"},
    {"colnames", "CAT NAME..."},
    {"addrow", "[--id ID] CAT VALUE..."},
    {"rewrite", "CAT ID VALUE..."},
    {"get", "CAT ID"},
    {"list", ""},
    {"dump", "CAT [--csv]"},
    {"info", ""},
    {"check", ""},
    {"batch", ""},
};

constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// A wrong command line; What says what is wrong.
struct UsageError {
  std::string What;
};

// A command that the tool itself refuses; What is the one line it prints.
struct Refusal {
  std::string What;
};

using Args = std::span<const std::string>;

// An argument as messages quote it: its first 80 bytes at most, cut where a character begins,
// and "..." after the quote when something was left out. A field of any length makes one short
// line.
std::string Quoted(const std::string& text) {
  constexpr std::size_t MaxQuoted = 80;
  if (text.size() <= MaxQuoted) return std::string("\"").append(text).append("\"");
  std::size_t cut = MaxQuoted;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string("\"").append(text, 0, cut).append("\"...");
}

const CommandForm* FormOf(const std::string& command) {
  for (const CommandForm& form : Commands)
    if (command == form.Name) return &form;
  return nullptr;
}

// The command's arguments do not fit its form.
[[noreturn]] void WrongArguments(const std::string& command) {
  const CommandForm* form = FormOf(command);
  if (form == nullptr) throw UsageError{"unknown command " + Quoted(command)};
  if (*form->Arguments == '\0') throw UsageError{Quoted(command).append(" takes no arguments")};
  throw UsageError{Quoted(command).append(" takes ").append(form->Arguments)};
}

std::int32_t WholeNumberArg(const std::string& text) {
  const auto value = ParseWholeNumber(text);
  if (!value) throw UsageError{Quoted(text).append(" is not a whole number")};
  return *value;
}

void RequireCount(const std::string& command, Args args, std::size_t count) {
  if (args.size() != count) WrongArguments(command);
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

bool IsChangeCommand(const std::string& command) {
  return command == "create" || command == "addcat" || command == "colnames" ||
         command == "addrow" || command == "rewrite";
}

void CheckCreateForm(Args args) {
  if (args.size() > 1 || (args.size() == 1 && args[0] != "--force")) WrongArguments("create");
}

// A create (form checked) that would empty a file with something in it, unless forced. Checked
// before the engine is called: a batch that begins by creating reads nothing of the old file.
void RefuseUnforcedReplace(const std::string& fileName, Args args) {
  const platform::PathStatus status = platform::StatusOf(fileName, platform::Links::Follow);
  if (args.empty() && status.Exists() && status.Size > 0)
    throw Refusal{fileName + " exists; use --force to replace"};
}

// A changing command: its form is checked (UsageError) before the engine is called. True when
// the engine call succeeded; addrow's new LastID goes to NewLastID.
bool RunChangeCommand(TBaseRec& base, const std::string& command, Args args,
                      std::int32_t& NewLastID) {
  if (command == "create") {
    CheckCreateForm(args);
    return CreateBase(base);
  }
  if (command == "addcat") {
    RequireCount(command, args, 3);
    const std::int32_t cols = WholeNumberArg(args[1]);
    const std::int32_t rows = WholeNumberArg(args[2]);
    return AddCatChecked(base, args[0], cols, rows);
  }
  if (command == "colnames") {
    if (args.empty()) WrongArguments(command);
    return SetColNames(base, args[0], RowArray("", args.subspan(1)));
  }
  if (command == "addrow") {
    std::string id;
    const bool withID = !args.empty() && args[0] == "--id";
    if (withID) {
      if (args.size() < 2) WrongArguments(command);
      WholeNumberArg(args[1]);
      id = args[1];
      args = args.subspan(2);
    }
    if (args.empty()) WrongArguments(command);
    UseRowDataID = withID;
    NewLastID = AddRow(base, args[0], RowArray(id, args.subspan(1)));
    return NewLastID != -1;
  }
  if (command == "rewrite") {
    if (args.size() < 2) WrongArguments(command);
    const std::int32_t id = WholeNumberArg(args[1]);
    return RewriteRow(base, args[0], id, RowArray(args[1], args.subspan(2)));
  }
  WrongArguments(command);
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

int MalformedBatchLine(std::int64_t lineNo, const UsageError& error) {
  std::cerr << "line " << lineNo << ": " << error.What << "; the batch is cancelled\n";
  return ExitUsage;
}

// A batch line that is not there whole (its writer stopped mid-line), or input that cannot be
// read, cancels the batch: nothing of a half-sent batch is saved.
int BrokenBatchInput(TBaseRec& base, BatchInput::Got got, std::int64_t lineNo,
                     const BatchInput& input) {
  CancelBatch(base);
  if (got == BatchInput::Got::Unterminated)
    return MalformedBatchLine(lineNo, UsageError{"the last line has no line end"});
  std::cerr << "sbase: standard input: " << input.Reason() << "; the batch is cancelled\n";
  return ExitFailed;
}

// The batch after its marker was taken: the first line says how it begins.
int RunBatchLines(TBaseRec& base, const std::string& fileName, BatchInput& input) {
  std::string line;
  std::int64_t lineNo = 1;
  BatchInput::Got got = input.Next(line);
  if (got == BatchInput::Got::Unterminated || got == BatchInput::Got::Failed)
    return BrokenBatchInput(base, got, lineNo, input);
  const bool creating = got == BatchInput::Got::Line && BatchFields(line)[0] == "create";
  if (creating) {
    // Checked before the batch starts: a batch that begins by creating never loads the base, so
    // it cannot go on without its create.
    const std::vector<std::string> fields = BatchFields(line);
    try {
      CheckCreateForm(Args(fields).subspan(1));
      RefuseUnforcedReplace(fileName, Args(fields).subspan(1));
    } catch (const UsageError& error) {
      CancelBatch(base);
      return MalformedBatchLine(1, error);
    } catch (const Refusal&) {
      CancelBatch(base);
      throw;
    }
  }
  if (!StartBatch(base, creating ? BatchStart::CreateBase : BatchStart::LoadBase))
    return Failed();
  bool anyFailed = false;
  for (; got == BatchInput::Got::Line; got = input.Next(line), ++lineNo) {
    const std::vector<std::string> fields = BatchFields(line);
    std::int32_t newLastID = 0;
    try {
      if (!IsChangeCommand(fields[0])) {
        if (FormOf(fields[0]) == nullptr) WrongArguments(fields[0]);
        throw UsageError{Quoted(fields[0]).append(" does not change the base")};
      }
      if (fields[0] == "create" && lineNo > 1) {
        CheckCreateForm(Args(fields).subspan(1));
        RefuseUnforcedReplace(fileName, Args(fields).subspan(1));
      }
      if (RunChangeCommand(base, fields[0], Args(fields).subspan(1), newLastID)) continue;
      std::cerr << "line " << lineNo << ": " << LastErrorText << '\n';
    } catch (const UsageError& error) {
      CancelBatch(base);
      return MalformedBatchLine(lineNo, error);
    } catch (const Refusal& refusal) {
      std::cerr << "line " << lineNo << ": " << refusal.What << '\n';
    }
    anyFailed = true;
  }
  if (got != BatchInput::Got::End) return BrokenBatchInput(base, got, lineNo, input);
  if (!EndBatch(base)) return Failed();
  return anyFailed ? ExitFailed : EXIT_SUCCESS;
}

// The changing commands of standard input, in one batch: the base stays busy for every other
// writer from before the first line is read until the batch is saved or cancelled.
int RunBatch(TBaseRec& base, const std::string& fileName) {
  if (!BeginBatch(base, BatchStart::Undecided)) return Failed();
  BatchInput input;
  try {
    return RunBatchLines(base, fileName, input);
  } catch (...) {
    // An input/output error of the engine has ended the batch already; anything else has not.
    if (InBatch(base)) CancelBatch(base);
    throw;
  }
}

void PrintRow(ToolOutput& out, const std::vector<std::string>& cells) {
  std::string line;
  AppendTsvRow(line, cells);
  out << line;
}

int Dump(TBaseRec& base, ToolOutput& out, const std::string& cat, bool csv) {
  if (!ReadBase(base)) return Failed();
  const std::int32_t cols = GetColCount(base, cat);
  if (cols < 0) return Failed();
  const std::int32_t rows = GetRowCount(base, cat);
  std::vector<std::string> cells(static_cast<std::size_t>(cols) + 1);
  std::string line;
  for (std::int32_t r = 0; r <= rows; ++r) {
    for (std::int32_t c = 0; c <= cols; ++c) cells[c] = GetValueByPos(base, cat, c, r);
    line.clear();
    if (csv) AppendCsvRow(line, cells);
    else AppendTsvRow(line, cells);
    out << line;
  }
  return EXIT_SUCCESS;
}

// The base's file, size, categories and rows, and its busy marker as it stands (looked at, never
// taken).
int Info(TBaseRec& base, ToolOutput& out) {
  if (!ReadBase(base)) return Failed();
  const platform::PathStatus status = platform::StatusOf(base.BaseFN, platform::Links::Follow);
  if (!status.Exists()) throw IoError("sbase", base.BaseFN, status.Error);
  std::int64_t rows = 0;
  for (std::int32_t i = 1; i <= base.Categories; ++i) rows += base.CatData[i].Rows;
  PrintRow(out, {"file", base.BaseFN});
  PrintRow(out, {"size", std::to_string(status.Size)});
  PrintRow(out, {"categories", std::to_string(base.Categories)});
  PrintRow(out, {"rows", std::to_string(rows)});
  const MarkerInfo marker = BusyMarkerState(base);
  switch (marker.State) {
    case MarkerState::None:
      PrintRow(out, {"busy", "no"});
      break;
    case MarkerState::Held:
      PrintRow(out, {"busy", "yes", marker.Computer});
      break;
    case MarkerState::Stale:
      PrintRow(out, {"busy", "stale", marker.Computer});
      break;
  }
  return EXIT_SUCCESS;
}

int Run(TBaseRec& base, ToolOutput& out, const std::string& fileName, const std::string& command,
        Args args) {
  if (IsChangeCommand(command)) {
    if (command == "create") {
      CheckCreateForm(args);
      RefuseUnforcedReplace(fileName, args);
    }
    std::int32_t newLastID = 0;
    if (!RunChangeCommand(base, command, args, newLastID)) return Failed();
    if (command == "addrow") out << std::to_string(newLastID) << '\n';
    return EXIT_SUCCESS;
  }
  if (command == "batch") {
    RequireCount(command, args, 0);
    return RunBatch(base, fileName);
  }
  // The rest only read.
  if (command == "get") {
    RequireCount(command, args, 2);
    const std::int32_t id = WholeNumberArg(args[1]);
    if (!ReadBase(base)) return Failed();
    TStringArray row;
    if (!GetRow(base, args[0], id, row)) return Failed();
    PrintRow(out, row);
    return EXIT_SUCCESS;
  }
  if (command == "list") {
    RequireCount(command, args, 0);
    if (!ReadBase(base)) return Failed();
    for (std::int32_t i = 1; i <= base.Categories; ++i) {
      const CatDataRec& cat = base.CatData[i];
      PrintRow(out, {cat.CatName, std::to_string(cat.Cols), std::to_string(cat.Rows),
                     std::to_string(cat.LastID)});
    }
    return EXIT_SUCCESS;
  }
  if (command == "dump") {
    const bool csv = args.size() == 2 && args[1] == "--csv";
    if (args.size() != (csv ? 2u : 1u)) WrongArguments(command);
    return Dump(base, out, args[0], csv);
  }
  if (command == "info") {
    RequireCount(command, args, 0);
    return Info(base, out);
  }
  if (command == "check") {
    RequireCount(command, args, 0);
    // A base that loads but holds lines its next save would drop is no sound base.
    if (!ReadBase(base) || !RefuseLinesAfterCategories(base, "ReadBase")) return Failed();
    out << "OK\n";
    return EXIT_SUCCESS;
  }
  WrongArguments(command);
}

// --help and --version, as the first argument or in the command's place.
bool IsOption(const std::vector<std::string>& args, const char* option) {
  return (!args.empty() && args[0] == option) || (args.size() >= 2 && args[1] == option);
}

int RunTool(const std::vector<std::string>& args, ToolOutput& out) {
  if (IsOption(args, "--help")) {
    out << Usage;
    return EXIT_SUCCESS;
  }
  if (IsOption(args, "--version")) {
    out << "sbase " << ToolVersion << '\n';
    return EXIT_SUCCESS;
  }
  if (args.empty()) throw UsageError{"missing FILE and COMMAND"};
  if (args.size() == 1) {
    if (args[0].starts_with("-")) throw UsageError{"unknown option " + Quoted(args[0])};
    throw UsageError{"missing COMMAND after FILE"};
  }
  TBaseRec base;
  InitBase(base, args[0]);
  LastErrorText.clear();
  LastFailure = {};
  return Run(base, out, args[0], args[1], Args(args).subspan(2));
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away is an output error like any other, reported and not a silent death.
  platform::IgnoreBrokenPipe();
  // Standard output carries the answer only: the engine's own lines (its notices) go to standard
  // error, its echoes and the file utilities' status lines stay off.
  ConsoleTarget = ConsoleStream::StdErr;
  ConsoleEcho = false;
  SFPSUMessages = false;
  ToolOutput out;
  try {
    const int code = RunTool(platform::ProgramArguments(argc, argv), out);
    out.Flush();
    return code;
  } catch (const UsageError& error) {
    std::cerr << "sbase: " << error.What << ". Try 'sbase --help'.\n";
    return ExitUsage;
  } catch (const Refusal& refusal) {
    std::cerr << refusal.What << '\n';
    return ExitFailed;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return ExitFailed;
  }
}
