/*
 * Looks an Id up in the rising list by binary search, then in the set.
 */
#include "converter/seen_ids.h"

#include <algorithm>

bool SeenIds::Repeated(std::int32_t id) {
  if (rising_.empty() || id > rising_.back()) {
    rising_.push_back(id);
    return false;
  }
  if (std::binary_search(rising_.begin(), rising_.end(), id)) return true;
  return !others_.insert(id).second;
}
