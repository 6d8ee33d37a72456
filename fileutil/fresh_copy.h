#pragma once
// A copy made whole under a name of its own, ready to be renamed over the file it replaces: the
// engine's backup and new base. The name is made new, so nothing planted there (a symbolic link,
// a file that another process holds) is ever written through.
#include <optional>
#include <string>

#include "platform/file.h"

// Copies source to a new file destination, flushed to disk, with the POSIX mode bits
// permissions when given (else as a new file gets them under the umask). Whatever stands
// at destination first is removed (a link itself, never its target); a folder there is left
// alone and the copy refused. Returns an empty text when the copy is whole, else the reason it
// could not be made (the name and the system's message). A read, write or flush that fails once
// the copy has begun raises IoError(routine, path) after removing the partial file; so does a
// source that cannot be opened or that another writer holds. The source is read under a shared
// lock.
std::string CopyToNewFile(const std::string& source, const std::string& destination,
                          std::optional<unsigned> permissions, const std::string& routine);
// The same from a file this process holds open (read from its start; sourceName names it in
// messages).
std::string CopyToNewFile(platform::File& source, const std::string& sourceName,
                          const std::string& destination, std::optional<unsigned> permissions,
                          const std::string& routine);

// Removes what stands at path unless it is a folder; a link is removed itself.
void RemoveUnlessFolder(const std::string& path);
