/*
 * Passes questions on to an open platform::File, working out only the last byte itself.
 */
#include "fileutil/open_file_facts.h"

std::uint64_t NameCount(const platform::File& file) { return file.LinkCount(); }

std::optional<char> LastByte(platform::File& file) {
  if (file.Kind() != platform::FileKind::Regular) return std::nullopt;
  const std::optional<std::uint64_t> size = file.Size();
  // Size 0 must leave here: the unsigned *size - 1 below would wrap round to a huge offset.
  if (!size || *size == 0) return std::nullopt;
  char last = 0;
  if (file.ReadAt(&last, 1, *size - 1) != 1) return std::nullopt;
  return last;
}

std::optional<std::string> OtherOwner(const platform::File& file) { return file.OwnerIfOther(); }
