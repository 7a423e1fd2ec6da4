// The ambient-occlusion shader: its pass lists, targets and their failure
// paths, blur widths and kernel constants, parameter sets, the compute
// blur's dispatch, the technique-word setters and the noise texture.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/shader/hbao_shader.h"
#include "engine/shader/scene_environment.h"
#include "engine/shader/shader_test_fixture.h"

namespace orgl::hbao_test {
namespace {

using Ao = CHorizonBasedAmbientOcclusionShader;
using ::talv::fixtures::ShaderFilePass;
using ::talv::fixtures::ShaderFileSpec;

// A technique record of `size` bytes with the given words set.
std::vector<u8> Technique(u32 size, std::map<u32, u32> words) {
  // A key is a word index, not a byte offset, and nothing checks it against the size, so 4 * i + 3
  // must lie inside the record. Words are stored low byte first: {8, 1} puts the 1 in byte 32.
  // Words not named stay zero.
  std::vector<u8> bytes(size, 0);
  for (auto [i, w] : words)
    for (u32 b = 0; b < 4; ++b) bytes[4 * i + b] = u8(w >> (8 * b));
  return bytes;
}

// Seven passes (the pass kinds), the last two with a compute shader; the
// pass textures 128-132 at samplers 0-4 and the compute sources at 5, 6.
ShaderFileSpec AoSpec(std::vector<std::vector<u8>> techniques, u32 techniqueSize, u32 passCount = 7) {
  using plat::dxbc::ProgramType;
  // Builds on the simple spec and replaces what the ambient-occlusion shader depends on. One
  // record in `techniques` is one technique, and techniqueSize must equal the byte size of those
  // records, as the callers arrange by passing the same number twice.
  ShaderFileSpec spec = ::talv::testing::SimpleSpec();
  spec.profiles = {0x41, 0x10041, 0, 0, 0, 0x100041};
  spec.shaders[0] = {::talv::fixtures::ShaderWithConstants(ProgramType::Vertex, {"vResolutionParam"})};
  spec.shaders[1] = {::talv::fixtures::ShaderWithConstants(ProgramType::Pixel, {"vResolutionParam", "vBlurParam"})};
  spec.shaders[5] = {::talv::fixtures::MinimalShaderBytes(ProgramType::Compute)};
  spec.passCount = passCount;
  spec.techniqueSize = techniqueSize;
  spec.stateRecords[6] = std::move(techniques);
  spec.textureLists = {{0,
                        {{128, 128, 0, 0, "sSource"},
                         {129, 129, 1, 0, "sNormal"},
                         {130, 130, 2, 0, "sNoise"},
                         {131, 131, 3, 0, "sBlur"},
                         {132, 132, 4, 0, "sReference"}}},
                       {0, {{128, 128, 5, 0, "csSource"}, {131, 131, 6, 0, "csBlur"}}}};
  spec.computeTextureList = 1;
  // The simple spec's own passes would shift the table, which has to hold exactly passCount passes
  // per technique, one technique after another. The loop counts stateRecords[6] because
  // `techniques` has been moved from by now.
  spec.passes.clear();
  for (size_t t = 0; t < spec.stateRecords[6].size(); ++t)
    for (u32 k = 0; k < passCount; ++k) {
      ShaderFilePass pass;
      // The last entry indexes shaders[5], the compute list: 0 picks its one shader for kinds 5
      // and 6, and -1 means none. With a passCount of 2 just kinds 0 and 1 get a pass, which the
      // failure test relies on.
      pass.shaders = {0, 0, -1, -1, -1, i16(k >= 5 ? 0 : -1)};
      spec.passes.push_back(pass);
    }
  return spec;
}

class AoShaderTest : public ::talv::testing::ShaderObjectTest {
 protected:
  // EXPECT_NE records a failure but still returns the null pointer, because ASSERT macros cannot
  // be used in a function that returns a value. A caller that goes on to use the shader checks it
  // with ASSERT_NE.
  Ao* MakeAo(const ShaderFileSpec& spec) {
    CShader* s = Make<Ao>(spec);
    EXPECT_NE(s, nullptr);
    return static_cast<Ao*>(s);
  }
  // The texture goes onto the fixture's resource list, so a test uses the pointer without
  // releasing it. A target that a compute pass writes needs `uav`, since the dispatch test reads
  // m_uavs[0] from it.
  CDX11Texture* Target(u32 width, u32 height, bool uav = false) {
    CDX11Texture* t = uav ? device->CreateTextureWithUav(width, height, 1, 0, 0, 0)
                          : device->CreateTargetTexture(width, height, 1, 0, 0, 0, false, 1, false);
    EXPECT_NE(t, nullptr);
    resources.push_back(t);
    return t;
  }
  // Reads the list that ResolvePassCount last built, so options changed since then do not show
  // until it is called again, and after EndPass the result is empty.
  static std::vector<u32> Kinds(const Ao* s) {
    std::vector<u32> kinds;
    for (u32 i = 0; i < s->GetPassListCount(); ++i) kinds.push_back(s->GetPassKind(i));
    return kinds;
  }
};

// Walks one shader through its options and rebuilds the list after each group of changes. The
// position in the list is what BeginPass takes, while the kind says what the pass does: in the
// list {2, 5, 6}, index 1 is kind 5.
TEST_F(AoShaderTest, PassListsFollowTheOptions) {
  // Record 0 asks for the linear-depth pass; record 1 is what switching it
  // off requests (word 8 follows).
  Ao* s = MakeAo(AoSpec({Technique(64, {{0, 1}}), Technique(64, {{8, 1}})}, 64));
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->Begin());
  EXPECT_EQ(s->ResolvePassCount(), 5u);
  EXPECT_EQ(Kinds(s), (std::vector<u32>{0, 1, 2, 3, 4}));
  s->SetLinearDepthTarget(nullptr, true);
  s->SetSecondTarget(nullptr, true);
  s->ResolvePassCount();
  EXPECT_EQ(Kinds(s), (std::vector<u32>{2, 3, 4}));  // both skipped

