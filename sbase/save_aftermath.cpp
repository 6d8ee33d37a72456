// The sentences a host shows after a change that succeeded but met trouble past its point of no
// return: what is true of the base and its side files, never "run again".
#include "sbase/SBase2.h"
#include "sbase/base_files.h"

std::vector<std::string> SaveAftermathText(const TBaseRec& Base) {
  std::vector<std::string> lines;
  const SaveAftermath& after = Base.Aftermath;
  if (!after.NotFlushed.empty()) {
    std::string line = Base.BaseFN + " holds the new base";
    if (after.BackupMade) line += " and " + BackupName(Base.BaseFN) + " the one it replaced";
    line += ", but the change may not have reached the disk: flushing the folder failed (" +
            after.NotFlushed + "); the change is saved and logged";
    lines.push_back(std::move(line));
  }
  if (!after.MarkerLeft.empty())
    lines.push_back("the busy marker " + BusyMarkerName(Base.BaseFN) + " could not be removed (" +
                    after.MarkerLeft +
                    "): every program that changes the base finds it busy until it is gone; it "
                    "may be removed once no program works on the base");
  return lines;
}
