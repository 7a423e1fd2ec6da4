/*
 * Checks SaturateToInt at the points where a float stops fitting the integer type. A table of f64
 * values runs through five integer types at once, so each value is inside the range of some and
 * beyond that of others. The second test uses f32, whose coarser steps put the nearest values
 * elsewhere, and evaluates two cases at compile time.
 */
#include "platform/saturate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr f32 kNan = std::numeric_limits<f32>::quiet_NaN();
constexpr f32 kInf = std::numeric_limits<f32>::infinity();

// Each row: the value, then what i32, u32, i16, u8 and i64 make of it (NaN
// asked to give 7 for i32, 0 elsewhere).
struct SaturateCase {
  // Printed when a check fails, to name the row.
  const char* what;
  f64 value;
  i32 asI32;
  u32 asU32;
  i16 asI16;
  u8 asU8;
  i64 asI64;
};

// f64 can hold fractions beside the i32 and u32 limits, so those rows stand less than 1 from the
// edge. For i16, 32767.9 is below 32768 and truncates to 32767, while 32768.0 saturates to the
// same result. Near 2^63 an f64 has no fractions, so the i64 rows use the powers of two
// themselves.
TEST(Saturate, NanInfinitiesAndTheEdgesOfEachType) {
  constexpr i32 kI32Max = std::numeric_limits<i32>::max(), kI32Min = std::numeric_limits<i32>::min();
  constexpr i64 kI64Max = std::numeric_limits<i64>::max(), kI64Min = std::numeric_limits<i64>::min();
  const SaturateCase cases[] = {
      {"NaN", std::nan(""), 7, 0, 0, 0, 0},
      {"+Inf", HUGE_VAL, kI32Max, 0xFFFFFFFFu, 32767, 255, kI64Max},
      {"-Inf", -HUGE_VAL, kI32Min, 0, -32768, 0, kI64Min},
      {"-0.0", -0.0, 0, 0, 0, 0, 0},
      {"-0.75 truncates toward zero", -0.75, 0, 0, 0, 0, 0},
      {"-1.5", -1.5, -1, 0, -1, 0, -1},
      {"just inside the top of i16", 32767.9, 32767, 32767, 32767, 255, 32767},
      {"just past the top of i16", 32768.0, 32768, 32768, 32767, 255, 32768},
      {"just inside the bottom of i16", -32768.9, -32768, 0, -32768, 0, -32768},
      {"just past the bottom of i16", -32769.0, -32769, 0, -32768, 0, -32769},
      {"just inside the top of i32", 2147483647.5, kI32Max, 2147483647u, 32767, 255, 2147483647},
      {"just past the top of i32", 2147483648.0, kI32Max, 2147483648u, 32767, 255, 2147483648},
      {"just inside the bottom of i32", -2147483648.5, kI32Min, 0, -32768, 0, -2147483648},
      {"just past the bottom of i32", -2147483649.0, kI32Min, 0, -32768, 0, -2147483649},
      {"just inside the top of u32", 4294967295.5, kI32Max, 0xFFFFFFFFu, 32767, 255, 4294967295},
      {"just past the top of u32", 4294967296.0, kI32Max, 0xFFFFFFFFu, 32767, 255, 4294967296},
      {"just past the top of i64", 9223372036854775808.0, kI32Max, 0xFFFFFFFFu, 32767, 255, kI64Max},
      {"the bottom of i64", -9223372036854775808.0, kI32Min, 0, -32768, 0, kI64Min},
      {"256 past u8", 256.0, 256, 256, 256, 255, 256},
  };
  for (const SaturateCase& c : cases) {
    // The 7 may show only in the NaN row; any other row giving it would mean NaN was wrongly
    // detected.
    EXPECT_EQ(SaturateToInt<i32>(c.value, 7), c.asI32) << c.what;
    EXPECT_EQ(SaturateToInt<u32>(c.value), c.asU32) << c.what;
    EXPECT_EQ(SaturateToInt<i16>(c.value), c.asI16) << c.what;
    EXPECT_EQ(SaturateToInt<u8>(c.value), c.asU8) << c.what;
    EXPECT_EQ(SaturateToInt<i64>(c.value), c.asI64) << c.what;
  }
}

TEST(Saturate, FloatInputsMeetTheEdgesWhereFloatsCanStand) {
  // The largest float below 2^31 is 2^31 - 128; the next one up is 2^31.
  const f32 belowTop = std::nextafter(2147483648.0f, 0.0f);
  // 2147483648 - 128 = 2147483520: still in range, so it is converted and not clamped.
  EXPECT_EQ(SaturateToInt<i32>(belowTop), 2147483520);
  EXPECT_EQ(SaturateToInt<i32>(2147483648.0f), std::numeric_limits<i32>::max());
  // -2^31 is itself the smallest i32, so value and limit agree; the next float down is already out
  // of range and gives the same result.
  EXPECT_EQ(SaturateToInt<i32>(-2147483648.0f), std::numeric_limits<i32>::min());
  EXPECT_EQ(SaturateToInt<i32>(std::nextafter(-2147483648.0f, -kInf)), std::numeric_limits<i32>::min());
  EXPECT_EQ(SaturateToInt<i32>(kNan, -1), -1);
  EXPECT_EQ(SaturateToInt<u64>(kInf), std::numeric_limits<u64>::max());
  // Floats just below 2^64 are 2^40 apart, so the largest one in range is 2^64 - 2^40.
  EXPECT_EQ(SaturateToInt<u64>(std::nextafter(18446744073709551616.0f, 0.0f)), 18446742974197923840u);
  EXPECT_EQ(SaturateToInt<i8>(-kInf), -128);
  // Fails the build, not the run, if the function stops being usable in constant expressions.
  static_assert(SaturateToInt<i16>(1e9f) == 32767 && SaturateToInt<u16>(-5.0f) == 0);
}

}  // namespace
