#pragma once
// The source code page: the single-byte code page of the old program's text (Windows-1251
// unless set otherwise). The driver's UTF-16 is turned into it, text fields are turned from it
// into UTF-8, and the engine's echoes of cell values turn UTF-8 back into it.
#include <string>
#include <string_view>

// The source code page, named as iconv names it; one setting for the whole program.
extern std::string SourceCodePage;

// UTF-8 to the source code page. Never fails: bytes that are not valid UTF-8 pass unchanged,
// characters that the code page lacks become "?".
std::string Utf8ToSource(std::string_view utf8);

// Source code page to UTF-8. A byte that the code page leaves undefined becomes "?".
std::string SourceToUtf8(std::string_view text);

// The same two, appended to out: for text composed per row without a string per piece.
void AppendUtf8ToSource(std::string& out, std::string_view utf8);
void AppendSourceToUtf8(std::string& out, std::string_view text);

// UTF-16 (host order, as ODBC's SQLWCHAR) to the source code page; what it cannot hold, and
// unpaired surrogates, become "?".
std::string Utf16ToSource(std::u16string_view text);
// The same into out, which is replaced; its storage is reused, for a converter called per field.
void Utf16ToSourceInto(std::u16string_view text, std::string& out);

// Frees the converters and tables that this thread made for the conversions above. A thread
// that converted text calls it before it ends (the thread that ends the process need not).
void ReleaseThreadCodePages();
