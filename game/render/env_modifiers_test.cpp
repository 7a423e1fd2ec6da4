// Environment modifiers: disabled ones leave the block alone, the scale
// modifier compounds, and the direction modifier's colours.
#include "game/render/env_modifiers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

namespace {

using Block = std::array<f32, kEnvModifierBlockFloats>;

// Values run from 1.0 to 4.0 in steps of 0.25 and repeat after 13 floats. None is zero, so a
// wrongly scaled float cannot hide.
Block Numbered() {
  Block b;
  for (u32 i = 0; i < b.size(); ++i) b[i] = 1.0f + 0.25f * static_cast<f32>(i % 13);
  return b;
}

TEST(EnvModifiers, DisabledModifiersLeaveTheBlockByteForByte) {
  const Block original = Numbered();
  Block block = original;
  CEnvScaleModifier scale;
  CEnvDirectionModifier direction;
  // Only the variant is set; enabled stays 0, so a variant alone must not switch the modifier on.
  scale.variant = 1;
  scale.Apply(block);
  direction.Apply(block);
  EXPECT_EQ(std::memcmp(block.data(), original.data(), sizeof block), 0);
}

TEST(EnvModifiers, ScaleTwiceScalesTwice) {
  struct Field {
    u32 index;
    f32 factor0;  // variant 0
    f32 factor1;  // any other variant
  };
  const Field fields[] = {{172, 0.2f, 0.5f}, {58, 0.4f, 0.3f},  {161, 1.3f, 1.3f},  {45, 5.0f, 2.0f},
                          {165, 6.0f, 3.0f}, {180, 1.1f, 1.0f}, {392, 0.1f, 0.1f}};
  // Using 7 rather than 1 shows that the variant is tested for non-zero, not compared with 1.
  for (const u32 variant : {0u, 7u}) {
    const Block original = Numbered();
    Block block = original;
    CEnvScaleModifier scale;
    scale.enabled = 1;
    scale.variant = variant;
    scale.Apply(block);
    // Float 172 with variant 0 ends at 0.2 * 0.2 = 0.04 of its start, while assigned floats come
    // out as after one call.
    scale.Apply(block);
    for (const Field& f : fields) {
      const f32 k = variant ? f.factor1 : f.factor0;
      EXPECT_FLOAT_EQ(block[f.index], original[f.index] * k * k) << f.index << " variant " << variant;
    }
    // Set, not scaled: a unit direction at yaw -165 degrees and four constants.
    EXPECT_NEAR(block[12], -std::sin(-165.0f * 0.017453292f), 1e-5f);
    EXPECT_NEAR(block[13], 0.0f, 1e-6f);
    EXPECT_NEAR(block[14], -std::cos(-165.0f * 0.017453292f), 1e-5f);
    EXPECT_EQ(block[393], 0.9f);
    EXPECT_EQ(block[394], 0.7f);
    EXPECT_EQ(block[395], 0.25f);
    EXPECT_EQ(block[67], 0.005f);
    // Everything else untouched.
    for (const u32 i : {0u, 11u, 15u, 46u, 166u, 391u, 396u, 596u}) EXPECT_EQ(block[i], original[i]) << i;
  }
}

TEST(EnvModifiers, DirectionModifierSetsThreeColours) {
  Block block = Numbered();
  const Block original = block;
  CEnvDirectionModifier direction;
  direction.enabled = 1;
  direction.Apply(block);
  // HSV (0.054, 0.69, 16.75): value above 1 passes through as the red.
  EXPECT_FLOAT_EQ(block[115], 16.75f);
  // The lowest channel is value * (1 - saturation) = 16.75 * 0.31 = 5.1925. Hue 0.054 lies between
  // red and yellow, so that channel is blue.
  EXPECT_NEAR(block[117], 16.75f * (1.0f - 0.69f), 1e-4f);
  EXPECT_LT(block[117], block[116]);
  EXPECT_LT(block[116], block[115]);
  EXPECT_EQ(block[118], 1.0f);
  // HSV (0.615, 0.4, 0.01): a blue, value 0.01.
  EXPECT_FLOAT_EQ(block[424], 0.01f);
  // Hue 0.615 lies between cyan and blue, which makes red the lowest channel.
  EXPECT_NEAR(block[422], 0.01f * 0.6f, 1e-6f);
  EXPECT_EQ(block[425], 1.0f);
  EXPECT_FLOAT_EQ(block[106], 0.03f);
  EXPECT_EQ(block[35], 0.2f);
  EXPECT_EQ(block[112], 0.97f);
  EXPECT_EQ(block[113], 0.57f);
  // These are neighbours of written floats, to catch a write that runs one too far. 107 also shows
  // that the colour at 104 sets no fourth float.
  for (const u32 i : {34u, 36u, 103u, 107u, 114u, 119u, 421u, 426u}) EXPECT_EQ(block[i], original[i]) << i;
}

}  // namespace
