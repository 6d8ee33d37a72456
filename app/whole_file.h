#pragma once
// A file written whole under a name of its own beside path, flushed to disk and then renamed
// over path: a failure at any point leaves no cut file at path (and whatever stood there as it
// was). A symbolic link at path is replaced itself, never written through.
#include <functional>
#include <string>

#include "app/tool_output.h"

// fill writes the file's bytes into the output it is given. Raises IoError naming the file.
void WriteFileWhole(const std::string& path, const std::function<void(ToolOutput&)>& fill);
