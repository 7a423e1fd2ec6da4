// What the interface's families share: range boundaries, the stream play
// checks and the creation pattern in caller memory.
#include "sound/orsl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// Bounds count as inside each range here, and the failing values lie just past them. NaN is tried
// as well because it fails all ordered comparisons: a check written as "below the low end or above
// the high end" would let it through.
TEST(OrslInterface, RangeBoundaries) {
  EXPECT_TRUE(OrslIsFade(30000));
  EXPECT_FALSE(OrslIsFade(30001));
  EXPECT_TRUE(OrslIsPitch(-2.0f));
  EXPECT_TRUE(OrslIsPitch(1.0f));
  EXPECT_FALSE(OrslIsPitch(-2.01f));
  EXPECT_FALSE(OrslIsPitch(1.01f));
  EXPECT_FALSE(OrslIsPitch(NAN));
  EXPECT_TRUE(OrslIsLowPass(24000));
  EXPECT_TRUE(OrslIsLowPass(0));
  EXPECT_FALSE(OrslIsLowPass(24001));
  EXPECT_TRUE(OrslIsLevel(0.0f));
  EXPECT_TRUE(OrslIsLevel(1.0f));
  EXPECT_FALSE(OrslIsLevel(-0.01f));
  EXPECT_FALSE(OrslIsLevel(NAN));
  EXPECT_TRUE(OrslIsPan(-1.0f));
  EXPECT_FALSE(OrslIsPan(1.5f));
  const f32 finite[3] = {1, 2, 3}, infinite[3] = {1, INFINITY, 3}, nan[3] = {1, 2, NAN};
  EXPECT_TRUE(OrslIsFiniteVector(finite));
  EXPECT_FALSE(OrslIsFiniteVector(infinite));
  EXPECT_FALSE(OrslIsFiniteVector(nan));
}

TEST(OrslInterface, StreamPlayBlockChecks) {
  // A full valid set: layers 0 to 5 once each, with the levels 0 and 1 among them. The three
  // arrays after it each break one rule: a layer past 5, a repeated layer, a level above 1.
  const SOrslLayerLevel six[6] = {{0, 1}, {1, 0.5f}, {2, 0}, {3, 1}, {4, 1}, {5, 1}};
  const SOrslLayerLevel layer6[1] = {{6, 1}};
  const SOrslLayerLevel twice[2] = {{2, 1}, {2, 0.5f}};
  const SOrslLayerLevel loud[1] = {{1, 1.5f}};
  struct Case {
    const char* name;
    SOrslStreamPlayBlock block;
    bool ok;
  };
  // The flags decide which optional values count. A pitch of -2.01 fails with kOrslPlayPitch set
  // and passes without it, while a fade of 30001 fails even with no flags.
  auto block = [](u32 flags, f32 volume, f32 pitch, f32 send, u32 lowPass, u32 fade, u32 count,
                  const SOrslLayerLevel* layers) {
    SOrslStreamPlayBlock b{};
    b.flags = flags;
    b.volume = volume;
    b.pitch = pitch;
    b.sendLevel = send;
    b.lowPassHz = lowPass;
    b.fadeInMs = fade;
    b.layerCount = count;
    b.layers = layers;
    return b;
  };
  constexpr u32 kAll = kOrslPlayVolume | kOrslPlayPitch | kOrslPlaySendLevel | kOrslPlayLowPass;
  const Case cases[] = {
      {"all at their limits", block(kAll, 1, -2, 1, 24000, 30000, 6, six), true},
      {"fade 30001", block(0, 0, 0, 0, 0, 30001, 0, nullptr), false},
      {"pitch -2.01", block(kOrslPlayPitch, 0, -2.01f, 0, 0, 0, 0, nullptr), false},
      {"pitch -2.01 not given", block(0, 0, -2.01f, 0, 0, 0, 0, nullptr), true},
      {"low-pass 24001", block(kOrslPlayLowPass, 0, 0, 0, 24001, 0, 0, nullptr), false},
      {"volume 1.01", block(kOrslPlayVolume, 1.01f, 0, 0, 0, 0, 0, nullptr), false},
      {"send level NaN", block(kOrslPlaySendLevel, 0, 0, NAN, 0, 0, 0, nullptr), false},
      {"layer 6", block(0, 0, 0, 0, 0, 0, 1, layer6), false},
      {"one layer twice", block(0, 0, 0, 0, 0, 0, 2, twice), false},
      {"layer level above 1", block(0, 0, 0, 0, 0, 0, 1, loud), false},
      {"pairs missing", block(0, 0, 0, 0, 0, 0, 1, nullptr), false},
  };
  for (const Case& c : cases) EXPECT_EQ(OrslCheckStreamPlayBlock(&c.block), c.ok) << c.name;
  EXPECT_FALSE(OrslCheckStreamPlayBlock(nullptr));
  // Single-layer setters allow repeats.
  EXPECT_TRUE(OrslCheckLayerLevels(twice, 2, false));
}

