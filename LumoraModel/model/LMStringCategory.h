// Text operations shared by the model, the managers and the screens. Texts are UTF-8;
// positions and lengths count UTF-16 units, as the platform's strings did.
#pragma once

#include "platform/foundation/Json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace LMStringCategory {

// --- Digests and validators ------------------------------------------------------------

// MD5 of the UTF-8 bytes: 32 lower-case hexadecimal digits.
std::string MD5(std::string_view text);
// Account names: a letter, then 5 to 15 ASCII letters or digits.
bool onlyLetterAndNum(std::string_view text);
// Nicknames: 1 to 20 ASCII letters, digits or ideographs U+4E00-U+9FA5.
bool onlyLetterAndNumAndHanZi(std::string_view text);
// Exactly one ideograph U+4E00-U+9FA5.
bool onlyHanZi(std::string_view text);
// True when the text holds no ASCII digit.
bool isExistChar(std::string_view text);

// --- Numbers and colours ------------------------------------------------------------------

// The text read as hexadecimal, one digit per character, the last character lowest; any
// character that is not a hexadecimal digit counts 0; "" is 0. Saturates at INT_MAX.
int exchageValue(std::string_view text);
// Components of a colour written 'BBGGRR'; 255 when the text is too short for the part.
int getRGBr(std::string_view text);
int getRGBg(std::string_view text);
int getRGBb(std::string_view text);
// Upper-case hexadecimal without leading zeros ("%X").
std::string hexUpper(unsigned value);

// --- Replacing, parsing ---------------------------------------------------------------------

// Every occurrence of `target`, compared without regard to case, replaced.
std::string replaceAllString(std::string_view text, std::string_view target, std::string_view replacement);
// The text without its HTML tags; character entities (&gt; &lt; &amp; &quot; &apos;
// &nbsp; and numeric ones) decoded.
std::string flattenHTML(std::string_view text);
// "key=value" lines as an order-keeping object of texts; a line without "=" continues
// the previous value after a "\n". Nothing is trimmed.
foundation::Json keyValues(std::string_view text);
// The "name=value" parameters after the first "?", not decoded; {} without a "?".
foundation::Json getURLParameters(std::string_view text);
// Shifts every image location of a control string ("text|loc:name;loc:name") by
// `offset`; locations are read and written in upper-case hexadecimal when `hex`, else in
// decimal.
std::string backwardControlImageLocation(std::string_view text, int offset, bool hex);

// --- Chat faces -----------------------------------------------------------------------------

inline constexpr std::string_view kPicturePlaceholder = "\x02";

// Every face code replaced by the placeholder U+0002; nullopt when the face list is empty.
std::optional<std::string> deleteChatFaceString(std::string_view text);
// "ff:,B,0,0|<pos>:<image>.gif;<pos>:<image>.gif..." for the face codes of the text, each
// replaced by the placeholder in turn (positions in upper-case hexadecimal UTF-16 units at
// the moment of the replacement); nullopt when the text holds no face code or the list is
// empty.
std::optional<std::string> chatFaceStringControl(std::string_view text);

// --- Small helpers ---------------------------------------------------------------------------

// The amount read as an integer, divided by 10 toward zero ("25" -> "2", "-25" -> "-2").
std::string exchangeRMBToU(std::string_view text);
// The photo URL with `size` put before its extension ("a.jpg" -> "a_100.jpg"); nullopt
// when it has no extension.
std::optional<std::string> photoStringBySizeString(std::string_view text, std::string_view size);
// The part before the first "." (the text when none) and after it ("png" when none).
std::string getImageName(std::string_view text);
std::string getImageType(std::string_view text);
// The part from the first "http://" on when that is not at the start; else the text.
std::string getHttpUrl(std::string_view text);
// The part after the first `marker` when it holds a digit; else nullopt.
std::optional<std::string> getSpecifyIntergerAfterString(std::string_view text, std::string_view marker);
// Non-overlapping occurrences, searched from the start.
int countContainString(std::string_view text, std::string_view part);
int countContainStringList(std::string_view text, const std::vector<std::string>& parts);
// The reverse of the literal (UTF-16) order: -1, 0 or 1.
int compareDescending(std::string_view text, std::string_view other);
// This year minus the year the birthday text starts with.
int calculationAgeFromBrithdayString(std::string_view text);
// Percent escapes of the GB18030 bytes (URL text set); nullopt for ill-formed UTF-8.
std::optional<std::string> GB2312AndURLEncode(std::string_view text);

// --- Chinese scripts -------------------------------------------------------------------------
// The table converters work one ideograph (U+4E00-U+9FA5) at a time through the built-in
// GB2312/Big5 table; every other character, and an ideograph the table has no counterpart
// for, is kept. The EXT converters replace characters through the bundle lists "gb.txt"
// and "big5.txt" (LMServices string_GB / string_BIG5); without the lists the text is kept.

std::string gbToBig5(std::string_view text);   // simplified -> traditional
std::string big5ToGb(std::string_view text);   // traditional -> simplified
std::string gbToBig5EXT(std::string_view text);
std::string big5ToGbEXT(std::string_view text);

// The text in the script of the user default "localizedString": "zh-Hans" simplified,
// "zh-Hant" traditional, anything else unchanged. Under LMServices localLock.
std::string currentAppLocatiString(std::string_view text);
std::string currentAppLocatiStringEXT(std::string_view text);
// big5ToGbEXT whatever the language, under localLock.
std::string currentAppLocatGBEXT(std::string_view text);

}  // namespace LMStringCategory

// Values of a parsed JSON reply that may be null: null reads as 0, false or "".
namespace LMNSNULLCategory {

int intValue(const foundation::Json& value);
long long longLongValue(const foundation::Json& value);
bool boolValue(const foundation::Json& value);
// Null: ""; otherwise the value's text converted as LMStringCategory does.
std::string currentAppLocatiString(const foundation::Json& value);
std::string currentAppLocatiStringEXT(const foundation::Json& value);

}  // namespace LMNSNULLCategory
