#pragma once
// The Ids of one source table read so far, to find an Id read again: a damaged file can give a
// page of rows twice (one page copied over another of the same table), and each such row would
// become a second row of that ID in its category.
#include <cstdint>
#include <unordered_set>
#include <vector>

class SeenIds {
 public:
  // True when id was read before; else it is remembered.
  bool Repeated(std::int32_t id);

 private:
  // Ids come in rising order in a table read whole: those cost 4 bytes each, the rest a set
  // entry.
  std::vector<std::int32_t> rising_;
  std::unordered_set<std::int32_t> others_;
};
