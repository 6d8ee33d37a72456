#pragma once
// The stored values of an Access file, as they lie in a row's bytes, turned into their text form
// (field_text.h): what the direct reader gives for each column. Nothing here touches a file or
// the library, so each rule can be checked on its own bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fileutil/regional.h"

// Little-endian integers and IEEE values from bytes that need not be aligned.
std::int16_t StoredInt16(const unsigned char* bytes);
std::int32_t StoredInt32(const unsigned char* bytes);
std::uint32_t StoredUint32(const unsigned char* bytes);
std::int64_t StoredInt64(const unsigned char* bytes);
float StoredSingle(const unsigned char* bytes);
double StoredDouble(const unsigned char* bytes);

// An exact decimal, digits x 10^-scale, in the general form of every number with a fraction: at
// most 15 significant digits (rounded half to even, as %.15G rounds an exact value), fixed
// notation for a decimal exponent from -4 to 14, else the exponent form ("1,5E20", "1E-5"); no
// trailing zeros, the regional decimal separator. digits: decimal digits only, leading zeros
// allowed, empty is zero.
std::string DecimalText(bool negative, std::string_view digits, int scale);

// Money: a signed 64-bit count of ten-thousandths (8 bytes).
std::string MoneyText(const unsigned char* bytes);

// Numeric (decimal): a sign byte (0x80 negative), then the whole value as four little-endian
// 32-bit words, the most significant first (16 bytes), and the column's scale.
inline constexpr int NumericBytes = 17;
std::string NumericText(const unsigned char* bytes, int scale);

// Date/Time: days since 30.12.1899 as a double. The whole part counts the days (toward zero:
// negative before that day), the absolute value of the fraction is the time of day, rounded to
// the second, 24:00:00 carried into the next day. Nothing for a value outside the years 100 to
// 9999 or not a number.
std::optional<DateTimeParts> StoredDateTime(double days);

// Text of a Jet 4 file (UTF-16LE, or its compressed form that starts with FF FE) into the source
// code page, as the ODBC path gives it: a character outside the basic plane and any unpaired
// surrogate become "?" per half, the text ends at a character 0, an odd last byte is dropped.
// out is replaced; its storage is reused.
void Jet4TextToSource(std::string_view stored, std::string& out);
// The same with the caller's buffer for the UTF-16 text, kept from value to value.
void Jet4TextToSource(std::string_view stored, std::string& out, std::u16string& units);
// Text of a Jet 3 file: bytes of the source code page whatever the file's header says; a byte
// that the code page leaves undefined becomes "?", the text ends at a byte 0.
void Jet3TextToSource(std::string_view stored, std::string& out);

// The 12-byte head of a memo or OLE value in its row: where the value's bytes are.
inline constexpr int LongValueHeadBytes = 12;
struct LongValueHead {
  enum class Where { InRow, OnePage, PageChain, Unknown } Place = Where::Unknown;
  std::uint32_t Length = 0;   // bytes of the value (24 bits for a chain)
  std::uint32_t PageRow = 0;  // page << 8 | row of its first piece (not for InRow)
};
LongValueHead ReadLongValueHead(const unsigned char* bytes);
