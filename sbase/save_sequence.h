#pragma once
// The one save sequence of the four writers (AddCat, AddRow, RewriteRow, SetColNames): take the
// busy marker, reload, test, write the changed base to the temporary file, back the base up,
// replace it atomically, log, release, reload.
#include <cstdint>
#include <string>
#include <string_view>

#include "sbase/SBase2.h"
#include "sbase/base_writer.h"

// What one writer adds to the sequence.
class SaveChange {
 public:
  virtual ~SaveChange() = default;
  // The operation's own tests on its arguments and the freshly loaded base; each failing test
  // reports itself and returns false.
  virtual bool Check(TBaseRec& Base) = 0;
  // The whole base, with the operation's change made while writing.
  virtual void Write(BaseWriter& Out, TBaseRec& Base) = 0;
  // The text of the OK line, asked for after the base has been replaced.
  virtual std::string OkText() const = 0;
};

struct SaveOptions {
  std::string FuncName;
  std::string BeginText;
  // Attempts per copy (backup and replace); with more than one, a 500 ms pause follows every
  // failed attempt, the last included.
  int CopyAttempts = 1;
  // The temporary file's open error adds " IORes=" + errno to its detail.
  bool TempErrorWithIoRes = false;
};

// True when the base was saved; every failure is reported under the operation's name and leaves
// the handle without its marker. An input/output error releases the marker and propagates.
bool RunSaveSequence(TBaseRec& Base, const SaveOptions& Options, SaveChange& Change);

// The folder of the temporary files: AppDataDir + "Ubrel/SBASE/".
std::string TempFolder();
// The file-name part of a path: everything after its last "/".
std::string FileNamePart(const std::string& Path);

// Refuses (code 46, detail the category name) a name or value that the format cannot hold: CR,
// LF or 0x1A. Elements First..Last of Values are tested.
bool HasInvalidChar(std::string_view Text);
bool RefuseInvalidValues(const TBaseRec& Base, const std::string& FuncName,
                         const std::string& CatName, const TStringArray& Values,
                         std::size_t First, std::size_t Last);
// The detail of the array length error: CatName + ">Length(RowData)=" + length + ... .
std::string ArrayLengthDetail(const std::string& CatName, std::size_t Length, std::int32_t Cols);
