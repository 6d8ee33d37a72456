// sbase: inspects and edits a category base from the command line, one engine call per run.
#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/batch_input.h"
#include "app/category_hint.h"
#include "app/category_output.h"
#include "app/cell_text.h"
#include "app/column_kinds.h"
#include "app/export_base.h"
#include "app/row_format.h"
#include "app/tool_failure.h"
#include "app/tool_output.h"
#include "fileutil/exit_codes.h"
#include "fileutil/file_utils.h"
#include "fileutil/io_error.h"
#include "fileutil/utf8.h"
#include "fileutil/whole_number.h"
#include "platform/build_info.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/program.h"
#include "sbase/SBase2.h"
#include "sbase/load_state.h"

namespace {

constexpr const char* Usage =
    "usage: sbase FILE COMMAND [ARGUMENT...]\n"
    "  sbase FILE create [--force]              create an empty base; over a file that is not\n"
    "                                           empty only with --force\n"
    "  sbase FILE addcat NAME COLS ROWS         add a category\n"
    "  sbase FILE colnames CAT NAME...          set the column names\n"
    "  sbase FILE addrow [--id ID] CAT VALUE... append a row; prints the new LastID\n"
    "  sbase FILE rewrite CAT ID VALUE...       replace the values of row ID\n"
    "  sbase FILE get CAT ID [--raw]            print the row: ID, then the values\n"
    "  sbase FILE list                          print name, cols, rows, LastID per category\n"
    "  sbase FILE dump CAT [--csv|--excel|--json] [--raw]\n"
    "                                           print the header row and every data row\n"
    "                                           (--csv: as CSV, RFC 4180; --excel: CSV for\n"
    "                                           Excel; --json: one array of an object per row)\n"
    "  sbase FILE export DIR [--force] [--excel] [--raw]\n"
    "                                           write every category as DIR/NAME.csv; DIR is\n"
    "                                           made when missing, one that is not empty\n"
    "                                           only with --force\n"
    "  sbase FILE info                          print the file, its size, categories, rows\n"
    "                                           and whether the base is busy\n"
    "  sbase FILE check                         load the base; prints OK\n"
    "  sbase FILE batch                         apply the changing commands read from\n"
    "                                           standard input in one batch, saved once\n"
    "  sbase -h, --help                         print this text\n"
    "  sbase -V, --version                      print the version\n"
    "Output columns are tab-separated, one field per column: in a name or a cell a backslash is\n"
    "printed as \\\\, a tab as \\t and any other control byte as \\xHH (not with --raw).\n"
    "On a terminal, get and list print a header line first; into a pipe or a file they print\n"
    "the data alone. Every argument but the options shown is taken literally.\n"
    "Cells are printed as UTF-8: a cell that is not valid UTF-8 is taken as Windows-1251 (the\n"
    "source's code page) and converted, an undefined byte becoming \"?\"; --raw prints the\n"
    "bytes as stored (in JSON a byte that is not UTF-8 as \\u00XX). CSV and JSON have no\n"
    "byte-order mark. --excel writes what a double-click opens in Excel: UTF-8 with the\n"
    "byte-order mark, \";\" between fields, CR LF; not with --raw. JSON keys are \"ID\" and\n"
    "the column names; an empty name is the column's number, and a name met before gets\n"
    "\"_2\", \"_3\", ...\n"
    "Export file names: characters that Windows or Linux refuse in a name become \"_\", a\n"
    "device name (CON, NUL, COM1, ...) gets \"_\" after it, and a name that differs from an\n"
    "earlier one only in letter case (as the file system sees it) gets \"_2\", \"_3\", ...\n"
    "A batch line is a changing command and its arguments separated by tabs, e.g.\n"
    "  addrow<TAB>FIRMS<TAB>Acme<TAB><TAB>Kyiv\n"
    "A failing command is reported with its line number and the others go on (exit 1); a\n"
    "malformed line, a last line without its line end included, cancels the batch (exit 2),\n"
    "as input that cannot be read does (exit 1). The base is busy from before the first line\n"
    "is read until the batch ends.\n"
    "Errors are said in a sentence; the engine's own line is in the base's log (FILE_base.log).\n"
    "Started without arguments in a window of its own (a double-click), it shows this text and\n"
    "waits for a key.\n"
    "Exit codes: 0 done; 1 a command failed or was refused, or the output could not be written;\n"
    "2 a malformed batch line, or a change saved with trouble after the base was replaced (its\n"
    "folder not flushed to disk, the busy marker left), which is said; 64 a wrong command line. dump, get, list and info whose reader\n"
    "closes the pipe end quietly, by SIGPIPE, as cat does.\n";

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
    {"get", "CAT ID [--raw]"},
    {"list", ""},
    {"dump", "CAT [--csv|--excel|--json] [--raw]"},
    {"export", "DIR [--force] [--excel] [--raw]"},
    {"info", ""},
    {"check", ""},
    {"batch", ""},
};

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
  return std::string("\"").append(Utf8Prefix(text, MaxQuoted)).append("\"...");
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

