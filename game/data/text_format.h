#pragma once
// A formatter for texts that come from the data banks: the text is never
// handed to printf as its format. Integer conversions take the next of the
// given values and %s the next of the given strings; everything else is
// copied as it stands.
#include "platform/types.h"

// What a bank text is formatted with: the values the integer conversions
// take in order, and, independently, the strings %s takes in order.
struct S_FORMAT_ARGS {
  const i32* values = nullptr;
  u32 valueCount = 0;
  const char* const* strings = nullptr;
  u32 stringCount = 0;
};

// Expands `format` into out: %d and %i (signed), %u, %x and %X (the value's
// 32 bits) with the flags - + space 0 #, a width, a precision and h, hh, l or
// ll length letters (ignored: the values are ints) take the next value; %s
// (flag -, a width, a precision in bytes) takes the next string, a null
// string printing as empty; %% is a percent sign. Any other conversion, an
// unfinished one and one past the given values or strings are copied as
// they stand. A string is read no further than its precision and at most
// 4096 bytes, and is cut before a UTF-8 character that does not fit there or
// in the output. Always terminated; cut at the buffer's end. Answers the
// length written.
u32 FormatText(char* out, u32 outSize, const char* format, const S_FORMAT_ARGS& args);

// FormatText with values only.
u32 FormatValues(char* out, u32 outSize, const char* format, const i32* values, u32 count);
