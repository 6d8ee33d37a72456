#pragma once
// The category base engine: a base is one text file of named categories (tables) of text
// cells, loaded whole into a TBaseRec and rewritten whole, under a busy marker, on every change
// or once for a whole batch of changes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "sbase/cell_store.h"
#include "sbase/row_id_index.h"

using TStringArray = std::vector<std::string>;

// One category in memory. Cells[column][row]: column 0 holds the row IDs, row 0 the header.
// A cell reads as a std::string_view of its bytes; its bytes live in the handle's Store.
struct CatDataRec {
  std::string CatName;
  std::int32_t LastID = 0;
  std::int32_t Cols = 0;
  std::int32_t Rows = 0;
  std::vector<CellColumn> Cells;
  // Row IDs to row positions, built on the first lookup and kept up with appended rows; a
  // load clears it.
  mutable RowIdIndex IdIndex;
};

// The state of a batch on a handle (save_sequence.cpp); only the engine looks inside.
struct BatchState;
// The log of a batch, which takes its lines in large blocks (error_log.h).
class BatchLog;
struct BatchStateDeleter {
  void operator()(BatchState* State) const;
};

// What went wrong after a change was made, which the change's result (success) does not show:
// its host must say it (SaveAftermathText). Cleared by InitBase.
struct SaveAftermath {
  // A save put the new base in place (its point of no return), but the flush of its folder
  // failed (the reason): after a power cut the folder may still show the old base. A later save
  // that reaches the disk clears it.
  std::string NotFlushed;
  // That save made B_BACKUP of the base it replaced.
  bool BackupMade = false;
  // The busy marker could not be removed when it was let go (the reason): every writer finds the
  // base busy until someone removes it. A later save that takes the marker clears it.
  std::string MarkerLeft;

  bool Any() const { return !NotFlushed.empty() || !MarkerLeft.empty(); }
};

// The handle of one base.
struct TBaseRec {
  std::string BaseFN;
  std::string LogFN;
  platform::File BusyFile;  // the busy marker, held (and locked) while a save or a batch runs
  bool Loaded = false;
  bool NeverLoaded = false;
  bool Opening = false;
  bool Reading = false;
  bool NoBusyMarker = false;
  // The bytes of the cells: declared before the categories that point into it.
  CellStore Store;
  std::int32_t Categories = 0;
  std::vector<CatDataRec> CatData;  // Categories + 1 elements; element 0 unused
  // The first line after the last category that holds more than line ends (a final 0x1A
  // aside), as the last load found it; 0 when there is none. Readers load such a file; a writer
  // refuses it, since its save would drop those lines.
  std::int64_t LinesAfterLastCategory = 0;
  // Set from BeginBatch to EndBatch or CancelBatch.
  std::unique_ptr<BatchState, BatchStateDeleter> Batch;
  // Where the log's lines go: the batch's log while a batch holds the handle; null, each line
  // appended to LogFN alone.
  BatchLog* LogSink = nullptr;
  // Lines of the log that did not reach it (or its fallback) whole since InitBase: a log that
  // could be neither created nor appended to, or a write cut short (a full disk). Each one is
  // also noticed on the console; a host reads the count to tell a run whose log is not whole.
  // The lines of a batch are counted when it ends. Counted by the logging routines, which take
  // the handle read-only.
  mutable std::int64_t LogLinesLost = 0;
  SaveAftermath Aftermath;
};