// The options after a command's fixed arguments: each of those allowed at most once, nothing
// else.
std::set<std::string> OptionsOf(const std::string& command, Args rest,
                                std::initializer_list<std::string_view> allowed) {
  std::set<std::string> given;
  for (const std::string& arg : rest)
    if (std::find(allowed.begin(), allowed.end(), arg) == allowed.end() ||
        !given.insert(arg).second)
      WrongArguments(command);
  return given;
}

// Element 0 for the ID column, then the values as given.
TStringArray RowArray(std::string element0, Args values) {
  TStringArray row{std::move(element0)};
  row.insert(row.end(), values.begin(), values.end());
  return row;
}

// What went wrong after a change was saved (or a marker left after any change): said on
// standard error, never as a failure of the change, which must not be made again. Code, or
// ExitSavedWithTrouble for a change that succeeded.
int WithAftermath(const TBaseRec& base, int code) {
  const std::vector<std::string> lines = SaveAftermathText(base);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::cerr << "sbase: " << lines[i] << '.';
    if (i == 0 && !base.Aftermath.NotFlushed.empty())
      std::cerr << " Do not make the change again; copy the base to another disk to keep it safe.";
    std::cerr << '\n';
  }
  return lines.empty() || code != EXIT_SUCCESS ? code : ExitSavedWithTrouble;
}

// The category that a command (its form checked) names, addcat's new one included: the first
// argument, after addrow's "--id ID"; empty for a command that names none.
std::string CategoryArgument(const std::string& command, Args args) {
  if (command == "create" || command == "list" || command == "info" ||
      command == "check" || command == "batch" || command == "export" || args.empty())
    return "";
  return command == "addrow" && args[0] == "--id" ? (args.size() > 2 ? args[2] : "") : args[0];
}

// After the engine's "Category not found!": the categories of the base that match the name
// ignoring letter case, or else those it holds. Nothing after any other failure.
std::optional<std::string> MissingCategoryHint(TBaseRec& base, const std::string& fileName,
                                               const std::string& cat) {
  if (LastFailure.Code != ecCatNotFound) return std::nullopt;
  if (!HoldsALoad(LoadStateOf(base)) && !ReadBase(base)) return std::nullopt;
  std::vector<std::string> names;
  for (std::int32_t i = 1; i <= base.Categories; ++i) names.push_back(base.CatData[i].CatName);
  return CategoryHint(names, cat, fileName);
}

// The tool's sentence for the engine's last failure in command (its form checked); the engine's
// own line is in the base's log.
std::string FailureSentence(TBaseRec& base, const std::string& fileName, const std::string& command,
                            Args args) {
  const FailureRecord failure = LastFailure;
  FailureContext context;
  context.Base = fileName;
  context.Category = CategoryArgument(command, args);
  if ((command == "get" || command == "rewrite") && args.size() >= 2)
    context.RowId = ParseWholeNumber(args[1]);
  if (failure.Code == ecArrayLength && !context.Category.empty()) {
    const std::size_t fixed = command == "addrow" ? (args[0] == "--id" ? 3 : 1)
                              : command == "rewrite" ? 2
                                                     : 1;
    if (args.size() >= fixed) context.Given = static_cast<std::int64_t>(args.size() - fixed);
    if (HoldsALoad(LoadStateOf(base)) || ReadBase(base))
      if (const std::int32_t cols = GetColCount(base, context.Category); cols >= 0) context.Columns = cols;
  }
  if (const auto hint = MissingCategoryHint(base, fileName, context.Category)) context.CategoryHint = *hint;
  context.HeldElsewhere = platform::HeldOpenElsewhere(base.BaseFN) != 0;
  // What the looks above may have failed on is not what the person asked about.
  LastFailure = failure;
  return ToolSentence(failure, context);
}

int Failed(TBaseRec& base, const std::string& fileName, const std::string& command, Args args) {
  std::cerr << "sbase: " << FailureSentence(base, fileName, command, args) << '\n';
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
    NewLastID = AddRow(base, args[0], RowArray(id, args.subspan(1)),
                       withID ? RowIdFrom::RowData : RowIdFrom::Counter);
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
  return ExitMalformedBatch;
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
    return Failed(base, fileName, "batch", {});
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
      std::cerr << "line " << lineNo << ": "
                << FailureSentence(base, fileName, fields[0], Args(fields).subspan(1)) << '\n';
    } catch (const UsageError& error) {
      CancelBatch(base);
      return MalformedBatchLine(lineNo, error);
    } catch (const Refusal& refusal) {
      std::cerr << "line " << lineNo << ": " << refusal.What << '\n';
    }
    anyFailed = true;
  }
  if (got != BatchInput::Got::End) return BrokenBatchInput(base, got, lineNo, input);
  if (!EndBatch(base)) return WithAftermath(base, Failed(base, fileName, "batch", {}));
  return WithAftermath(base, anyFailed ? ExitFailed : EXIT_SUCCESS);
}

