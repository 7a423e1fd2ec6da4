/*
 * Checks the formatter through two helpers, one passing values alone and one adding strings, both
 * of which also compare the returned length with the text actually written. The table tests pair a
 * format and its arguments with the exact output. The others cover the limits: small or absent
 * buffers, huge widths, and multi-byte characters at the cut.
 */
#include "game/data/text_format.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

struct S_CASE {
  const char* format;
  std::vector<i32> values;
  const char* expected;
};

// The buffer starts full of 'x', so a missing terminator is not hidden by zeros that were there
// before.
std::string Format(const char* format, std::vector<i32> values, u32 size = 64) {
  std::vector<char> out(size, 'x');
  const u32 length = FormatValues(out.data(), size, format, values.data(), static_cast<u32>(values.size()));
  EXPECT_EQ(length, std::string(out.data()).size());
  return out.data();
}

TEST(TextFormat, ExpandsIntegerConversionsWithTheGivenValues) {
  // In "%5.2d" the precision turns 9 into "09" and the width adds three spaces. The smallest int
  // is written as a subtraction because 2147483648 does not fit an int literal.
  const S_CASE cases[] = {
      {"Attack +%d", {12}, "Attack +12"},
      {"%d to %d", {-3, 40}, "-3 to 40"},
      {"%i%%", {50}, "50%"},
      {"[%4d][%-4d][%04d]", {7, 7, 7}, "[   7][7   ][0007]"},
      {"%+d % d %+d", {5, 5, -5}, "+5  5 -5"},
      {"%.3d|%.0d|%5.2d", {4, 0, 9}, "004||   09"},
      {"%x %X %#x %u", {255, 255, 255, -1}, "ff FF 0xff 4294967295"},
      {"%hd %ld %lld %hhd", {1, 2, 3, 4}, "1 2 3 4"},
      {"%d", {-2147483647 - 1}, "-2147483648"},
  };
  for (const S_CASE& c : cases) EXPECT_EQ(Format(c.format, c.values), c.expected) << c.format;
}

TEST(TextFormat, CopiesEverythingElseAsItStands) {
  // For "%*d" the star ends the conversion as an unknown kind, so "%*" is copied and the "d"
  // follows as plain text; no value is taken as a width.
  const S_CASE cases[] = {
      {"%s and %n and %p", {1, 2, 3}, "%s and %n and %p"},
      {"%d %d %d", {1}, "1 %d %d"},  // more conversions than values
      {"no values: %d", {}, "no values: %d"},
      {"%f %5.1f", {1, 2}, "%f %5.1f"},
      {"ends in %", {1}, "ends in %"},
      {"ends in %-0", {1}, "ends in %-0"},
      {"%*d", {1, 2}, "%*d"},
  };
  for (const S_CASE& c : cases) EXPECT_EQ(Format(c.format, c.values), c.expected) << c.format;
}

TEST(TextFormat, CutsAtTheBufferAndAlwaysTerminates) {
  // Nine bytes hold eight characters and the zero, so the number is cut in its middle.
  EXPECT_EQ(Format("value %d here", {123456}, 9), "value 12");
  EXPECT_EQ(Format("%2000000000d", {1}, 16), std::string(15, ' ')) << "a huge width fills only the room";
  // The only byte goes to the terminator.
  EXPECT_EQ(Format("%d", {1}, 1), "");
  EXPECT_EQ(FormatValues(nullptr, 8, "%d", nullptr, 0), 0u);
  char one[1] = {'x'};
  EXPECT_EQ(FormatValues(one, 0, "abc", nullptr, 0), 0u);
  EXPECT_EQ(one[0], 'x') << "a buffer without room is not written";
  EXPECT_EQ(Format(nullptr, {}), "");
}

std::string FormatWith(const char* format, std::vector<i32> values, std::vector<const char*> strings,
                       u32 size = 64) {
  // The extra '#' lies just past the size given to the formatter and shows a write beyond it.
  std::vector<char> out(size + 1, '#');
  S_FORMAT_ARGS args;
  args.values = values.data();
  args.valueCount = static_cast<u32>(values.size());
  args.strings = strings.data();
  args.stringCount = static_cast<u32>(strings.size());
  const u32 length = FormatText(out.data(), size, format, args);
  EXPECT_EQ(out[size], '#') << "nothing past the buffer";
  EXPECT_EQ(length, std::string(out.data()).size());
  return out.data();
}

TEST(TextFormat, StringsTakeTheirOwnArgumentsInOrder) {
  struct S_STRING_CASE {
    const char* format;
    std::vector<i32> values;
    std::vector<const char*> strings;
    const char* expected;
  };
  // Values and strings advance separately, so mixing %d and %s in one format must not shift either
  // sequence.
  const S_STRING_CASE cases[] = {
      {"Use %s x%d?", {3}, {"Herb"}, "Use Herb x3?"},
      {"%d of %s, %d of %s", {1, 2}, {"A", "B"}, "1 of A, 2 of B"},
      {"[%6s][%-6s]", {}, {"ab", "cd"}, "[    ab][cd    ]"},
      {"[%.2s][%.0s]", {}, {"abcdef", "xyz"}, "[ab][]"},
      {"%s|%s", {}, {nullptr, "x"}, "|x"},  // a null string prints nothing
      {"%s %s", {}, {"one"}, "one %s"},     // more conversions than strings
      {"%s %d", {7}, {}, "%s 7"},           // no strings at all
      {"%.4s", {}, {"\xE3\x81\x82\xE3\x81\x84"}, "\xE3\x81\x82"},  // the precision cuts before a character
  };
  for (const S_STRING_CASE& c : cases)
    EXPECT_EQ(FormatWith(c.format, c.values, c.strings), c.expected) << c.format;
}

TEST(TextFormat, AStringIsCutBeforeTheCharacterThatDoesNotFit) {
  // "あいう" is three 3-byte characters: 7 bytes of room hold two.
  EXPECT_EQ(FormatWith("%s", {}, {"\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86"}, 8), "\xE3\x81\x82\xE3\x81\x84");
  // Two characters fit; after ">" one byte is left, and the 3-byte character is dropped whole
  // rather than split.
  EXPECT_EQ(FormatWith(">%s", {}, {"\xE3\x81\x82"}, 3), ">");
  // A long string is read only as far as it is needed.
  const std::string longText(100000, 'z');
  // The string fills all five places, so the "!" after it is lost.
  EXPECT_EQ(FormatWith("%s!", {}, {longText.c_str()}, 6), "zzzzz");
  // The width is held to 4096, which leaves 4095 spaces before the "a"; the buffer is full long
  // before it.
  EXPECT_EQ(FormatWith("%9999999s", {}, {"a"}, 6), "     ") << "a huge width fills only the room";
}

}  // namespace