// The numbered errors; the names stand for the texts of ErrorMessage.
enum ErrorCode : std::int32_t {
  ecNoBaseName = 1,            // "Specify base name!"
  ecCreateFailed = 2,          // "Base creating error!"
  ecFileNotFound = 3,          // "Base file not found!"
  ecOpenFailed = 4,            // "Base opening error!"
  ecEmptyFile = 5,             // "Empty base file!"
  ecNoCategories = 6,          // "No categories in base!"
  ecCatNotFound = 8,           // "Category not found!"
  ecCatExists = 9,             // "Category name exists!"
  ecRowNotFound = 11,          // "Row ID not found!"
  ecColNameNotFound = 12,      // "Column name not found!"
  ecColNameExists = 13,        // "Column name exists!"
  ecNoCols = 14,               // "No cols in category!"
  ecArrayLength = 17,          // "Array length error!"
  ecNoCategoriesTag = 20,      // "Line N: Categories tag not found! ..."
  ecNoCatNameTag = 21,         // "Line N: CatName tag not found! ..."
  ecNoLastIDTag = 22,          // "Line N: LastID tag not found! ..."
  ecNoColsTag = 23,            // "Line N: Cols tag not found! ..."
  ecNoRowsTag = 24,            // "Line N: Rows tag not found! ..."
  ecBadCategories = 25,        // "Line N: Invalid Categories value! ..."
  ecBadLastID = 26,            // "Line N: Invalid LastID value! ..."
  ecBadCols = 27,              // "Line N: Invalid Cols value! ..."
  ecBadRows = 28,              // "Line N: Invalid Rows value! ..."
  ecBadRowID = 29,             // "Line N: Invalid RowID value! ..."
  ecBusy = 40,                 // "BASE IS BUSY!"
  ecTempRewrite = 41,          // "TempFN rewrite error!"
  ecBaseRewrite = 42,          // "Base rewrite error!"
  ecSetBusy = 43,              // "SetBaseBusy error!"
  ecUnSetBusy = 44,            // "UnSetBaseBusy error!"
  ecBackupRewrite = 45,        // "BaseBackUp rewrite error!"
  ecInvalidChar = 46,          // "Invalid character in value!"
  ecBatchBegun = 47,           // "Batch already begun!"
  ecNoBatch = 48,              // "No batch begun!"
  ecInvalidRowID = 49,         // "Invalid RowID value!"
  ecLinesAfterCategories = 50, // "Line N: lines after the last category! ..."
  ecBaseNotFlushed = 51,       // "Base saved, not flushed to disk!"
};

// Unit-wide switches, with their start values in the engine's unit.
extern bool ConsoleEcho;    // on
extern bool LogToFile;      // on
extern bool TraceGetValue;  // off
extern bool LogReadBase;    // off
extern bool UseRowDataID;   // off

// Where the engine's console lines go (its echoes and the log's notices): standard output at
// start. A host whose standard output carries data of its own points them at standard error.
enum class ConsoleStream { StdOut, StdErr };
extern ConsoleStream ConsoleTarget;  // StdOut

extern std::string LastErrorText;
// The last failure reported, in its parts: LastErrorText is its line with the stamp and the
// computer's name in front. Set together with LastErrorText; empty (Code 0) before any failure.
struct FailureRecord {
  std::string Operation;
  std::int32_t Code = 0;
  std::string Message;  // ErrorMessage(Code) as it was then ("Line N" included)
  std::string Detail;
  std::string Reason;
};
extern FailureRecord LastFailure;
// "Operation: Message (Detail): Reason", the detail and reason only when they are not empty:
// LastErrorText without its stamp and computer name. Empty for an empty record.
std::string FailureLine(const FailureRecord& Failure);
extern std::int64_t LineNo;
extern std::string TempFN;

// Handle, errors and log.
// BaseFN is FileName, or, when FileName is a symbolic link, the file the link leads to: a base
// is always changed where it lies, and its marker, backup and log are beside it.
void InitBase(TBaseRec& Base, const std::string& FileName);
// The message text of an error code; empty for a code without one. Codes 20 to 29 (the load's
// line errors) begin with "Line " and the current LineNo.
std::string ErrorMessage(std::int32_t Code);
void ErrorLog(const TBaseRec& Base, const std::string& FuncName, std::int32_t Code,
              const std::string& Detail);
void FunctionLog(const TBaseRec& Base, std::uint8_t State, const std::string& FuncName,
                 const std::string& Text);
void LogFileWrite(const TBaseRec& Base, const std::string& Line);
// COMPUTERNAME when it is set, else the host's name; folded like a cell (each CR LF, CR or LF
// one blank, 0x1A dropped), since it is written into log lines and the busy marker.
std::string ComputerName();
std::string ToCp866(const std::string& Text);

// Loading.
bool ReadBase(TBaseRec& Base);
// After a successful load: false, with code 50 reported under FuncName (the line named, detail
// the base), when the file holds lines after its last category that a save would drop.
bool RefuseLinesAfterCategories(const TBaseRec& Base, const std::string& FuncName);

// Queries on the loaded handle.
bool CatExists(const TBaseRec& Base, const std::string& CatName);
std::int32_t GetCatIndex(const TBaseRec& Base, const std::string& CatName);
bool RowExists(const TBaseRec& Base, const std::string& CatName, std::int32_t RowID);
std::int32_t GetRowIndex(const TBaseRec& Base, const std::string& CatName, std::int32_t RowID);
std::int32_t GetColCount(const TBaseRec& Base, const std::string& CatName);
std::int32_t GetRowCount(const TBaseRec& Base, const std::string& CatName);
std::string GetValueByPos(const TBaseRec& Base, const std::string& CatName, std::int32_t ColNum,
                          std::int32_t RowPos);