// The changing commands of standard input, in one batch: the base stays busy for every other
// writer from before the first line is read until the batch is saved or cancelled.
int RunBatch(TBaseRec& base, const std::string& fileName) {
  if (!BeginBatch(base, BatchStart::Undecided)) return Failed(base, fileName, "batch", {});
  BatchInput input;
  try {
    return RunBatchLines(base, fileName, input);
  } catch (...) {
    // An input/output error of the engine has ended the batch already; anything else has not.
    if (InBatch(base)) CancelBatch(base);
    throw;
  }
}

// One tab-separated line, each field escaped (or, for --raw, as stored).
void PrintRow(ToolOutput& out, const std::vector<std::string>& cells,
              CellText text = CellText::Utf8) {
  std::string line;
  if (text == CellText::Raw) AppendRawTsvRow(line, cells);
  else AppendTsvRow(line, cells);
  out << line;
}

CellText CellTextFor(const std::set<std::string>& options) {
  return options.contains("--raw") ? CellText::Raw : CellText::Utf8;
}

// Excel reads the file as UTF-8 (its byte-order mark says so): the stored bytes cannot go there.
void RefuseExcelRaw(const std::set<std::string>& options) {
  if (options.contains("--excel") && options.contains("--raw"))
    throw UsageError{"--excel writes UTF-8 for Excel and takes no --raw (use --csv --raw)"};
}

int Dump(TBaseRec& base, ToolOutput& out, const std::string& fileName, Args args) {
  if (args.empty()) WrongArguments("dump");
  const std::set<std::string> options =
      OptionsOf("dump", args.subspan(1), {"--csv", "--excel", "--json", "--raw"});
  if (options.contains("--csv") + options.contains("--excel") + options.contains("--json") > 1)
    WrongArguments("dump");
  RefuseExcelRaw(options);
  const RowForm form = options.contains("--csv")     ? RowForm::Csv
                       : options.contains("--excel") ? RowForm::Excel
                       : options.contains("--json")  ? RowForm::Json
                                                     : RowForm::Tsv;
  const std::string& cat = args[0];
  if (!ReadBase(base)) return Failed(base, fileName, "dump", args);
  if (GetColCount(base, cat) < 0) return Failed(base, fileName, "dump", args);
  WriteCategory(base, base.CatData[GetCatIndex(base, cat)], form, CellTextFor(options), out);
  return EXIT_SUCCESS;
}

int Get(TBaseRec& base, ToolOutput& out, const std::string& fileName, Args args) {
  if (args.size() < 2) WrongArguments("get");
  const std::set<std::string> options = OptionsOf("get", args.subspan(2), {"--raw"});
  const std::int32_t id = WholeNumberArg(args[1]);
  if (!ReadBase(base)) return Failed(base, fileName, "get", args);
  TStringArray row;
  if (!GetRow(base, args[0], id, row)) return Failed(base, fileName, "get", args);
  ToCellText(row, CellTextFor(options), ColumnKinds(base, base.CatData[GetCatIndex(base, args[0])]));
  // A person reading at a terminal is told what the values are; scripts read the row alone.
  if (platform::IsTerminal(platform::StandardStream::Output))
    PrintRow(out, HeaderCells(base.CatData[GetCatIndex(base, args[0])], CellTextFor(options)),
             CellTextFor(options));
  PrintRow(out, row, CellTextFor(options));
  return EXIT_SUCCESS;
}

int Export(TBaseRec& base, ToolOutput& out, const std::string& fileName, Args args) {
  if (args.empty()) WrongArguments("export");
  const std::set<std::string> options =
      OptionsOf("export", args.subspan(1), {"--force", "--excel", "--raw"});
  RefuseExcelRaw(options);
  if (!ReadBase(base)) return Failed(base, fileName, "export", args);
  ExportBase(base, args[0],
             {options.contains("--force"), options.contains("--excel") ? RowForm::Excel : RowForm::Csv,
              CellTextFor(options)},
             out);
  return EXIT_SUCCESS;
}

