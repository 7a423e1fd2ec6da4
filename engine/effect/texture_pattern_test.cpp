// Texture patterns: frame positions per kind, rectangles, start and wrap,
// data that would divide by zero, and the particle update writing the UVs.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "engine/effect/effect_element_test_support.h"
#include "engine/effect/particle_module.h"

namespace orgl::pattern_test {
namespace {

// A pattern record with frames n (U0 = n, V0 = 10 n, U1 = n + 1, V1 = 10 n + 1).
class Pattern {
 public:
  Pattern(i32 kind, f32 speed, u32 frames) : m_words(4 + 4 * frames) {
    std::memcpy(&m_words[0], &kind, 4);
    std::memcpy(&m_words[2], &speed, 4);
    std::memcpy(&m_words[3], &frames, 4);
    for (u32 i = 0; i < frames; ++i) {
      const f32 rect[4] = {f32(i), 10.0f * f32(i), f32(i) + 1.0f, 10.0f * f32(i) + 1.0f};
      std::memcpy(&m_words[4 + 4 * i], rect, sizeof rect);
    }
  }
  void SetScroll(i16 su, i16 sv) {
    const i16 s[2] = {su, sv};
    std::memcpy(&m_words[2], s, sizeof s);
  }
  void SetFrame(u32 i, std::array<f32, 4> r) { std::memcpy(&m_words[4 + 4 * i], r.data(), 16); }
  const S_TEXTURE_PATTERN* Get() const { return reinterpret_cast<const S_TEXTURE_PATTERN*>(m_words.data()); }
  const S_TEXTURE_PATTERN_ROW& Row() const { return TexturePatternOperations[static_cast<u32>(Get()->kind)]; }