  // The skip flags are cleared first, so that kinds 0 and 1 can now vanish just because of the two
  // options switched off below. The technique index then proves that the changed request picked
  // record 1.
  s->SetLinearDepthTarget(nullptr, false);
  s->SetSecondTarget(nullptr, false);
  s->SetLinearDepth(false);
  s->SetInterleaved(false);
  s->ResolvePassCount();
  EXPECT_EQ(s->m_indices[CShader::eSB_TECHNIQUE], 1u);
  EXPECT_EQ(Kinds(s), (std::vector<u32>{2, 3, 4}));
  // The compute blur needs its target.
  s->SetComputeBlur(true);
  s->ResolvePassCount();
  EXPECT_EQ(Kinds(s), (std::vector<u32>{2, 3, 4}));
  // Without a target the request falls back to the pixel blur, kinds 3 and 4. Once the target is
  // set, kinds 5 and 6 take their places and the occlusion pass stays in front.
  s->SetComputeBlurTarget(Target(16, 16, true));
  s->ResolvePassCount();
  EXPECT_EQ(Kinds(s), (std::vector<u32>{2, 5, 6}));
  s->EndPass();
  EXPECT_EQ(s->GetPassListCount(), 0u);
  s->End();
}

TEST_F(AoShaderTest, PassesOpenTheirTargetsAndRestoreTheState) {
  Ao* s = MakeAo(AoSpec({Technique(64, {{0, 1}})}, 64));
  ASSERT_NE(s, nullptr);
  CDX11Texture* linear = Target(32, 16);
  s->SetLinearDepthTarget(linear, false);
  // Blending starts enabled so that the pass has something to switch off and ResetPass something
  // to restore; had it been off, neither step could be seen.
  device->SetBlendEnable(0, true);
  ASSERT_TRUE(s->Begin());
  ASSERT_EQ(s->ResolvePassCount(), 5u);
  EXPECT_FALSE(s->BeginPass(5));  // beyond the list

  const std::vector<std::string> open = Record([&] { ASSERT_TRUE(s->BeginPass(0)); });
  EXPECT_TRUE(Has(open, "PushRenderTargets null 1 " + ::talv::testing::CLogTarget::Str(linear->GetSurface(0))));
  EXPECT_TRUE(Has(open, "SetBlendEnable 0 0"));
  EXPECT_FALSE(device->GetBlendEnable(0));
  const std::vector<std::string> close = Record([&] { s->ResetPass(); });
  EXPECT_TRUE(Has(close, "PopRenderTargets 1"));
  EXPECT_TRUE(device->GetBlendEnable(0));

  // Kind 1 without its target: nothing is opened or changed.
  const std::vector<std::string> missing = Record([&] { EXPECT_FALSE(s->BeginPass(1)); });
  // No ResetPass follows the refused BeginPass, so the missing target has to be noticed before any
  // state is touched. A blend change made earlier would stay in force for later draws.
  EXPECT_FALSE(Has(missing, "PushRenderTargets"));
  EXPECT_FALSE(Has(missing, "SetBlendEnable"));
  EXPECT_TRUE(device->GetBlendEnable(0));
  s->EndPass();
  s->End();
}

TEST_F(AoShaderTest, AFailedPassClosesTheTargetItOpened) {
  // The file holds passes 0 and 1 only: the occlusion pass cannot begin.
  Ao* s = MakeAo(AoSpec({Technique(64, {})}, 64, 2));
  ASSERT_NE(s, nullptr);
  // Target B serves the occlusion pass while interleaving is on, which is the default. The tests
  // that switch interleaving off supply target A instead.
  s->SetOcclusionTargetB(Target(16, 16));
  device->SetBlendEnable(0, true);
  ASSERT_TRUE(s->Begin());
  ASSERT_EQ(s->ResolvePassCount(), 4u);  // 1, 2, 3, 4
  // List index 1 is kind 2, for which the file has no pass. The failure comes after the target was
  // pushed, so the log holds both the push and the matching pop: BeginPass has to undo its own
  // work, because the caller gets false and does not call ResetPass.
  const std::vector<std::string> log = Record([&] { EXPECT_FALSE(s->BeginPass(1)); });
  EXPECT_TRUE(Has(log, "PushRenderTargets"));
  EXPECT_TRUE(Has(log, "PopRenderTargets 0"));
  EXPECT_TRUE(device->GetBlendEnable(0));
  // -1 means that no pass is open, so the EndPass and End below run as if the failed call had not
  // happened.
  EXPECT_EQ(s->m_currentPass, -1);
  s->EndPass();
  s->End();
}

// Two rounding rules share the limit of 33. With the mode off, an even width goes up to the next
// odd one, 16 to 17. With it on, the width goes up to the next value of the form 4k + 1, so 18
// becomes 21, 3 becomes 5, 17 stays and 0 becomes 1.
TEST_F(AoShaderTest, BlurWidthsAreOddAndAtMost33) {
  struct Row {
    u32 width;
    bool mode;
    u32 expected;
  };
  const Row rows[] = {{16, false, 17}, {18, true, 21}, {40, false, 33}, {40, true, 33},
                      {17, true, 17},  {0, true, 1},   {33, false, 33}, {3, true, 5}};
  for (const Row& r : rows) {
    Ao* s = MakeAo(AoSpec({Technique(64, {})}, 64));
    ASSERT_NE(s, nullptr);
    s->SetBlurMode(r.mode);
    s->SetBlurWidth(r.width, false);
    EXPECT_EQ(s->GetBlurWidth(), r.expected) << r.width << " mode " << r.mode;
    EXPECT_EQ(s->GetRequestedWord(4), r.expected);
    // A dynamic width requests 0 in word 4 instead of the number, so the technique is no longer
    // tied to one width and the value has to reach the shader through the constants.
    s->SetBlurWidth(r.width, true);
    EXPECT_EQ(s->GetRequestedWord(4), 0u);  // dynamic
  }
  // Switching the mode on re-applies its rule to the stored width.
  Ao* s = MakeAo(AoSpec({Technique(64, {})}, 64));
  // The mode is off on a new shader, so 18 becomes 19 first. Switching it on must update the
  // requested word as well as the width, or the next technique selection would still ask for 19.
  s->SetBlurWidth(18, false);
  EXPECT_EQ(s->GetBlurWidth(), 19u);
  s->SetBlurMode(true);
  EXPECT_EQ(s->GetBlurWidth(), 21u);
  EXPECT_EQ(s->GetRequestedWord(4), 21u);
}

TEST_F(AoShaderTest, BlurKernelOfWidth17InTheFilteredMode) {
  Ao* s = MakeAo(AoSpec({Technique(64, {}), Technique(64, {{5, 1}})}, 64));
  ASSERT_NE(s, nullptr);
  s->SetInterleaved(false);
  s->SetBlurMode(true);
  // The dynamic flag keeps word 4 at 0, which is what both records contain; a fixed request of 17
  // would match neither of them exactly.
  s->SetBlurWidth(17, true);
  s->SetBlurSharpness(4.0f);
  s->SetBlurTarget(Target(16, 8));
  ASSERT_TRUE(s->Begin());
  ASSERT_EQ(s->ResolvePassCount(), 3u);
  ASSERT_EQ(s->GetPassKind(1), 3u);
  // A pass can be begun without running the ones before it, so the occlusion pass at index 0 is
  // left out and needs no target here. CommitChanges must follow, since the values checked below
  // are read after it.
  ASSERT_TRUE(s->BeginPass(1));
  s->CommitChanges();
  const f32* blur = s->m_ownTable->Slot(Ao::eAO_BLUR).value.floats;
  // The first component is the reach on either side of the centre texel, (17 - 1) / 2 = 8. The
  // sharpness of 4 enters the third component as a plain factor, giving about 6.66.
  EXPECT_FLOAT_EQ(blur[0], 8.0f);
  EXPECT_FLOAT_EQ(blur[1], 1.442695f / 40.5f);
  EXPECT_FLOAT_EQ(blur[2], 1.6651093f * 4.0f);
  EXPECT_FLOAT_EQ(blur[3], 0.0f);
  const f32* resolution = s->m_ownTable->Slot(Ao::eAO_RESOLUTION).value.floats;
  EXPECT_EQ(resolution[0], 16.0f);  // the blur target's viewport
  EXPECT_EQ(resolution[3], 1.0f / 8.0f);
  s->ResetPass();
  s->EndPass();
  s->End();
}

// Word 10 is a mask with two bits for each group of sets: bits 0-1 for the radius, 2-3 for the ray
// and 4-5 for the occlusion sets. A group whose bits are clear gets one set; the others get the
// common count. So 0x0C with a count of 2 yields 1, 2 and 1.
TEST_F(AoShaderTest, ParameterSetsFollowTheMaskAndTheCount) {
  struct Row {
    u32 size;
    std::map<u32, u32> words;
    u32 radii, rays, occlusions;
  };
  // Word 12 occupies bytes 48 to 51, so a 48-byte record cannot hold it and the count falls back
  // to two. In the last row the requested 20 exceeds the storage, and eight sets are written.
  const Row rows[] = {
      {48, {{10, 0x3F}}, 2, 2, 2},           // shorter than 52 bytes: two sets
      {48, {{10, 0x0C}}, 1, 2, 1},           // only the ray sets vary
      {64, {{10, 0x3F}, {12, 5}}, 5, 5, 5},  // word 12
      {64, {{10, 0x30}, {12, 20}}, 1, 1, 8},  // the count is clamped to the 8 sets
  };
  for (const Row& r : rows) {
    Ao* s = MakeAo(AoSpec({Technique(r.size, r.words)}, r.size));
    ASSERT_NE(s, nullptr);
    s->SetInterleaved(false);
    s->SetOcclusionTargetA(Target(64, 32));
    S_CAMERA camera{};
    camera.nearZ = 1.0f;
    camera.farZ = 100.0f;
    camera.fieldOfView = 1.0f;
    camera.aspect = 2.0f;
    // The camera has to be set before the commit, because the radius sets are scaled by the view
    // extent derived from the field of view and the aspect ratio.
    s->SetCameraParameters(camera, S_VIEWPORT{64, 32, 0, 0, 0.0f, 1.0f});
    ASSERT_TRUE(s->Begin());
    ASSERT_EQ(s->ResolvePassCount(), 3u);
    ASSERT_TRUE(s->BeginPass(0));
    s->CommitChanges();
    // Uploaded ranges were cleared by the commit: read what was written.
    const auto* radius = static_cast<const S_FLOAT_VECTOR4*>(s->m_ownTable->Slot(Ao::eAO_RADIUS).value.storage);
    const auto* ray = static_cast<const S_FLOAT_VECTOR4*>(s->m_ownTable->Slot(Ao::eAO_RAY).value.storage);
    const auto* occ = static_cast<const S_FLOAT_VECTOR4*>(s->m_ownTable->Slot(Ao::eAO_OCC).value.storage);
    // Counts leading sets with a non-zero x and stops at the first zero, so it depends on
    // unwritten sets still being zero and on written ones having a non-zero x. The bound of 8
    // keeps it inside the storage.
    auto written = [](const S_FLOAT_VECTOR4* v) {
      u32 n = 0;
      while (n < 8 && v[n].x != 0.0f) ++n;
      return n;
    };
    EXPECT_EQ(written(radius), r.radii) << r.size;
    EXPECT_EQ(written(ray), r.rays) << r.size;
    EXPECT_EQ(written(occ), r.occlusions) << r.size;
    // With a field of view of 1 and an aspect of 2 this is about -1.0926. The two minus signs in
    // the radius scale cancel, so radius[0].z is positive: 1600 / 1.0926, about 1464.
    const f32 z = -std::tan(0.5f) * 2.0f;  // vViewParam.z
    EXPECT_FLOAT_EQ(radius[0].x, 2500.0f);
    EXPECT_FLOAT_EQ(radius[0].y, -1.0f / 2500.0f);
    EXPECT_FLOAT_EQ(radius[0].z, -0.5f * 50.0f * 64.0f / z);
    EXPECT_FLOAT_EQ(radius[0].w, 32.0f * 0.1f);
    EXPECT_FLOAT_EQ(ray[0].x, 8.0f);
    EXPECT_FLOAT_EQ(ray[0].w, std::tan(0.17453292f));
    EXPECT_FLOAT_EQ(occ[0].z, 64.0f);  // no noise texture: 1 x 1
    s->ResetPass();
    s->EndPass();
    s->End();
  }
}

TEST_F(AoShaderTest, CameraParameters) {
  Ao* s = MakeAo(AoSpec({Technique(64, {})}, 64));
  ASSERT_NE(s, nullptr);
  S_CAMERA camera{};
  camera.nearZ = 100.0f;  // reversed: near and far exchanged
  camera.farZ = 1.0f;
  camera.flags = kCameraReversedDepth;
  camera.fieldOfView = 1.0f;
  camera.aspect = 1.5f;
  s->SetCameraParameters(camera, S_VIEWPORT{8, 8, 0, 0, 0.25f, 0.75f});
  // The reversed flag makes the shader exchange the planes back, hence near 1 and far 100. The 0.5
  // is the viewport's depth span, 0.75 - 0.25, which gives d = 50.
  const f32 n = 1.0f, f = 100.0f, d = 0.5f * f * n;
  const f32* depth = s->m_ownTable->Slot(Ao::eAO_DEPTH).value.floats;
  // The two values form a line that turns a stored depth into a reciprocal distance. Here they are
  // -1.98 and 1.495: a depth of 0.25 gives 1.0, which is 1 / near, and 0.75 gives 0.01, which is 1
  // / far.
  EXPECT_FLOAT_EQ(depth[0], -(f - n) / d);
  EXPECT_FLOAT_EQ(depth[1], (0.75f * f - 0.25f * n) / d);
  EXPECT_FLOAT_EQ(depth[2], 0.9997f * 1.0f);
  const f32 t = std::tan(0.5f);
  const f32* view = s->m_ownTable->Slot(Ao::eAO_VIEW).value.floats;
  // Scale in x and y, offset in z and w: a coordinate u from 0 to 1 maps to u * view[0] + view[2],
  // running from -t * 1.5 to t * 1.5. The vertical scale is negative, so v = 0 is the top edge at
  // +t, and 0.5 gives zero on both axes.
  EXPECT_FLOAT_EQ(view[0], 2.0f * t * 1.5f);
  EXPECT_FLOAT_EQ(view[1], -2.0f * t);
  EXPECT_FLOAT_EQ(view[2], -t * 1.5f);
  EXPECT_FLOAT_EQ(view[3], t);
}

TEST_F(AoShaderTest, ComputeBlurDispatchAndBindings) {
  Ao* s = MakeAo(AoSpec({Technique(64, {})}, 64));
  ASSERT_NE(s, nullptr);
  s->SetInterleaved(false);
  s->SetComputeBlur(true);
  // The three targets differ in size on purpose, so the dispatch numbers show which one a pass
  // took its size from.
  CDX11Texture* output = Target(1280, 720, true);
  CDX11Texture* blur = Target(640, 360, true);
  CDX11Texture* occlusion = Target(64, 32);
  s->SetComputeBlurTarget(output);
  s->SetBlurTarget(blur);
  s->SetOcclusionTargetA(occlusion);
  ASSERT_TRUE(s->Begin());
  ASSERT_EQ(s->ResolvePassCount(), 3u);
  ASSERT_EQ(s->GetPassKind(2), 6u);
  u32 x = 0, y = 0, z = 0;
  ASSERT_TRUE(s->BeginPass(2));
  const std::vector<std::string> log = Record([&] { s->CommitChanges(); });
  ASSERT_TRUE(s->GetDispatchSize(&x, &y, &z));
  // Kind 6 works along the columns of the output: y is its 1280 columns, and x is the number of
  // groups needed to cover a height of 720. Kind 5, further down, works along rows, with 360 rows
  // and two groups for a width of 640.
  EXPECT_EQ(x, 3u);
  EXPECT_EQ(y, 1280u);
  EXPECT_EQ(z, 1u);
  EXPECT_TRUE(Has(log, "SetComputeUav 0 " + ::talv::testing::CLogTarget::Str(output->m_uavs[0].get())));
  // The blur input is the blur target, at the compute slot of 131.
  EXPECT_TRUE(Has(log, "SetTextureSampler 5 6 "));
  // The view has to be unbound when the pass closes, because Direct3D 11 does not let a resource
  // be read as a texture while it is bound for compute writes, and the blur target is written by
  // one pass and read by the next.
  const std::vector<std::string> reset = Record([&] { s->ResetPass(); });
  EXPECT_TRUE(Has(reset, "SetComputeUav 0 null"));
  EXPECT_TRUE(Has(reset, "PopRenderTargets 0"));  // target A closes with flag 0

  ASSERT_TRUE(s->BeginPass(1));  // kind 5: the blur target's size
  // No commit comes before this call: the size is available as soon as the pass has begun.
  ASSERT_TRUE(s->GetDispatchSize(&x, &y, &z));
  EXPECT_EQ(x, 2u);
  EXPECT_EQ(y, 360u);
  s->ResetPass();
  ASSERT_TRUE(s->BeginPass(0));  // the occlusion pass has no dispatch
  EXPECT_FALSE(s->GetDispatchSize(&x, &y, &z));
  s->ResetPass();
  s->EndPass();
  s->End();
}

TEST_F(AoShaderTest, TechniqueWordSetters) {
  Ao* s = MakeAo(AoSpec({Technique(36, {})}, 36));
  ASSERT_NE(s, nullptr);
  // A new shader may already have a selection pending, so the flag is cleared to show that the
  // setter itself raises it.
  s->m_flags &= ~CShader::kFlagTechniquePending;
  s->SetFilteredSource(false);
  EXPECT_EQ(s->GetRequestedWord(0), 1u);  // the linear-depth pass follows
  EXPECT_EQ(s->GetRequestedWord(8), 0u);
  EXPECT_NE(s->m_flags & CShader::kFlagTechniquePending, 0u);
  s->SetLinearDepth(false);
  EXPECT_EQ(s->GetRequestedWord(8), 1u);
  // Words beyond the record are never written.
  s->SetSetMask(7);
  EXPECT_EQ(s->GetRequestedWord(10), 0u);
  // Normal mode reaches word 1 only with a normal texture and word 3.
  s->SetNormalMode(2);
  EXPECT_EQ(s->GetRequestedWord(1), 0u);
  s->SetNormalEnable(true);
  EXPECT_EQ(s->GetRequestedWord(1), 0u);
  // The second argument replaces the mode 2 stored above, so word 1 becomes 3. The texture
  // completes the conditions, and taking it away below drops the word to 0 although the enable is
  // still on.
  s->SetNormalTexture(Target(4, 4), 3);
  EXPECT_EQ(s->GetRequestedWord(1), 3u);
  s->SetDirections(6, false);
  EXPECT_EQ(s->GetRequestedWord(2), 6u);
  // As with the blur width, the dynamic form requests 0 rather than the number.
  s->SetDirections(6, true);
  EXPECT_EQ(s->GetRequestedWord(2), 0u);
  s->SetNormalTexture(nullptr, 3);
  EXPECT_EQ(s->GetRequestedWord(1), 0u);

  // A 32-byte record has no word 8: the filtered-source setter does nothing.
  Ao* shortRecord = MakeAo(AoSpec({Technique(32, {})}, 32));
  // Word 0 would fit in this record, yet it stays 0 too: the setter changes both words or neither.
  shortRecord->SetFilteredSource(false);
  EXPECT_EQ(shortRecord->GetRequestedWord(0), 0u);
}

TEST_F(AoShaderTest, SwitchReferencesIgnoreIndicesFrom8) {
  Ao* s = MakeAo(AoSpec({Technique(64, {})}, 64));
  ASSERT_NE(s, nullptr);
  S_SHADER_PARAM& slot = s->m_ownTable->Slot(Ao::eAO_SWITCH_REF);
  // The dirty state is cleared by hand so that the two refused writes can be seen to leave the
  // table untouched.
  s->m_ownTable->m_dirty = 0;
  slot.dirtyFirst = slot.dirtyCount = 0;
  s->SetSwitchRef(8, 5);
  s->SetSwitchRef(100, 5);
  EXPECT_EQ(s->m_ownTable->m_dirty, 0u);
  s->SetSwitchRef(3, 7);
  s->SetSwitchRef(5, 1);
  EXPECT_NE(s->m_ownTable->m_dirty & ::talv::testing::Bit(Ao::eAO_SWITCH_REF), 0u);
  // Writes to 3 and 5 must merge into one range that covers entries 3 to 5, so it starts at 3 or
  // lower and ends at 6 or higher. The inequalities allow a wider range, which would merely upload
  // more.
  EXPECT_LE(slot.dirtyFirst, 3u);
  EXPECT_GE(slot.dirtyFirst + slot.dirtyCount, 6u);
  EXPECT_EQ(static_cast<const i32*>(slot.value.storage)[3], 7);
}

TEST_F(AoShaderTest, RandomTextureBytesFollowTheGenerator) {
  CDX11Texture* t = Ao::CreateRandomTexture(device);
  ASSERT_NE(t, nullptr);
  resources.push_back(t);
  EXPECT_EQ(t->m_binding.width, 4u);
  EXPECT_EQ(t->GetMipCount(), 1u);
  EXPECT_EQ(t->m_binding.samplerKey & 0xFC0F, 0u);  // only bits 4-9 of the first word kept
  S_LOCKED_TEXTURE locked;
  ASSERT_TRUE(t->LockLevel(0, kLockRead, &locked));
  u32 x = 1;
  auto next = [&x] {
    // The product wraps modulo 2^32, and the upper 16 bits are scaled to a byte. From x = 1 the
    // first state is 69070, whose upper half is 1 and gives byte 0; the second is 475628535, whose
    // upper half is 7257 and gives byte 28.
    x = x * 69069u + 1u;
    return u8(f32(x >> 16) / 65535.0f * 255.0f);
  };
  for (u32 row = 0; row < 4; ++row)
    for (u32 i = 0; i < 4; ++i) {
      // Rows are stepped by the pitch the lock returned, since a mapped row may be longer than the
      // 16 bytes of its four texels.
      const u8* texel = static_cast<const u8*>(locked.data) + row * locked.rowPitch + 4 * i;
      // Two draws per texel, and their order matters: the first belongs to byte 2 and the second
      // to byte 1. The generator runs on across texels and rows without a restart.
      const u8 first = next(), second = next();
      EXPECT_EQ(texel[0], 0u);
      EXPECT_EQ(texel[2], first) << row << "," << i;
      EXPECT_EQ(texel[1], second) << row << "," << i;
      EXPECT_EQ(texel[3], 0u);
    }
  EXPECT_TRUE(t->UnlockLevel(0));
  EXPECT_EQ(Ao::CreateRandomTexture(nullptr), nullptr);
}

TEST_F(AoShaderTest, SourcesAndTheirSamplerWords) {
  // Occlusion pass, not interleaved, word 8: the source is the linear-depth
  // target (word 0), sampled clamped with linear filters.
  Ao* s = MakeAo(AoSpec({Technique(64, {{0, 1}, {8, 1}})}, 64));
  ASSERT_NE(s, nullptr);
  s->SetInterleaved(false);
  CDX11Texture* linear = Target(16, 16);
  // Setting all low 16 bits shows which of them the commit replaces: bits 4-9 survive as 0x3F0,
  // and the rest must become 5 and 0x1400, together 0x17F5.
  linear->m_binding.samplerKey = (linear->m_binding.samplerKey & ~u64{0xFFFF}) | 0xFFFF;
  // Passing true skips the linear-depth pass, which leaves three passes, but the texture is still
  // the source that the occlusion pass reads.
  s->SetLinearDepthTarget(linear, true);
  s->SetOcclusionTargetA(Target(16, 16));
  CDX11Texture* noise = Ao::CreateRandomTexture(device);
  resources.push_back(noise);
  s->SetNoiseTexture(noise);
  ASSERT_TRUE(s->Begin());
  ASSERT_EQ(s->ResolvePassCount(), 3u);
  ASSERT_TRUE(s->BeginPass(0));
  s->CommitChanges();
  EXPECT_EQ(linear->m_binding.samplerKey & 0xFFFF, 0x3F0u | 5u | 0x1400u);
  EXPECT_EQ(s->m_textureSlots[0], &linear->m_binding);
  EXPECT_EQ(s->m_textureSlots[2], &noise->m_binding);
  EXPECT_EQ(s->m_textureSlots[3], CShader::UnsetTexture());  // no blur input in the occlusion pass
  const f32* occ = &static_cast<const S_FLOAT_VECTOR4*>(s->m_ownTable->Slot(Ao::eAO_OCC).value.storage)->x;
  // The target's width of 16 is divided by the noise texture's width of 4, so the noise repeats
  // four times across it.
  EXPECT_FLOAT_EQ(occ[2], 16.0f / 4.0f);  // over the noise size
  s->ResetPass();
  s->EndPass();
  s->End();
}

TEST_F(AoShaderTest, DepthViewReferenceViewAndTheSecondBlur) {
  // Reference mode 4 binds the reference texture through its surface's
  // view; a depth view format rebinds the depth source through that format.
  Ao* s = MakeAo(AoSpec({Technique(64, {{11, 4}})}, 64));
  ASSERT_NE(s, nullptr);
  s->SetInterleaved(false);
  CDX11Texture* depth = Target(16, 16);
  CDX11Texture* reference = Target(16, 16);
  s->SetDepthTexture(depth);
  // The override leaves the texture's own view alone and adds a second one, so the log must show
  // overrideView at sampler 0.
  s->SetDepthViewFormat(9);
  s->SetReferenceTexture(reference);
  s->SetOcclusionTargetA(Target(16, 16));
  CDX11Texture* blur = Target(16, 16);
  s->SetBlurTarget(blur);
  // Enabled beforehand so that the last pass visibly switches it off and ResetPass visibly brings
  // it back.
  device->SetDepthTest(true);
  ASSERT_TRUE(s->Begin());
  ASSERT_EQ(s->ResolvePassCount(), 3u);
  ASSERT_TRUE(s->BeginPass(0));
  const std::vector<std::string> log = Record([&] { s->CommitChanges(); });
  EXPECT_EQ(depth->m_binding.overrideFormat, 9u);
  EXPECT_TRUE(Has(log, "SetTextureSampler 4 0 " + std::to_string(depth->m_binding.samplerKey) + " " +
                           ::talv::testing::CLogTarget::Str(depth->m_binding.overrideView.get())));
  EXPECT_TRUE(Has(log, "SetTextureSampler 4 4 " + std::to_string(reference->m_binding.samplerKey) + " " +
                           ::talv::testing::CLogTarget::Str(reference->GetSurface(0)->m_shaderView.get())));
  s->ResetPass();

  // Kind 4 draws into the current target with the depth test off.
  ASSERT_EQ(s->GetPassKind(2), 4u);
  const std::vector<std::string> begin = Record([&] { ASSERT_TRUE(s->BeginPass(2)); });
  EXPECT_TRUE(Has(begin, "SetDepthTest 0"));
  EXPECT_FALSE(Has(begin, "PushRenderTargets"));
  s->CommitChanges();
  EXPECT_EQ(s->m_textureSlots[3], &blur->m_binding);  // the second blur reads the first's output
  s->ResetPass();
  EXPECT_TRUE(device->GetDepthTest());
  s->EndPass();
  s->End();
}

}  // namespace
}  // namespace orgl::hbao_test
