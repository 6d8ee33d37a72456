// Whole processes are measured by the Linux build (wc -l and forked children as its floors);
// the Windows build measures loads inside its own process (bench_load base PATH).
#include "bench/whole_process.h"

#include <cstdio>

void MeasureWholeProcesses(const std::string&, const std::string&,
                           const std::vector<std::pair<std::string, std::string>>&) {
  std::printf("Whole processes (sbase check beside wc -l): measured by the Linux build.\n");
}
