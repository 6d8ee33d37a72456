/*
 * Turns the stored bytes of a single column value into number text, date parts, source code page
 * text or the place of a long value. Money and numeric values are both reduced to a string of
 * decimal digits with a scale, and DecimalText alone rounds them and picks the notation. Text is
 * cut at its first zero and then converted to the source code page. The functions that take a bare
 * pointer check no length, so the caller must have the full width of the value there.
 */
#include "converter/mdb_values.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "fileutil/code_page.h"

// Load copies bytes unchanged, so a big-endian build would misread every number; it stops here
// instead.
static_assert(std::endian::native == std::endian::little, "stored values are read little-endian");

namespace {

// Copying avoids dereferencing a misaligned pointer, which is undefined: NumericText, for one,
// reads words that start at offset 1.
template <typename T>
T Load(const unsigned char* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// Days from 30.12.1899 to 01.01.0100 and to 31.12.9999.
constexpr long long FirstDay = -657434;
constexpr long long LastDay = 2958465;

// The civil date of a day counted from 30.12.1899 (proleptic Gregorian calendar).
void CivilDate(long long day, DateTimeParts& parts) {
  // Shifted to a count from 01.03.0000, so that leap days end each 400-year era.
  const long long z = day - 25569 + 719468;  // 30.12.1899 is 25569 days before 01.01.1970
  // Division truncates toward zero, so a negative z is lowered first to round down. The days
  // StoredDateTime lets through give a z of at least 36465.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long dayOfEra = z - era * 146097;
  // Leap days are taken out before dividing by 365. The last term matters only on day 146096, the
  // era's final leap day, which would otherwise land in year 400 instead of 399.
  const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months count from March as 0, and five of them span 153 days. Day 0 has dayOfYear 304, so
  // monthIndex 9 and day 304 - 275 + 1 = 30: 30 December.
  const long long monthIndex = (5 * dayOfYear + 2) / 153;
  parts.Day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  parts.Month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  parts.Year = static_cast<int>(yearOfEra + era * 400 + (parts.Month <= 2 ? 1 : 0));
}

bool IsSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

}  // namespace

std::int16_t StoredInt16(const unsigned char* bytes) { return Load<std::int16_t>(bytes); }
std::int32_t StoredInt32(const unsigned char* bytes) { return Load<std::int32_t>(bytes); }
std::uint32_t StoredUint32(const unsigned char* bytes) { return Load<std::uint32_t>(bytes); }
std::int64_t StoredInt64(const unsigned char* bytes) { return Load<std::int64_t>(bytes); }
float StoredSingle(const unsigned char* bytes) { return Load<float>(bytes); }
double StoredDouble(const unsigned char* bytes) { return Load<double>(bytes); }

std::string DecimalText(bool negative, std::string_view digits, int scale) {
  const size_t first = digits.find_first_not_of('0');
  // Returns before the sign is looked at, so a negative zero has no minus.
  if (first == std::string_view::npos) return "0";
  std::string significant(digits.substr(first));
  // The decimal exponent of the first significant digit.
  long long exponent = static_cast<long long>(significant.size()) - 1 - scale;
  constexpr size_t Precision = 15;
  if (significant.size() > Precision) {
    const char next = significant[Precision];
    const bool beyondHalf = significant.find_first_not_of('0', Precision + 1) != std::string::npos;
    const bool odd = (significant[Precision - 1] - '0') % 2 == 1;
    // An exact half goes to the even digit: 1000000000000005 drops to 100000000000000 (times 10),
    // while 1000000000000015 rises to 100000000000002.
    const bool up = next > '5' || (next == '5' && (beyondHalf || odd));
    significant.resize(Precision);
    if (up) {
      size_t i = Precision;
      while (i > 0 && significant[i - 1] == '9') significant[--i] = '0';
      // All fifteen digits were nines and are now zeros: the leading 1 takes one place, so a zero
      // is dropped and the exponent grows.
      if (i == 0) {
        significant.insert(significant.begin(), '1');
        significant.pop_back();
        ++exponent;
      } else {
        ++significant[i - 1];
      }
    }
  }
  while (significant.size() > 1 && significant.back() == '0') significant.pop_back();

  const char separator = Regional.DecimalSeparator;
  std::string text;
  if (negative) text += '-';
  if (exponent >= -4 && exponent < static_cast<long long>(Precision)) {
    // Wraps to a huge number for an exponent below -1, but the branch for negative exponents does
    // not use it.
    const size_t wholeDigits = static_cast<size_t>(exponent + 1);
    if (exponent < 0) {
      text += '0';
      text += separator;
      text.append(static_cast<size_t>(-exponent - 1), '0');
      text += significant;
    } else if (significant.size() <= wholeDigits) {
      // Puts back the whole-number zeros stripped above: 15000000 with scale 4 is "15" with
      // exponent 3, giving 1500.
      text += significant;
      text.append(wholeDigits - significant.size(), '0');
    } else {
      text.append(significant, 0, wholeDigits);
      text += separator;
      text.append(significant, wholeDigits);
    }
  } else {
    text += significant[0];
    if (significant.size() > 1) {
      text += separator;
      text.append(significant, 1);
    }
    text += 'E';
    text += std::to_string(exponent);
  }
  return text;
}

std::string MoneyText(const unsigned char* bytes) {
  const std::int64_t value = StoredInt64(bytes);
  // The magnitude without overflow for the most negative value.
  const std::uint64_t magnitude =
      value < 0 ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
  // The smallest amount, one ten-thousandth, has exponent -4, so money never falls into the
  // exponent form for being small.
  return DecimalText(value < 0, std::to_string(magnitude), 4);
}

std::string NumericText(const unsigned char* bytes, int scale) {
  // The whole value in 32-bit words, the most significant first, divided by 10^9 over and over:
  // each step carries one word's remainder into the next (below 10^9 x 2^32, so 64 bits hold
  // it) and gives nine decimal digits, the lowest first.
  std::uint32_t words[4];
  for (int word = 0; word < 4; ++word) words[word] = StoredUint32(bytes + 1 + 4 * word);
  constexpr std::uint32_t Billion = 1000000000;
  char digits[45];  // 2^128 - 1 has 39 digits: five groups of nine
  size_t count = 0;
  bool zero;
  do {
    std::uint64_t remainder = 0;
    zero = true;
    for (std::uint32_t& word : words) {
      const std::uint64_t part = remainder << 32 | word;
      word = static_cast<std::uint32_t>(part / Billion);
      remainder = part % Billion;
      zero = zero && word == 0;
    }
    // Each pass writes all nine digits, filling the buffer from its end; DecimalText strips the
    // leading zeros this leaves.
    for (int i = 0; i < 9; ++i, remainder /= 10)
      digits[sizeof digits - 1 - count++] = static_cast<char>('0' + remainder % 10);
  } while (!zero);
  return DecimalText((bytes[0] & 0x80) != 0,
                     std::string_view(digits + sizeof digits - count, count), scale);
}

std::optional<DateTimeParts> StoredDateTime(double days) {
  // Checked before the cast below, since converting a non-finite or too large double to an integer
  // is undefined.
  if (!std::isfinite(days) || days <= static_cast<double>(FirstDay - 1) ||
      days >= static_cast<double>(LastDay + 1))
    return std::nullopt;
  const double whole = std::trunc(days);
  long long day = static_cast<long long>(whole);
  // The fraction counts forward even before day 0: -1.25 is day -1 at 06:00, not 18:00 of the day
  // before.
  long long seconds = std::llround(std::fabs(days - whole) * 86400.0);
  if (seconds >= 86400) {
    seconds -= 86400;
    ++day;
  }
  // The carry can push the last half second of 31.12.9999 past LastDay.
  if (day < FirstDay || day > LastDay) return std::nullopt;
  DateTimeParts parts;
  CivilDate(day, parts);
  parts.Hour = static_cast<int>(seconds / 3600);
  parts.Minute = static_cast<int>(seconds / 60 % 60);
  parts.Second = static_cast<int>(seconds % 60);
  return parts;
}

void Jet4TextToSource(std::string_view stored, std::string& out) {
  std::u16string units;
  Jet4TextToSource(stored, out, units);
}

void Jet4TextToSource(std::string_view stored, std::string& out, std::u16string& units) {
  units.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(stored.data());
  size_t left = stored.size();
  if (left >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
    // The compressed form: a byte 0 switches between one byte per character (the high byte
    // 0) and two.
    p += 2;
    left -= 2;
    bool compressed = true;
    while (left > 0) {
      if (*p == 0) {
        // In the two-byte state the test falls on a character's low byte, so a zero there also
        // switches. After FF FE, the bytes 41 42 00 16 04 give "AB" and then U+0416.
        compressed = !compressed;
        ++p;
        --left;
      } else if (compressed) {
        units.push_back(static_cast<char16_t>(*p));
        ++p;
        --left;
      } else if (left >= 2) {
        units.push_back(static_cast<char16_t>(p[0] | p[1] << 8));
        p += 2;
        left -= 2;
      } else {
        break;
      }
    }
  } else {
    units.resize(left / 2);
    for (size_t i = 0; i < units.size(); ++i)
      units[i] = static_cast<char16_t>(p[2 * i] | p[2 * i + 1] << 8);
  }
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i] == 0) {
      units.resize(i);
      break;
    }
    // Done before the conversion, so that a surrogate pair gives two question marks rather than
    // one replacement.
    if (IsSurrogate(units[i])) units[i] = u'?';
  }
  Utf16ToSourceInto(units, out);
}

void Jet3TextToSource(std::string_view stored, std::string& out) {
  stored = stored.substr(0, stored.find('\0'));
  // The round trip returns to the same code page; its purpose is to replace bytes that the page
  // does not define.
  out = Utf8ToSource(SourceToUtf8(stored));
}

LongValueHead ReadLongValueHead(const unsigned char* bytes) {
  const std::uint32_t head = StoredUint32(bytes);
  LongValueHead value;
  value.PageRow = StoredUint32(bytes + 4);
  // The top bit is tested first and wins if both flags are set; the mask removes both from the
  // length. 0x80000010 is thus 16 bytes in the row. A head with neither flag but a nonzero top
  // byte stays Unknown with length 0.
  if (head & 0x80000000u) {
    value.Place = LongValueHead::Where::InRow;
    value.Length = head & 0x3FFFFFFFu;
  } else if (head & 0x40000000u) {
    value.Place = LongValueHead::Where::OnePage;
    value.Length = head & 0x3FFFFFFFu;
  } else if ((head & 0xFF000000u) == 0) {
    value.Place = LongValueHead::Where::PageChain;
    value.Length = head;
  }
  return value;
}