std::string GetValue(const TBaseRec& Base, const std::string& CatName, std::int32_t ColNum,
                     std::int32_t RowID);
bool GetRow(const TBaseRec& Base, const std::string& CatName, std::int32_t RowID,
            TStringArray& RowData);

// Safe rewrite protocol.
std::string AppDataDir();
bool SetBaseBusy(TBaseRec& Base, const std::string& FuncName);
bool UnSetBaseBusy(TBaseRec& Base, const std::string& FuncName);

// The busy marker as it stands, found without taking it, locking it or deleting it: none, held by
// a live owner, or stale (its owner gone, so the next save deletes it). Computer is the name the
// marker holds (empty for none). A marker that cannot be read raises IoError.
enum class MarkerState { None, Held, Stale };
struct MarkerInfo {
  MarkerState State = MarkerState::None;
  std::string Computer;
};
MarkerInfo BusyMarkerState(const TBaseRec& Base);

// What the handle's Aftermath means, one sentence each (without a final full stop), naming the
// files: the new base in place, where the old one is, that it may not be on disk and that the
// change is saved and logged; the marker left and when it may be removed. Empty when nothing went
// wrong. The host adds what to do next (never to make the change again).
std::vector<std::string> SaveAftermathText(const TBaseRec& Base);

// Writers. Outside a batch each one is a whole save of the base under its busy marker; inside
// a batch each one changes the handle only.
bool CreateBase(TBaseRec& Base);
void AddCat(TBaseRec& Base, const std::string& CatName, std::int32_t Cols, std::int32_t Rows);
std::int32_t AddRow(TBaseRec& Base, const std::string& CatName, const TStringArray& RowData);
// Where a new row's ID comes from: the category's counter (RowData[0] ignored), or RowData[0]
// (a whole number, kept as it is written).
enum class RowIdFrom { Counter, RowData };
// AddRow with the ID's source given for this call alone; the one above takes it from
// UseRowDataID.
std::int32_t AddRow(TBaseRec& Base, const std::string& CatName, const TStringArray& RowData,
                    RowIdFrom IdFrom);
bool RewriteRow(TBaseRec& Base, const std::string& CatName, std::int32_t RowID,
                const TStringArray& RowData);
bool SetColNames(TBaseRec& Base, const std::string& CatName, const TStringArray& Names);

// Batches: many changes under one busy marker, one save at the end.
enum class BatchStart {
  LoadBase,    // the base is loaded from its file, which must be a base
  CreateBase,  // nothing is read: CreateBase in the batch makes the handle the new, empty base
  Undecided,   // only the marker is taken; StartBatch then begins the batch one of the two ways
};
// Takes the busy marker (as a save does), logs BEGIN and, for LoadBase, loads the base. On
// success the handle keeps the marker until EndBatch or CancelBatch. A marker the handle
// already holds (SetBaseBusy) is taken over, so that a caller can look at the base under the
// marker before it begins.
bool BeginBatch(TBaseRec& Base, BatchStart Start = BatchStart::LoadBase);
// The rest of BeginBatch for a batch begun Undecided, with the marker already held: logs BEGIN
// and, for LoadBase, loads the base. A failure ends the batch and releases the marker. Changes
// before it are refused ("No batch begun!"); ending or cancelling such a batch only releases
// the marker.
bool StartBatch(TBaseRec& Base, BatchStart Start);
// Saves the handle as it stands through the save sequence (temporary file, backup of the base
// as it stood at BeginBatch, atomic and durable replace), logs OK with the number of changes
// and releases the marker. A batch without a successful change writes nothing. Ends the batch
// also when it fails; the handle keeps the batch's changes.
bool EndBatch(TBaseRec& Base);
// Drops the batch: the file stays as it was, the log says the changes were not saved, the
// marker is released and the handle reloaded.
void CancelBatch(TBaseRec& Base);
bool InBatch(const TBaseRec& Base);

// The rows of each category of a base file, counted by reading it through once without keeping
// it. False when the file would not load (Problem says where it stops); Counts then holds the
// categories read so far.
struct CatRowCount {
  std::string CatName;
  std::int64_t Rows = 0;
};
bool CountBaseRows(const std::string& FileName, std::vector<CatRowCount>& Counts,
                   std::string& Problem);

// AddCat, with its outcome: true when the category was added.
bool AddCatChecked(TBaseRec& Base, const std::string& CatName, std::int32_t Cols,
                   std::int32_t Rows);
