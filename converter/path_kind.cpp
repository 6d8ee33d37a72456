/*
 * Maps each file kind to a phrase that fits into a message; a kind without a case of its own falls
 * to the default, "not a file".
 */
#include "converter/path_kind.h"

using platform::FileKind;

std::string PathKindName(FileKind kind) {
  switch (kind) {
    case FileKind::Regular: return "a file";
    case FileKind::Folder: return "a folder";
    case FileKind::Fifo: return "a FIFO (named pipe)";
    case FileKind::CharacterDevice: return "a character device";
    case FileKind::BlockDevice: return "a block device";
    case FileKind::Socket: return "a socket";
    case FileKind::Link: return "a symbolic link";
    default: return "not a file";
  }
}
