#pragma once
// A formatter for texts that come from the data banks: the text is never
// handed to printf as its format. Only integer conversions are expanded, each
// with the next of the given values; everything else is copied as it stands.
#include "platform/types.h"

// Expands `format` into out: %d and %i (signed), %u, %x and %X (the value's
// 32 bits) with the flags - + space 0 #, a width, a precision and h, hh, l or
// ll length letters (ignored: the values are ints) take the next value; %%
// is a percent sign. Any other conversion, an unfinished one and one past the
// given values are copied as they stand. Always terminated; cut at the
// buffer's end. Answers the length written.
u32 FormatValues(char* out, u32 outSize, const char* format, const i32* values, u32 count);
