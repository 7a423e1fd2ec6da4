#pragma once
// Float -> integer for values from outside: decoded samples, numbers read
// from files, saves and scripts, and what is worked out from them. A plain
// cast of NaN or of a value beyond the integer type is undefined; this one
// gives `nanValue` for NaN, the type's ends beyond them (infinities too),
// and truncates toward zero in between, as the cast does.
#include <concepts>
#include <limits>

#include "platform/types.h"

template <std::integral I, std::floating_point F>
  requires(!std::same_as<I, bool>)
[[nodiscard]] constexpr I SaturateToInt(F x, I nanValue = 0) {
  using Limits = std::numeric_limits<I>;
  // 2^digits is exact in any floating type: the first value past the top.
  constexpr F kPastTop = static_cast<F>(static_cast<I>(I{1} << (Limits::digits - 1))) * F{2};
  constexpr F kBottom = static_cast<F>(Limits::min());
  if (x != x) return nanValue;
  if (x >= kPastTop) return Limits::max();
  if (x <= kBottom) return Limits::min();
  return static_cast<I>(x);
}
