#pragma once
// The one save sequence of the writers (AddCat, AddRow, RewriteRow, SetColNames) and of a
// batch's end (BeginBatch, StartBatch, EndBatch and CancelBatch are declared in SBase2.h). The
// steps, the files and the locks are described in save_sequence.cpp.
#include <string>

#include "sbase/SBase2.h"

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
  // The temporary file's open error adds " IORes=" + the system's error code to its detail.
  bool TempErrorWithIoRes = false;
};

// One change. Inside a batch it is made in the handle alone; outside, it is a whole save of the
// base under its busy marker. True when the change was made (and saved); every failure is
// reported under the operation's name. An input/output error releases the marker and
// propagates.
bool RunChange(TBaseRec& Base, const SaveOptions& Options, SaveChange& Change);

// Where the handle's batch stands. BeginBatch(Undecided) leaves it Awaiting: the marker held,
// no change allowed until StartBatch; the other ways of BeginBatch, and StartBatch, leave it
// Started. EndBatch and CancelBatch bring it back to None from either.
//
//   None ──BeginBatch(Undecided)──> Awaiting ──StartBatch──> Started ──End/Cancel──> None
//     └──────────────BeginBatch(LoadBase, CreateBase)─────────┘
enum class BatchStage { None, Awaiting, Started };
BatchStage BatchStageOf(const TBaseRec& Base);

// True inside a batch that was begun Undecided and not yet started: no change may be made.
bool BatchAwaitsStart(const TBaseRec& Base);
// One more successful change in the handle's batch.
void CountBatchChange(TBaseRec& Base);
