#pragma once
// The category base engine: a base is one text file of named categories (tables) of text
// cells, loaded whole into a TBaseRec and rewritten whole, under a busy marker, on every change.
#include <cstdint>
#include <string>
#include <vector>

#include "fileutil/unique_fd.h"

using TStringArray = std::vector<std::string>;

// One category in memory. Cells[column][row]: column 0 holds the row IDs, row 0 the header.
struct CatDataRec {
  std::string CatName;
  std::int32_t LastID = 0;
  std::int32_t Cols = 0;
  std::int32_t Rows = 0;
  std::vector<std::vector<std::string>> Cells;
};

// The handle of one base.
struct TBaseRec {
  std::string BaseFN;
  std::string LogFN;
  UniqueFd BusyFile;  // the busy marker, held (and locked) while a save runs
  bool Loaded = false;
  bool NeverLoaded = false;
  bool Opening = false;
  bool Reading = false;
  bool NoBusyMarker = false;
  std::int32_t Categories = 0;
  std::vector<CatDataRec> CatData;  // Categories + 1 elements; element 0 unused
};

// Unit-wide switches, with their start values in the engine's unit.
extern bool ConsoleEcho;    // on
extern bool LogToFile;      // on
extern bool TraceGetValue;  // off
extern bool LogReadBase;    // off
extern bool UseRowDataID;   // off

extern std::string LastErrorText;
extern std::int64_t LineNo;
extern std::string TempFN;

// Handle, errors and log.
void InitBase(TBaseRec& Base, const std::string& FileName);
// The message text of an error code; empty for a code without one. Codes 20 to 29 (the load's
// line errors) begin with "Line " and the current LineNo.
std::string ErrorMessage(std::int32_t Code);
void ErrorLog(const TBaseRec& Base, const std::string& FuncName, std::int32_t Code,
              const std::string& Detail);
void FunctionLog(const TBaseRec& Base, std::uint8_t State, const std::string& FuncName,
                 const std::string& Text);
void LogFileWrite(const TBaseRec& Base, const std::string& Line);
std::string ComputerName();
std::string ToCp866(const std::string& Text);

// Loading.
bool ReadBase(TBaseRec& Base);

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

// Writers.
bool CreateBase(TBaseRec& Base);
void AddCat(TBaseRec& Base, const std::string& CatName, std::int32_t Cols, std::int32_t Rows);
std::int32_t AddRow(TBaseRec& Base, const std::string& CatName, const TStringArray& RowData);
bool RewriteRow(TBaseRec& Base, const std::string& CatName, std::int32_t RowID,
                const TStringArray& RowData);
bool SetColNames(TBaseRec& Base, const std::string& CatName, const TStringArray& Names);
