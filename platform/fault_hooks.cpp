/*
 * Keeps a table of faults to be reported at chosen points for paths with a given ending.
 * InjectFault adds an entry, FaultFor uses it up when a matching call comes, and ClearFaults
 * empties the table and tells whether all had fired. One lock guards the list, while an atomic
 * flag lets calls return early when nothing is armed.
 */
#include "platform/fault_hooks.h"

#include "platform/file.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace platform {

namespace {

struct Fault {
  FaultPoint Point;
  std::string PathEnd;
  SystemErrorCode Error;
  int Skip;
};

// The armed faults. The reader's thread opens files too, hence the lock.
struct FaultTable {
  std::mutex Lock;
  std::vector<Fault> Faults;
  std::atomic<bool> Armed{false};
};

FaultTable& Table() {
  static FaultTable table;
  return table;
}

bool EndsWith(const std::string& text, const std::string& end) {
  // An empty end matches every path.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

void InjectFault(FaultPoint point, const std::string& pathEnd, SystemErrorCode error, int skip) {
  FaultTable& table = Table();
  const std::lock_guard<std::mutex> hold(table.Lock);
  table.Faults.push_back({point, pathEnd, error, skip});
  table.Armed = true;
}

bool ClearFaults() {
  FaultTable& table = Table();
  const std::lock_guard<std::mutex> hold(table.Lock);
  // Also true when no fault was ever added.
  const bool allFired = table.Faults.empty();
  table.Faults.clear();
  table.Armed = false;
  return allFired;
}

bool FaultsArmed() { return Table().Armed.load(std::memory_order_relaxed); }

SystemErrorCode FaultFor(FaultPoint point, const std::string& path) {
  if (!FaultsArmed()) return 0;
  FaultTable& table = Table();
  const std::lock_guard<std::mutex> hold(table.Lock);
  for (auto it = table.Faults.begin(); it != table.Faults.end(); ++it) {
    if (it->Point != point || !EndsWith(path, it->PathEnd)) continue;
    // With Skip 2, two matching calls pass and the third gets the error. The search goes on after
    // a skip, so a later matching entry can still fire in the same call.
    if (it->Skip > 0) {
      --it->Skip;
      continue;
    }
    const SystemErrorCode error = it->Error;
    table.Faults.erase(it);
    if (table.Faults.empty()) table.Armed = false;
    return error;
  }
  return 0;
}

SystemErrorCode File::InjectedFault(FaultPoint point) const {
  return faultPath_.empty() ? 0 : FaultFor(point, faultPath_);
}

}  // namespace platform