// The base's file, size, categories and rows, and its busy marker as it stands (looked at, never
// taken).
int Info(TBaseRec& base, ToolOutput& out, const std::string& fileName) {
  if (!ReadBase(base)) return Failed(base, fileName, "info", {});
  const platform::PathStatus status = platform::StatusOf(base.BaseFN, platform::Links::Follow);
  if (!status.Exists()) throw IoError("sbase", base.BaseFN, status.Error);
  std::int64_t rows = 0;
  for (std::int32_t i = 1; i <= base.Categories; ++i) rows += base.CatData[i].Rows;
  PrintRow(out, {"file", EscapedPath(base.BaseFN)}, CellText::Raw);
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
    if (!RunChangeCommand(base, command, args, newLastID))
      return WithAftermath(base, Failed(base, fileName, command, args));
    if (command == "addrow") out << std::to_string(newLastID) << '\n';
    return WithAftermath(base, EXIT_SUCCESS);
  }
  if (command == "batch") {
    RequireCount(command, args, 0);
    return RunBatch(base, fileName);
  }
  // The rest only read.
  if (command == "get") return Get(base, out, fileName, args);
  if (command == "list") {
    RequireCount(command, args, 0);
    if (!ReadBase(base)) return Failed(base, fileName, command, args);
    if (platform::IsTerminal(platform::StandardStream::Output))
      PrintRow(out, {"CATEGORY", "COLS", "ROWS", "LASTID"});
    for (std::int32_t i = 1; i <= base.Categories; ++i) {
      const CatDataRec& cat = base.CatData[i];
      PrintRow(out, {cat.CatName, std::to_string(cat.Cols), std::to_string(cat.Rows),
                     std::to_string(cat.LastID)});
    }
    return EXIT_SUCCESS;
  }
  if (command == "dump") return Dump(base, out, fileName, args);
  if (command == "export") return Export(base, out, fileName, args);
  if (command == "info") {
    RequireCount(command, args, 0);
    return Info(base, out, fileName);
  }
  if (command == "check") {
    RequireCount(command, args, 0);
    // A base that loads but holds lines its next save would drop is no sound base.
    if (!ReadBase(base) || !RefuseLinesAfterCategories(base, "ReadBase"))
      return Failed(base, fileName, command, args);
    out << "OK\n";
    return EXIT_SUCCESS;
  }
  WrongArguments(command);
}

// -h/--help and -V/--version, as the first argument or in the command's place.
bool IsOption(const std::vector<std::string>& args, std::string_view shortForm,
              std::string_view longForm) {
  const auto is = [&](const std::string& arg) { return arg == shortForm || arg == longForm; };
  return (!args.empty() && is(args[0])) || (args.size() >= 2 && is(args[1]));
}

// The commands that only print what they read: like cat, they end quietly when the reader of
// standard output goes away.
bool OnlyPrints(const std::vector<std::string>& args) {
  if (args.size() < 2 || IsOption(args, "-h", "--help") || IsOption(args, "-V", "--version"))
    return false;
  const std::string& command = args[1];
  return command == "dump" || command == "get" || command == "list" || command == "info";
}

int RunTool(const std::vector<std::string>& args, ToolOutput& out) {
  if (IsOption(args, "-h", "--help")) {
    out << Usage;
    return EXIT_SUCCESS;
  }
  if (IsOption(args, "-V", "--version")) {
    out << platform::VersionLine("sbase");
    return EXIT_SUCCESS;
  }
  if (args.empty()) {
    // Started by a double-click: the window would close before the line could be read.
    if (platform::OwnsConsoleWindow() && platform::IsTerminal(platform::StandardStream::Input)) {
      out << Usage;
      out.Flush();
      std::cerr << CloseWindowPrompt << '\n';
      platform::DiscardTypedKeys();
      ReadKeyCode();
      return ExitUsage;
    }
    throw UsageError{"missing FILE and COMMAND"};
  }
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
  // A reader that goes away is an output error like any other: reported, except by the commands
  // that only print (below).
  platform::IgnoreBrokenPipe();
  platform::RouteTextStreams();
  // Standard output carries the answer only: the engine's own lines (its notices) go to standard
  // error, its echoes and the file utilities' status lines stay off.
  ConsoleTarget = ConsoleStream::StdErr;
  ConsoleEcho = false;
  SFPSUMessages = false;
  ToolOutput out;
  const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  try {
    const int code = RunTool(args, out);
    out.Flush();
    return code;
  } catch (const UsageError& error) {
    std::cerr << "sbase: " << error.What << ". Try --help.\n";
    return ExitUsage;
  } catch (const Refusal& refusal) {
    std::cerr << refusal.What << '\n';
    return ExitFailed;
  } catch (const IoError& error) {
    if (platform::IsBrokenPipe(error.Code()) && error.Path() == StandardOutputName && OnlyPrints(args))
      platform::EndByBrokenPipe();
    if (platform::KindOfError(error.Code()) == platform::ErrorKind::HeldByOther)
      std::cerr << "sbase: " << HeldElsewhereSentence(error.Path()) << '\n';
    else
      std::cerr << error.what() << '\n';
    return ExitFailed;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return ExitFailed;
  }
}
