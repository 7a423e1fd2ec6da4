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

std::string Format(const char* format, std::vector<i32> values, u32 size = 64) {
  std::vector<char> out(size, 'x');
  const u32 length = FormatValues(out.data(), size, format, values.data(), static_cast<u32>(values.size()));
  EXPECT_EQ(length, std::string(out.data()).size());
  return out.data();
}

TEST(TextFormat, ExpandsIntegerConversionsWithTheGivenValues) {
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
  EXPECT_EQ(Format("value %d here", {123456}, 9), "value 12");
  EXPECT_EQ(Format("%2000000000d", {1}, 16), std::string(15, ' ')) << "a huge width fills only the room";
  EXPECT_EQ(Format("%d", {1}, 1), "");
  EXPECT_EQ(FormatValues(nullptr, 8, "%d", nullptr, 0), 0u);
  char one[1] = {'x'};
  EXPECT_EQ(FormatValues(one, 0, "abc", nullptr, 0), 0u);
  EXPECT_EQ(one[0], 'x') << "a buffer without room is not written";
  EXPECT_EQ(Format(nullptr, {}), "");
}

}  // namespace
