#pragma once
// The text form of a source field, as the old program's database layer gave it: what the
// mappings read and what goes into the base byte for byte.
#include <cstdint>
#include <string>
#include <string_view>

// Numbers with a fraction: at most 15 significant digits, no trailing zeros, the regional
// decimal separator, and an exponent without "+" or leading zeros ("1,5E20", "1E-5").
std::string FloatText(double value);

// The text form of a value that the driver gave as ASCII text (integers "123", Yes/No
// "1"/"0", money "1500.5000", doubles "1e+20", dates "2020-03-04 00:00:00"), by its SQL type.
// A text the type's rule cannot read passes unchanged. A date with day or month 0 is the
// empty text: the driver gives "1900-01-00 00:00:00" for every date it cannot express (before
// 30.12.1899, or a million days after it), so the true date is unknown.
std::string TypedFieldText(std::int16_t sqlType, std::string_view driverText);

bool IsDateTimeType(std::int16_t sqlType);

// The whole text form of one field: the driver's UTF-16 turned into the source code page,
// typed, and folded. A NULL value is the empty text; so is a date the driver cannot express,
// which is how a date column tells it: a value that is not empty, an empty text.
std::string FieldText(std::int16_t sqlType, std::u16string_view driverValue);
// The same into text, which is replaced; its storage is reused from row to row.
void AssignFieldText(std::int16_t sqlType, std::u16string_view driverValue, std::string& text);
