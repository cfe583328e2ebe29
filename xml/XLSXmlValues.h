#pragma once
// Conversions of attribute and element texts of the schema: numbers always with
// "." as decimal separator, Booleans, hexadecimal values and ISO dates. None of
// them looks at the process locale.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "UDateTime.h"

// Numbers: optional sign, digits, optional fraction, optional exponent.
double XmlStrToFloatDef(std::string_view text);
bool TryXmlStrToFloat(std::string_view text, double& value);
// 15 significant digits; fixed notation from 0.00001 up to 15 integer digits,
// otherwise 1.5E-7 / 1E20 style. Trailing zeros dropped.
std::string XmlFloatToStr(double value);
// The same into a caller's buffer (at least 32 bytes), for writing without a
// string per value; returns the length.
std::size_t XmlFloatToBuf(double value, char* buffer);

// Decimal, or hexadecimal after a leading "#"; the default when it does not convert.
int64_t XmlStrToIntDef(std::string_view text, int64_t def);
bool TryXmlStrToInt(std::string_view text, int& value);
bool TryXmlStrToInt(std::string_view text, int64_t& value);
bool TryXmlStrToLongword(std::string_view text, uint32_t& value);
std::string XmlIntToStr(int64_t value);
// Upper-case hexadecimal with at least the given number of digits. A negative
// value is taken as its 32-bit two's complement (colours are 32-bit).
std::string XmlIntToHex(int64_t value, int digits);
std::string XmlIntToHex6(int64_t value);

// "true", "1", "t" / "false", "0", "f" in any case; anything else raises
// "Invalid boolean value "<text>"".
bool XmlStrToBool(std::string_view text);
// "true" or "false" in any case.
bool TryXmlStrToBool(std::string_view text, bool& value);
std::string XmlBoolToStr(bool value);

// yyyy-mm-ddThh:nn:ssZ: no fraction of a second, no time-zone conversion.
std::string XmlDateTimeToStr(TDateTime value);
// Reads what XmlDateTimeToStr writes, and the neighbouring ISO forms: a date
// alone, "T" or a blank before the time, seconds optional, a fraction of a
// second, and "Z" or an offset (taken as written, not converted). 0 when it
// does not parse.
TDateTime XmlStrToDateTime(std::string_view text);
// Not available: raises "Not implemented: TryXmlStrToDateTime".
bool TryXmlStrToDateTime(std::string_view text, TDateTime& value);

// 1-based position of the first / last occurrence, -1 when absent.
int XmlCharPos(char c, std::string_view text);
int LastCharPos(char c, std::string_view text);
// head receives the part before the first c and text keeps what follows it;
// without c the whole text goes to head and text becomes empty.
void XmlSplitAtChar(char c, std::string& text, std::string& head);
// The part after the first colon, or the whole name.
std::string XmlStripPrefix(std::string_view qualifiedName);
// Line breaks at both ends removed, tabs removed, every inner line break
// (CR, LF, CR LF or LF CR) one blank.
void XmlNormalizeAttrValue(std::string& text);
// Byte sum of the text's UTF-16 form; for text below U+0100 the sum of the
// character codes, as the reader's element and attribute hashes.
uint32_t StrHashA(std::string_view text);
// RS hash over the UTF-16 code units; the upper half is always 0.
uint64_t StrHashB(std::string_view text);
