#pragma once
// Environment modifiers: small objects that rewrite fields of a 597-float
// environment block (the scene view's layout) before a view takes it. The
// owner builds one, sets `enabled` (and the variant), applies it once.
// A disabled modifier leaves the block untouched.
#include <span>

#include "platform/types.h"

inline constexpr u32 kEnvModifierBlockFloats = 597;
using EnvModifierBlock = std::span<f32, kEnvModifierBlockFloats>;

class CEnvModifier {
 public:
  CEnvModifier() = default;
  virtual ~CEnvModifier() = default;
  CEnvModifier(const CEnvModifier&) = delete;
  CEnvModifier& operator=(const CEnvModifier&) = delete;

  virtual void Apply(EnvModifierBlock block) const = 0;

  u32 enabled = 0;
};

// The talk scene's look at place 0: three light colours set from
// hue, saturation and value (floats 104-106 and 115-117, 422-424) with
// floats 35, 112, 113, 118 and 425.
class CEnvDirectionModifier final : public CEnvModifier {
 public:
  void Apply(EnvModifierBlock block) const override;
};

// A talk place's light: nine values scaled (by the variant, zero or not), a
// fixed light direction (yaw -165 degrees) in floats 12-14, floats 393-395
// and 67 set.
class CEnvScaleModifier final : public CEnvModifier {
 public:
  void Apply(EnvModifierBlock block) const override;

  u32 variant = 0;
};
