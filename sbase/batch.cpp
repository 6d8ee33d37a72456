// Batches: one busy marker, one load, many changes in the handle, one save at the end.
#include "sbase/batch.h"

#include "sbase/busy_marker.h"
#include "sbase/save_sequence.h"

namespace {

std::string BatchText(const TBaseRec& Base) { return "BASE=[" + Base.BaseFN + "]"; }

std::string ChangesText(const TBaseRec& Base) {
  return BatchText(Base) + " CHANGES=[" + std::to_string(Base.Batch->Changes) + "]";
}

// Ends the batch: its log lines written out, the marker released.
void FinishBatch(TBaseRec& Base, const std::string& FuncName) {
  Base.Batch->Log.Close();
  Base.Batch.reset();
  UnSetBaseBusy(Base, FuncName);
}

// The same on the way out of an input/output error: nothing reported, nothing raised.
void AbandonBatch(TBaseRec& Base) noexcept {
  try {
    Base.Batch->Log.Close();
  } catch (...) {
  }
  Base.Batch.reset();
  ReleaseBusyMarkerQuietly(Base);
}

}  // namespace

void BatchStateDeleter::operator()(BatchState* State) const {
  std::default_delete<BatchState>()(State);
}

BatchLog* BatchLogOf(const TBaseRec& Base) { return Base.Batch ? &Base.Batch->Log : nullptr; }

void CountBatchChange(TBaseRec& Base) { ++Base.Batch->Changes; }

bool InBatch(const TBaseRec& Base) { return Base.Batch != nullptr; }

bool BatchAwaitsStart(const TBaseRec& Base) { return Base.Batch && !Base.Batch->Started; }

bool BeginBatch(TBaseRec& Base, BatchStart Start) {
  constexpr const char* OpName = "BeginBatch";
  if (InBatch(Base)) {
    ErrorLog(Base, OpName, ecBatchBegun, Base.BaseFN);
    return false;
  }
  if (Base.BaseFN.empty()) {
    ErrorLog(Base, OpName, ecNoBaseName, "");
    return false;
  }
  // A marker the handle already holds (taken with SetBaseBusy to look at the base first) is
  // the batch's own from here on.
  if (!Base.BusyFile.Valid() && !SetBaseBusy(Base, OpName)) return false;
  Base.Batch.reset(std::make_unique<BatchState>(Base.LogFN).release());
  if (Start == BatchStart::Undecided) return true;
  return StartBatch(Base, Start);
}

bool StartBatch(TBaseRec& Base, BatchStart Start) {
  constexpr const char* OpName = "BeginBatch";
  if (!BatchAwaitsStart(Base) || Start == BatchStart::Undecided) {
    ErrorLog(Base, OpName, InBatch(Base) ? ecBatchBegun : ecNoBatch, Base.BaseFN);
    return false;
  }
  // Set aside while the base is loaded: BEGIN goes straight to the log, and the load is no
  // change inside the batch.
  std::unique_ptr<BatchState, BatchStateDeleter> state = std::move(Base.Batch);
  try {
    FunctionLog(Base, 1, OpName,
                BatchText(Base) + (Start == BatchStart::CreateBase ? " CREATE" : ""));
    if (Start == BatchStart::LoadBase && !ReadBase(Base)) {
      ErrorLog(Base, OpName, ecOpenFailed, Base.BaseFN);
      UnSetBaseBusy(Base, OpName);
      return false;
    }
    if (Start == BatchStart::LoadBase && !RefuseLinesAfterCategories(Base, OpName)) {
      UnSetBaseBusy(Base, OpName);
      return false;
    }
  } catch (...) {
    ReleaseBusyMarkerQuietly(Base);
    throw;
  }
  Base.Batch = std::move(state);
  Base.Batch->Started = true;
  return true;
}

bool EndBatch(TBaseRec& Base) {
  constexpr const char* OpName = "EndBatch";
  if (!InBatch(Base)) {
    ErrorLog(Base, OpName, ecNoBatch, Base.BaseFN);
    return false;
  }
  if (!Base.Batch->Started) {
    FinishBatch(Base, OpName);
    return true;
  }
  bool saved = true;
  try {
    // A batch without a change has nothing to save.
    if (Base.Batch->Changes > 0) saved = SaveBatch(Base, OpName);
    if (saved) FunctionLog(Base, 2, OpName, ChangesText(Base));
  } catch (...) {
    AbandonBatch(Base);
    throw;
  }
  FinishBatch(Base, OpName);
  return saved;
}

void CancelBatch(TBaseRec& Base) {
  constexpr const char* OpName = "CancelBatch";
  if (!InBatch(Base)) {
    ErrorLog(Base, OpName, ecNoBatch, Base.BaseFN);
    return;
  }
  if (!Base.Batch->Started) {
    FinishBatch(Base, OpName);
    return;
  }
  FunctionLog(Base, 2, OpName, ChangesText(Base) + " NOT SAVED: the changes logged since BeginBatch");
  FinishBatch(Base, OpName);
  ReadBase(Base);
}
