#pragma once
// The Access driver takes some settings from the environment. Before it connects, the converter
// sets them in its own environment:
// - MDB_JET3_CHARSET, the code page of the text of Access 97 (Jet 3) files, becomes the source
//   code page: without it the driver goes by the file's header, which often says Windows-1252
//   for Cyrillic data. Later formats store Unicode and ignore it.
// - MDBICONV is removed: anything but UTF-8 there crashes the driver on the first non-ASCII value.
// - MDBPATH is removed: an empty element in it makes the driver's search for the file loop
//   forever.
// - MDBOPTS is removed: the driver's library changes it in place, and its debug options write
//   every row to standard output.
#include <string>

// A failing change of the environment ends the run (RunError).
void PrepareDriverEnvironment(const std::string& sourceCodePage);

// Before MDB Tools' library is called directly: MDBOPTS and MDBPATH (see above) are removed. The character conversion is set per
// handle by the reader, so MDBICONV and MDB_JET3_CHARSET are left alone.
void PrepareLibraryEnvironment();
