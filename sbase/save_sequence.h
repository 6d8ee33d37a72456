#pragma once
// The one save sequence of the writers (AddCat, AddRow, RewriteRow, SetColNames) and of a
// batch's end. The steps, the files and the locks are described in save_sequence.cpp.
#include <cstdint>
#include <string>
#include <string_view>

#include "sbase/SBase2.h"
#include "sbase/busy_marker.h"

// What one writer adds to the sequence. A writer owns copies of its arguments: the reload of
// the handle may overwrite a name or a row that the caller took from the handle itself.
struct SaveOptions;

class SaveChange {
 public:
  virtual ~SaveChange() = default;
  // The operation's own tests on its arguments and the handle; each failing test reports
  // itself and returns false.
  virtual bool Check(TBaseRec& Base) = 0;
  // Makes the change in the handle, echoing the cells the operation logs.
  virtual void Apply(TBaseRec& Base) = 0;
  // The text of the OK line.
  virtual std::string OkText() const = 0;
  // The texts of the BEGIN and OK lines appended to a line: a writer called for every row of a
  // batch composes them in place.
  virtual void AppendBeginText(std::string& Out, const SaveOptions& Options) const;
  virtual void AppendOkText(std::string& Out) const { Out += OkText(); }
};

struct SaveOptions {
  std::string FuncName;
  // The text of the BEGIN line, unless the change composes it (AppendBeginText).
  std::string BeginText;
  // Attempts per copy (backup and replace); with more than one, a 500 ms pause follows every
  // failed attempt, the last included.
  int CopyAttempts = 1;
  // The temporary file's open error adds " IORes=" + errno to its detail.
  bool TempErrorWithIoRes = false;
};

// One change. Inside a batch it is made in the handle alone; outside, it is a whole save of the
// base under its busy marker. True when the change was made (and saved); every failure is
// reported under the operation's name. An input/output error releases the marker and
// propagates.
bool RunChange(TBaseRec& Base, const SaveOptions& Options, SaveChange& Change);

// The busy marker held for the length of Run, which gives the outcome; an input/output error
// releases it on its way out. False when the marker cannot be had.
template <class Body>
bool UnderMarker(TBaseRec& Base, const std::string& FuncName, Body&& Run) {
  if (!SetBaseBusy(Base, FuncName)) return false;
  bool done;
  try {
    done = Run();
  } catch (...) {
    ReleaseBusyMarkerQuietly(Base);
    throw;
  }
  UnSetBaseBusy(Base, FuncName);
  return done;
}

// The end of a batch: the handle as it stands saved through the sequence, under the marker the
// batch holds. Backup only when the base file exists. Reports its failures under FuncName.
bool SaveBatch(TBaseRec& Base, const std::string& FuncName);

// Why an open of Path failed with Err: a symbolic link that an open without following links
// met is named as such, anything else by the system's message.
std::string OpenFailureReason(const std::string& Path, int Err);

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
// The handle's category of that name; the caller has checked that it exists.
CatDataRec& CategoryNamed(TBaseRec& Base, const std::string& CatName);
