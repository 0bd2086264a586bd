// The built-in GB2312 <-> Big5 code table and its byte converters.
//
// Codes are two bytes, the first (lead) byte high. The table maps each of the 14,758 Big5
// codes (lead A1-FE, second byte 40-7E or A1-FE) to the GB2312 code of the same
// character, and each of the 8,178 GB2312 codes (A1A1-F7FE) to its Big5 code; 0x2020 (two
// spaces) marks a character without a counterpart.
//
// The converters step through their input one whole character at a time: only codes of
// the table's own area are converted (GB2312: both bytes A1-FE; Big5 as IsBig5Char says),
// every other character -- ASCII, other GBK/GB18030 or Big5 codes, four-byte GB18030
// sequences -- is copied unchanged, so a byte is never paired with half of the next
// character. The output always has the length of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr uint16_t kGbBig5NoCounterpart = 0x2020;
inline constexpr unsigned kBig5CharCount = 14758;
inline constexpr unsigned kGb2312CharCount = 8178;

// 1 when bytes[0] >= 0xA1 and bytes[1] is 0x40-0x7E or 0xA1-0xFE (length at least 2).
int IsBig5Char(const unsigned char* bytes, std::size_t length);
// The Big5 character index, or all bits set when fewer than 2 bytes are given or the
// second byte is outside both ranges.
unsigned Big5CharIndex(const unsigned char* bytes, std::size_t length);

// The table's value for a code; kGbBig5NoCounterpart when the code is outside the area.
uint16_t Big5CodeOfGb(uint16_t gbCode);
uint16_t GbCodeOfBig5(uint16_t big5Code);

// Conversion loops: append the converted bytes of `source` to `destination`; always 1.
int ConvertGBToBig5(std::string_view source, std::string& destination);
int ConvertBig5ToGB(std::string_view source, std::string& destination);

// In place over a NUL-terminated text of any length; answer the text.
char* GBToBig5(char* text);
char* Big5ToGB(char* text);
std::string GBToBig5(std::string_view text);
std::string Big5ToGB(std::string_view text);
