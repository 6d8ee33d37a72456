/*
 * Turns one driver value into the text the converter keeps, in a form chosen by its SQL type.
 * AssignFieldText converts the UTF-16 value to the source code page, has TypedFieldText rewrite
 * bits, fractions and dates, and folds line breaks last. Fractions try PlainDecimalText first and
 * go through a double and FloatText only when it declines. A fraction or date that cannot be
 * parsed keeps the driver's text. Both number paths read Regional.DecimalSeparator at the time of
 * the call.
 */
#include "converter/field_text.h"

#include <charconv>
#include <cstdio>
#include <optional>

#include "fileutil/code_page.h"
#include "fileutil/line_breaks.h"
#include "fileutil/regional.h"
#include "platform/odbc.h"  // the SQL types

namespace {

bool IsFractionType(std::int16_t sqlType) {
  switch (sqlType) {
    case SQL_DECIMAL:
    case SQL_NUMERIC:
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_REAL:
      return true;
    default:
      return false;
  }
}

// Reads exactly `width` digits at text[pos].
bool ReadDigits(std::string_view text, size_t pos, size_t width, int& value) {
  if (pos + width > text.size()) return false;
  const char* first = text.data() + pos;
  auto [end, ec] = std::from_chars(first, first + width, value);
  return ec == std::errc() && end == first + width;
}

// "yyyy-mm-dd", optionally followed by " hh:mm:ss" and a fraction of a second.
bool ParseDriverDateTime(std::string_view text, DateTimeParts& parts) {
  // The length test must come before text[4] and text[7] are indexed; ReadDigits checks its own
  // bounds. On failure parts may be half filled, so the caller must not use it.
  if (!ReadDigits(text, 0, 4, parts.Year) || text.size() < 10 || text[4] != '-' ||
      !ReadDigits(text, 5, 2, parts.Month) || text[7] != '-' || !ReadDigits(text, 8, 2, parts.Day))
    return false;
  if (text.size() == 10) return true;
  if (text.size() < 19 || text[10] != ' ' || !ReadDigits(text, 11, 2, parts.Hour) ||
      text[13] != ':' || !ReadDigits(text, 14, 2, parts.Minute) || text[16] != ':' ||
      !ReadDigits(text, 17, 2, parts.Second))
    return false;
  // A fraction is accepted but never read: 10:20:30.999 keeps second 30, without rounding.
  return text.size() == 19 || text[19] == '.';
}

// The text form of a decimal text ("1500.5000", "-0.0100") without going through a double:
// the same as FloatText gives for its value, for the texts that have at most 15 significant
// digits and a decimal exponent from -4 to 14, which %.15G writes in fixed notation with exactly
// those digits. Nothing for any other text.
std::optional<std::string> PlainDecimalText(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  const size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  for (std::string_view part : {whole, fraction})
    for (char c : part)
      if (c < '0' || c > '9') return std::nullopt;
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  // Zero loses its sign here, so "-0.00" gives "0", as in FloatText.
  if (whole.empty() && fraction.empty()) return std::string("0");
  size_t significant = whole.size() + fraction.size();
  if (whole.empty()) {
    // Zeros right after the point are not significant: "0.00012" has three and counts 2 digits,
    // while "0.00001" has four and is declined.
    const size_t zeros = fraction.find_first_not_of('0');
    if (zeros > 3) return std::nullopt;  // below 0.0001: exponent form
    significant -= zeros;
  }
  // Trailing zeros of the whole part do count, so 1 followed by 15 zeros is left to FloatText,
  // which gives "1E15".
  if (significant > 15 || whole.size() > 15) return std::nullopt;
  std::string out;
  if (negative) out += '-';
  if (whole.empty()) out += '0';
  else out += whole;
  if (!fraction.empty()) {
    out += Regional.DecimalSeparator;
    out += fraction;
  }
  return out;
}

}  // namespace

bool IsDateTimeType(std::int16_t sqlType) {
  return sqlType == SQL_TYPE_TIMESTAMP || sqlType == SQL_TIMESTAMP || sqlType == SQL_TYPE_DATE ||
         sqlType == SQL_DATE;
}

std::string FloatText(double value) {
  if (value == 0) value = 0;  // no "-0"
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15G", value);
  std::string_view printed(buffer);
  std::string text;
  size_t e = printed.find('E');
  for (char c : printed.substr(0, e)) text += c == '.' ? Regional.DecimalSeparator : c;
  if (e != std::string_view::npos) {
    // The exponent loses its plus sign and leading zeros: "1E-05" becomes "1E-5", "1E+20" becomes
    // "1E20".
    std::string_view exponent = printed.substr(e + 1);
    text += 'E';
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
      if (exponent[0] == '-') text += '-';
      exponent.remove_prefix(1);
    }
    while (exponent.size() > 1 && exponent[0] == '0') exponent.remove_prefix(1);
    text += exponent;
  }
  return text;
}

std::string TypedFieldText(std::int16_t sqlType, std::string_view driverText) {
  // Any text but "0" counts as True, even an empty one, which AssignFieldText stops beforehand.
  if (sqlType == SQL_BIT) return driverText == "0" ? "False" : "True";
  if (IsFractionType(sqlType)) {
    if (auto plain = PlainDecimalText(driverText)) return *std::move(plain);
    double value = 0;
    auto [end, ec] = std::from_chars(driverText.data(), driverText.data() + driverText.size(), value);
    if (ec == std::errc() && end == driverText.data() + driverText.size()) return FloatText(value);
    return std::string(driverText);
  }
  if (IsDateTimeType(sqlType)) {
    DateTimeParts parts;
    // A zero month or day gives empty text.
    if (ParseDriverDateTime(driverText, parts))
      return parts.Day == 0 || parts.Month == 0 ? std::string() : DateTimeToText(parts);
  }
  return std::string(driverText);
}

void AssignFieldText(std::int16_t sqlType, std::u16string_view driverValue, std::string& text) {
  // An empty value stays empty whatever its type; text may still hold the previous value.
  if (driverValue.empty()) {
    text.clear();
    return;
  }
  Utf16ToSourceInto(driverValue, text);
  // TypedFieldText reads text through a view but returns a new string, so assigning over text is
  // sound. Other types skip that extra string.
  if (sqlType == SQL_BIT || IsFractionType(sqlType) || IsDateTimeType(sqlType))
    text = TypedFieldText(sqlType, text);
  FoldLineBreaksInPlace(text);
}

std::string FieldText(std::int16_t sqlType, std::u16string_view driverValue) {
  std::string text;
  AssignFieldText(sqlType, driverValue, text);
  return text;
}
