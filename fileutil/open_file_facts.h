#pragma once
// What an open file is, as the rules for a base's side files ask it: how many names it has (a
// side file is written only while it is the one name of its file), its last byte (a log cut
// mid-line gets a line end before the next line), and whether it belongs to another user.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file.h"

// The number of names (hard links) of the open file; 0 when it cannot be asked.
std::uint64_t NameCount(const platform::File& file);

// The last byte of the open regular file; nullopt when it is empty, not a regular file, or
// cannot be read (opened for writing only).
std::optional<char> LastByte(platform::File& file);

// The user that owns the open file, by name (its number when it has none), when that is not the
// user this process runs as; nullopt for this user's own file or one that cannot be asked.
std::optional<std::string> OtherOwner(const platform::File& file);