// A family object whose initialisation fails on request.
struct Toy {
  // The counters are static so that they can be read after the object is gone. They add up over
  // the whole test, so the expected values further down include the earlier steps.
  static inline int terms = 0;
  static inline int destroyed = 0;
  u8* extra = nullptr;
  void Term() { ++terms; }
  ~Toy() { ++destroyed; }
};

TEST(OrslInterface, CreationInCallerMemory) {
  const u32 size = OrslObjectSize<Toy>() + 32;
  void* memory = std::aligned_alloc(16, size);
  auto init = [](i32 result) {
    return [result](Toy* toy, u8* extra) {
      toy->extra = extra;
      return result;
    };
  };
  // Starts as a non-null junk pointer, so the null check after the refused call proves that the
  // call itself cleared it.
  Toy* out = reinterpret_cast<Toy*>(&out);
  EXPECT_EQ(OrslCreateInBlock(&out, true, memory, size - 1, size, init(kOrslOk)), kOrslBadArgument);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(OrslCreateInBlock(&out, false, memory, size, size, init(kOrslOk)), kOrslBadArgument);
  // Four bytes past a 16-byte boundary: the size is right, but the block is misaligned.
  EXPECT_EQ(OrslCreateInBlock(&out, true, static_cast<u8*>(memory) + 4, size, size, init(kOrslOk)), kOrslBadArgument);
  EXPECT_EQ(OrslCreateInBlock<Toy>(nullptr, true, memory, size, size, init(kOrslOk)), kOrslBadArgument);
  // The refused arguments must not lead to a Toy being built and torn down.
  EXPECT_EQ(Toy::destroyed, 0);

  // When init fails, its own error comes back, and the half-built object gets one Term and one
  // destructor call.
  EXPECT_EQ(OrslCreateInBlock(&out, true, memory, size, size, init(kOrslDeviceFailure)), kOrslDeviceFailure);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Toy::terms, 1);
  EXPECT_EQ(Toy::destroyed, 1);

  ASSERT_EQ(OrslCreateInBlock(&out, true, memory, size, size, init(kOrslOk)), kOrslOk);
  EXPECT_EQ(static_cast<void*>(out), memory);
  EXPECT_EQ(out->extra, static_cast<u8*>(memory) + OrslObjectSize<Toy>());
  // Destroying hands the block back without freeing it, so the test still owns it and frees it at
  // the end. Both counters reach 2: one from the failed creation, one from here.
  EXPECT_EQ(OrslDestroyInBlock(out), memory);
  EXPECT_EQ(Toy::terms, 2);
  EXPECT_EQ(Toy::destroyed, 2);
  EXPECT_EQ(OrslDestroyInBlock<Toy>(nullptr), nullptr);
  std::free(memory);
}

}  // namespace