 private:
  std::vector<u32> m_words;
};

std::array<f32, 4> Rect(const Pattern& p, u32 frame, f32 time = 0.0f) {
  std::array<f32, 4> r{};
  p.Row().rectangle(p.Get(), r.data(), frame, time);
  return r;
}

TEST(TexturePattern, LoopByTimeStartsOnTheStartFrameAndComesBackAfterOneCycle) {
  const Pattern p(1, 4.0f, 8);  // 8 frames at 4 per second: a 2 s cycle
  S_PATTERN_STATE s{};
  p.Row().start(p.Get(), &s, 3);
  EXPECT_EQ(s.startFrame, 3u);
  s.time = 0.0f;
  p.Row().update(p.Get(), &s);
  EXPECT_EQ(s.position, 3.0f);
  s.time = 0.5f;
  p.Row().update(p.Get(), &s);
  EXPECT_EQ(s.position, 5.0f);
  s.time = 1.5f;  // 6 frames on: wraps past the last
  p.Row().update(p.Get(), &s);
  EXPECT_EQ(s.position, 1.0f);
  s.time = 2.0f;
  p.Row().update(p.Get(), &s);
  EXPECT_EQ(s.position, 3.0f);
  EXPECT_EQ(p.Row().positionAt(p.Get(), nullptr, 3, 0.5f, 0.0f), 5.0f);
}

TEST(TexturePattern, LoopOverLifeRunsSFramesPerLife) {
  const Pattern p(2, 4.0f, 8);
  S_PATTERN_STATE s{0, 0.0f, 2.0f, 1.0f};  // half the life: two frames on
  p.Row().update(p.Get(), &s);
  EXPECT_EQ(s.position, 2.0f);
  EXPECT_EQ(p.Row().positionAt(p.Get(), nullptr, 7, 1.0f, 2.0f), 1.0f);
  s.life = 0.0f;  // no life: position 0, not NaN
  p.Row().update(p.Get(), &s);
  EXPECT_EQ(s.position, 0.0f);
}

TEST(TexturePattern, StepPerUpdateShowsEachFrameSTimes) {
  const Pattern p(3, 2.0f, 3);
  S_PATTERN_STATE s{};
  p.Row().start(p.Get(), &s, 0);
  std::vector<f32> shown;
  for (int i = 0; i < 7; ++i) {
    shown.push_back(Rect(p, static_cast<u32>(s.position))[0]);
    p.Row().update(p.Get(), &s);
  }
  EXPECT_EQ(shown, (std::vector<f32>{0, 0, 1, 1, 2, 2, 0}));
  // start(i) = truncate(fmod(i S, F S)); wrap(i) = truncate((i mod F) S).
  p.Row().start(p.Get(), &s, 4);
  EXPECT_EQ(s.startFrame, 2u);
  EXPECT_EQ(s.position, 2.0f);
  EXPECT_EQ(p.Row().wrap(p.Get(), 4), 2u);
  EXPECT_EQ(p.Row().positionAt(p.Get(), nullptr, 0, 5.0f, 0.0f), 0.0f);
}

TEST(TexturePattern, ScrollWrapsAtWholeTextureUnits) {
  for (f32 width : {1.0f, 0.25f}) {
    Pattern p(4, 0.0f, 1);
    p.SetScroll(1024, -2048);
    p.SetFrame(0, {0.0f, 0.0f, width, width});
    const std::array<f32, 4> half = Rect(p, 0, 0.5f);
    EXPECT_FLOAT_EQ(half[0], 0.5f) << width;
    EXPECT_FLOAT_EQ(half[2], width + 0.5f) << width;
    EXPECT_FLOAT_EQ(half[1], 0.0f) << width;  // -1 is a whole unit
    EXPECT_FLOAT_EQ(Rect(p, 0, 1.0f)[0], 0.0f) << width;
    EXPECT_FLOAT_EQ(Rect(p, 0, 1.25f)[0], 0.25f) << width;
  }
  // A frame of no width does not scroll (nothing to wrap at).
  Pattern flat(4, 0.0f, 1);
  flat.SetScroll(1024, 1024);
  flat.SetFrame(0, {0.5f, 0.5f, 0.5f, 0.5f});
  EXPECT_EQ(Rect(flat, 0, 0.3f), (std::array<f32, 4>{0.5f, 0.5f, 0.5f, 0.5f}));
}

TEST(TexturePattern, StartIndicesWrapAndFramesFromParticlesAreClamped) {
  for (i32 kind : {0, 1, 2, 4}) {
    const Pattern p(kind, 1.0f, 5);
    S_PATTERN_STATE s{};
    p.Row().start(p.Get(), &s, 12);
    EXPECT_EQ(s.startFrame, 2u) << kind;
    EXPECT_EQ(s.position, 2.0f) << kind;
    EXPECT_EQ(p.Row().wrap(p.Get(), 12), 2u) << kind;
    EXPECT_EQ(Rect(p, 2)[1], 20.0f) << kind;
    EXPECT_EQ(Rect(p, 9)[1], 40.0f) << kind;  // past the last frame: the last
  }
  EXPECT_EQ(Rect(Pattern(3, 2.0f, 3), 100)[0], 2.0f);
}

TEST(TexturePattern, NoFramesOrNoSpeedShowTheWholeTexture) {
  const std::array<f32, 4> whole = {0.0f, 0.0f, 1.0f, 1.0f};
  for (i32 kind = 0; kind < 5; ++kind) {
    const Pattern p(kind, 3.0f, 0);
    S_PATTERN_STATE s{7, 0.0f, 1.0f, 5.0f};
    p.Row().start(p.Get(), &s, 7);
    EXPECT_EQ(s.startFrame, 0u) << kind;
    p.Row().update(p.Get(), &s);
    EXPECT_EQ(s.position, 0.0f) << kind;
    EXPECT_EQ(p.Row().wrap(p.Get(), 7), 0u) << kind;
    EXPECT_EQ(Rect(p, 0), whole) << kind;
  }
  const Pattern still(3, 0.0f, 4);
  S_PATTERN_STATE s{};
  still.Row().start(still.Get(), &s, 2);
  still.Row().update(still.Get(), &s);
  EXPECT_EQ(s.position, 0.0f);
  EXPECT_EQ(Rect(still, 1), whole);
}

// The element update advances the particle's pattern state (which overlaps
// its life and age) and writes the frame's UVs.
TEST(TexturePattern, ParticleUpdateWritesTheFramesRectangle) {
  talv::fixtures::XfElement el;
  el.patternKind = 1;
  el.patternSpeed = 2.0f;
  el.patternFrames = {{0.0f, 0.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 1.0f, 0.5f}, {0.0f, 0.5f, 0.5f, 1.0f}};
  test::ElementBody body({el});
  ASSERT_TRUE(body.Created());
  S_EFFECT_ELEMENT* e = body.Element();
  S_EFFECT_PARTICLE* p = EmitParticle(e, 0.0f);
  ASSERT_NE(p, nullptr);
  test::FloatAt(p, 104) = 10.0f;  // life
  UpdateParticles(e, 0.5f, false);
  EXPECT_EQ(test::FloatAt(p, 100), 1.0f);
  EXPECT_EQ((std::array<f32, 4>{p->uv[0], p->uv[1], p->uv[2], p->uv[3]}), (std::array<f32, 4>{0.5f, 0.0f, 1.0f, 0.5f}));
  UpdateParticles(e, 1.0f, false);  // 3 frames on: back to frame 0
  EXPECT_EQ(test::FloatAt(p, 100), 0.0f);
  EXPECT_EQ(p->uv[2], 0.5f);
}

}  // namespace
}  // namespace orgl::pattern_test
