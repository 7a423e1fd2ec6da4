// The light-volume steps over the engine's propagation shader and the LPV
// renderer's injection, on the test device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/shader/lpv_shaders.h"
#include "engine/shader/shader_test_fixture.h"
#include "game/render/lpv.h"
#include "game/render/light_volume_steps.h"

namespace test {
namespace {

// Ids 128-134 at samplers 0-6 in the extra and compute lists.
::talv::fixtures::ShaderFileSpec PropagationSpec() {
  ::talv::fixtures::ShaderFileSpec spec = ::talv::testing::SimpleSpec();
  std::vector<::talv::fixtures::ShaderFileTexture> ids;
  for (i16 i = 0; i < 7; ++i) ids.push_back({i16(128 + i), 0, i, 0, "sLpv"});
  // One list serves both uses, since the two fields below carry the same value.
  spec.textureLists.push_back({0, ids});
  spec.extraTextureList = 1;
  spec.computeTextureList = 1;
  return spec;
}

// rfind with position 0 can match only at the start of a line, so this is a starts-with test that
// adds 0 or 1. A shorter prefix also counts the longer lines: "Dispatch" includes every "Dispatch
// 4 4 8".
u32 CountPrefix(const std::vector<std::string>& log, const std::string& prefix) {
  u32 n = 0;
  for (const std::string& line : log) n += line.rfind(prefix, 0) == 0;
  return n;
}

class LightVolumePropagationTest : public ::talv::testing::ShaderObjectTest {
 protected:
  // One array stands for one 32-cell grid, with a slice per z cell. It also goes into the
  // fixture's resources list.
  orgl::CDX11Texture* Array() {
    orgl::CDX11Texture* t = device->CreateTextureArrayWithUav(32, 32, 1, 3, 0, 0, 32, false);
    EXPECT_NE(t, nullptr);
    if (t) resources.push_back(t);
    return t;
  }
  // Set 0 three channels and sets 1 and 2 double-buffered, 3 and 4 single.
  void MakeSets() {
    // A texture's index is half * 3 + channel. Set 0 gets all six, sets 1 and 2 get 0 and 3 (the
    // first channel of each half), and sets 3 and 4 get only 0.
    for (u32 s = 0; s < 5; ++s) {
      const bool twoHalves = s <= 2;
      for (u32 t = 0; t < 6; ++t)
        if ((s == 0 || t % 3 == 0) && (twoHalves || t < 3)) sets[s].m_textures[t] = Array();
      sets[s].m_doubleBuffered = twoHalves;
      sets[s].m_split = s == 0;
      volume.sets[s] = &sets[s];
    }
    // Only cascade 0 is moved below; the others keep identical matrices for both frames.
    for (u32 c = 0; c < 4; ++c) volume.first[c] = volume.second[c] = orgl::kIdentityMatrix;
    volume.first[0].m[3][0] = 2.0f;   // this frame's grid moved by 2 in x
    volume.second[0].m[3][0] = 5.0f;  // from 5
  }
  // The volume stores pointers into this array, so the two live side by side in the fixture.
  SLightVolumeSet sets[5];
  SLightVolumeObject volume;
};

TEST_F(LightVolumePropagationTest, OneScheduleBindsTheHalvesAndDispatchesOnTheEngineShader) {
  auto* shader = static_cast<orgl::CLPVPropagationShader*>(Make<orgl::CLPVPropagationShader>(PropagationSpec()));
  ASSERT_NE(shader, nullptr);
  MakeSets();
  CLPVPropagationSteps steps(shader);
  steps.SetFade(-1, 0.1f);  // a count of 0 or less leaves the fade cells alone
  // The controller only points at the steps object, so both are kept as locals for the whole
  // schedule.
  SLightVolumeController controller;
  controller.shader = &steps;
  // The amplifiers and the blend value differ from one another, so a value landing in the wrong
  // cell shows up. 0.75 must arrive as the flux amplifier, 0.25 (the second of the pair) as the
  // reflect amplifier and 0.6 as the interpolation.
  const SLightVolumePropagation p{3, 0.75f, 1, 0, {0.5f, 0.25f}, 2, 0.6f, -1, 0.1f};
  // Read before the schedule runs, because the fade count of -1 must leave this cell as it was.
  const i32 fadeStart = shader->m_cells[orgl::CLPVPropagationShader::eLP_FADE_START].AsInt();
  const std::vector<std::string> log = Record([&] { PropagateLightVolumes(&controller, &volume, p); });

  EXPECT_EQ(CountPrefix(log, "Dispatch 4 4 8"), 3u);  // n = 3 over a 32-cell volume, groups 8 x 8 x 4
  // The same total without a size, so no dispatch of another size took place.
  EXPECT_EQ(CountPrefix(log, "Dispatch"), 3u);
  // After the last iteration (i = 2): set 0 read its half 0 and wrote half 3;
  // the fourth destination is the accumulation's other half.
  EXPECT_EQ(shader->m_sources[0], sets[0].m_textures[0]);
  // Half 0 and channel 2 give index 0 * 3 + 2 = 2.
  EXPECT_EQ(shader->m_sources[2], sets[0].m_textures[2]);
  // Half 1 and channel 1 give index 1 * 3 + 1 = 4.
  EXPECT_EQ(shader->m_destinations[1], sets[0].m_textures[4]);
  EXPECT_EQ(shader->m_fourthSource, sets[1].m_textures[0]);
  EXPECT_EQ(shader->m_fourthDestination, sets[2].m_textures[3]);
  // The accumulation is read from its first half while the other is written, so no texture is
  // bound for reading and writing at once.
  EXPECT_EQ(shader->m_extraTexture, &sets[2].m_textures[0]->m_binding);
  EXPECT_EQ(shader->m_extraSources[0], sets[3].m_textures[0]);
  EXPECT_EQ(shader->m_extraSources[1], sets[4].m_textures[0]);
  using S = orgl::CLPVPropagationShader;
  // The count holds the index of the last iteration, 3 - 1 = 2, while the maximum beside it holds
  // the number of iterations.
  EXPECT_EQ(shader->m_cells[S::eLP_ITERATE_COUNT].AsInt(), 2);
  EXPECT_EQ(shader->m_cells[S::eLP_ITERATE_MAX].AsInt(), 3);
  EXPECT_EQ(shader->m_cells[S::eLP_LPV_DEPTH].AsInt(), 32);
  EXPECT_FLOAT_EQ(shader->m_cells[S::eLP_FLUX_AMPLIFIER].AsFloat(), 0.75f);
  EXPECT_FLOAT_EQ(shader->m_cells[S::eLP_REFLECT_AMPLIFIER].AsFloat(), 0.25f);
  EXPECT_FLOAT_EQ(shader->m_cells[S::eLP_INTERPOLATE].AsFloat(), 0.6f);
  EXPECT_EQ(shader->m_cells[S::eLP_FADE_START].AsInt(), fadeStart);
  // New to old: inverse(first) x second moves x by 5 - 2.
  orgl::S_FLOAT_MATRIX44 m;
  // Copies the cell's raw words into a matrix, since the cell stores them untyped.
  std::memcpy(&m, shader->m_cells[S::eLP_NEW_TO_OLD].words, sizeof(m));
  EXPECT_FLOAT_EQ(m.m[3][0], 3.0f);
  // The constant holds the committed iteration count, and the pass was undone.
  EXPECT_EQ(shader->m_ownTable->Slot(S::eLP_ITERATE_COUNT).value.words[0], 2u);
  EXPECT_EQ(CountPrefix(log, "SetComputeUav"), 3u * (4 + 4));  // four bound, four unbound per iteration
  // A bank is the index of a half's first texture, so the second half is 3 and not 1.
  EXPECT_EQ(sets[2].m_currentBank, 3u);                                 // the accumulation flipped
}

// The array size of a view that runs to the last slice, whatever the number of slices.
constexpr u32 kAllSlices = ~0u;

// The sampled view of a bound grid and its unordered-access view.
plat::gpu::ShaderResourceViewDesc SrvOf(const orgl::S_LPV_GRID& g) {
  plat::gpu::ShaderResourceViewDesc d;
  // With no view bound the descriptor is returned unfilled instead of a null view being
  // dereferenced.
  if (g.binding && g.binding->view) g.binding->view->GetDesc(&d);
  return d;
}
// The unordered-access view hangs on the grid itself, while the sampled view is reached through
// its binding.
plat::gpu::UnorderedAccessViewDesc UavOf(const orgl::S_LPV_GRID& g) {
  plat::gpu::UnorderedAccessViewDesc d;
  if (g.uav) g.uav->GetDesc(&d);
  return d;
}

TEST_F(LightVolumePropagationTest, TheVolumesStepArraysPropagateIntoItsAccumulation) {
  auto* shader = static_cast<orgl::CLPVPropagationShader*>(Make<orgl::CLPVPropagationShader>(PropagationSpec()));
  ASSERT_NE(shader, nullptr);
  CLPVRenderer* renderer = CLPVRenderer::Create(device, nullptr, nullptr);
  ASSERT_NE(renderer, nullptr);
  // A single cascade of 32 cells a side, the same grid size as the hand-made sets, so the dispatch
  // size stays 4 4 8.
  CLPVVolume* lpv = renderer->CreateVolume(32, 32, 32, 1, 1.0f, {0, 0, 0, 0}, 31);
  ASSERT_NE(lpv, nullptr);
  orgl::S_FLOAT_MATRIX44 view = orgl::kIdentityMatrix;
  // Cascades are placed twice because the new-to-old matrix needs two frames: this call supplies
  // the previous grid and the next one the current grid.
  lpv->PlaceCascades(view, {16.0f, 16.0f, 16.0f, 0.0f}, false);
  view.m[3][0] = -1.0f;  // the camera moves one cell (0.5) and more in x
  lpv->PlaceCascades(view, {16.0f, 16.0f, 16.0f, 0.0f}, false);

  SLightVolumeObject object;
  // The object refers to the volume's own step buffers, which the next checks compare by pointer,
  // so the volume has to outlive it.
  MakeLightVolumeObject(*lpv, &object);
  // The order is the contract: entry s is the step that the schedule finds at sets[s], and it
  // matches the roles of the hand-made sets in the test above.
  const u32 steps[5] = {eLPV_INJECTION, eLPV_PROPAGATE, eLPV_ACCUMULATE, eLPV_GEOMETRY, eLPV_REFLECT};
  for (u32 s = 0; s < 5; ++s) EXPECT_EQ(object.sets[s], lpv->GetStepBuffers(steps[s])) << s;
  EXPECT_EQ(object.cascadeCount, 1u);
  EXPECT_EQ(object.volumeSize, 32u);
  // Compared byte by byte, because the matrices should be carried over and not computed again.
  EXPECT_EQ(std::memcmp(&object.first[0], &lpv->GetWorldToGrid(0), sizeof(orgl::S_FLOAT_MATRIX44)), 0);
  EXPECT_EQ(std::memcmp(&object.second[0], &lpv->GetPreviousWorldToGrid(0), sizeof(orgl::S_FLOAT_MATRIX44)), 0);

  CLPVPropagationSteps propagation(shader);
  SLightVolumeController controller;
  controller.shader = &propagation;
  // Two iterations, so the last one is odd and the halves trade places compared with the
  // three-iteration test.
  const SLightVolumePropagation p = MakeLightVolumePropagation(nullptr, 2);
  CLPVStepBuffers* acc = lpv->GetStepBuffers(eLPV_ACCUMULATE);
  const std::vector<std::string> log = Record([&] { PropagateLightVolumes(&controller, &object, p); });
  EXPECT_EQ(CountPrefix(log, "Dispatch 4 4 8"), 2u);

  // The last iteration (1) read the injection's half 3 and the propagation's
  // bank 3, and wrote the accumulation's other bank, all as whole arrays.
  CLPVStepBuffers* injection = lpv->GetStepBuffers(eLPV_INJECTION);
  CLPVStepBuffers* propagate = lpv->GetStepBuffers(eLPV_PROPAGATE);
  for (u32 k = 0; k < 3; ++k) {
    // Iteration 1 reads textures 3 to 5 and writes 0 to 2; an even iteration does the reverse.
    EXPECT_EQ(shader->m_sources[k], injection->m_textures[3 + k]) << k;
    EXPECT_EQ(shader->m_destinations[k], injection->m_textures[k]) << k;
    // A view of one slice would still bind but show the shader a single z layer, so the dimension
    // and the slice count are both checked.
    const auto srv = SrvOf(shader->m_sources[k]);
    EXPECT_EQ(srv.ViewDimension, plat::gpu::SrvDimension::Texture2DArray) << k;
    EXPECT_EQ(srv.ArraySize, kAllSlices) << k;
    const auto uav = UavOf(shader->m_destinations[k]);
    EXPECT_EQ(uav.ViewDimension, plat::gpu::UavDimension::Texture2DArray) << k;
    EXPECT_EQ(uav.ArraySize, kAllSlices) << k;
    // The split injection keeps each channel in its own 32-slice array, unlike the accumulation
    // below with its 96.
    EXPECT_EQ(shader->m_sources[k].binding->depth, 32u) << k;  // grid z slices
  }
  EXPECT_EQ(shader->m_fourthSource, propagate->m_textures[3]);
  EXPECT_EQ(shader->m_fourthDestination, acc->m_textures[3]);
  EXPECT_EQ(UavOf(shader->m_fourthDestination).ViewDimension, plat::gpu::UavDimension::Texture2DArray);
  EXPECT_EQ(shader->m_fourthDestination.binding->depth, 96u);  // three sets of 32 slices
  EXPECT_EQ(shader->m_extraTexture, &acc->m_textures[0]->m_binding);
  EXPECT_EQ(shader->m_extraSources[0], lpv->GetStepBuffers(eLPV_GEOMETRY)->m_textures[0]);
  EXPECT_EQ(shader->m_extraSources[1], lpv->GetStepBuffers(eLPV_REFLECT)->m_textures[0]);
  // The volume's accumulation now shows the written bank.
  EXPECT_EQ(acc->Current(), acc->m_textures[3]);
  using S = orgl::CLPVPropagationShader;
  orgl::S_FLOAT_MATRIX44 m;
  std::memcpy(&m, shader->m_cells[S::eLP_NEW_TO_OLD].words, sizeof(m));
  orgl::S_FLOAT_VECTOR4 det;
  orgl::S_FLOAT_MATRIX44 inverse, expected;
  // The expected matrix is built from the volume's own two matrices, inverse of the current one
  // first, then the previous one.
  MatrixInverse(&inverse, &det, &lpv->GetWorldToGrid(0));
  Mat44Multiply(&expected, &inverse, &lpv->GetPreviousWorldToGrid(0));
  EXPECT_FLOAT_EQ(m.m[3][0], expected.m[3][0]);
  // Guards the comparison above: had the grid stayed put, both sides would be zero and would agree
  // without proving anything.
  EXPECT_NE(m.m[3][0], 0.0f) << "the grid moved";
  // The volume is destroyed through the renderer, so it has to go before the renderer's reference
  // is released.
  renderer->DestroyVolume(lpv);
  orgl::ReleaseResourceRef(renderer);
}

TEST_F(LightVolumePropagationTest, AFailedBeginDispatchesNothing) {
  MakeSets();
  // Steps without a shader can't begin a pass, while the sets and the count of three iterations
  // are valid. The missing shader is therefore the only thing that can stop the dispatches.
  CLPVPropagationSteps none(nullptr);
  SLightVolumeController controller;
  controller.shader = &none;
  const SLightVolumePropagation p{3, 1.0f, 0, 0, {0, 0}, 0, 1.0f, -1, 0.1f};
  const std::vector<std::string> log = Record([&] { PropagateLightVolumes(&controller, &volume, p); });
  EXPECT_EQ(CountPrefix(log, "Dispatch"), 0u);
  // Still the first half, so a failed begin doesn't flip set 0 either.
  EXPECT_EQ(sets[0].m_currentBank, 0u);
}

TEST_F(LightVolumePropagationTest, InjectionReachesTheRenderersCascade) {
  CLPVRenderer* renderer = CLPVRenderer::Create(device, nullptr, nullptr);
  ASSERT_NE(renderer, nullptr);
  // Two cascades, so the schedule has something to alternate between.
  CLPVVolume* lpv = renderer->CreateVolume(32, 32, 32, 2, 1.0f, {0, 0, 0, 0}, 31);
  ASSERT_NE(lpv, nullptr);
  CLPVInjectionSteps injector(renderer, lpv);
  // Leaves the renderer on cascade 1, so that the schedule's first update to 0 shows as a change.
  injector.UpdateCascade(0, 0, 1, 0);  // nothing to inject from yet: only the cascade is taken
  EXPECT_EQ(renderer->GetCurrentCascade(), 1u);
  SLightVolumeController controller;
  // No propagation shader is set on this controller; only the injection side is exercised.
  controller.injector = &injector;
  controller.timeSlicing = 1;
  controller.pattern = 2;
  controller.frame = 0;
  ScheduleLightVolumeUpdate(&controller, &volume, 0, 0, 0);
  EXPECT_EQ(renderer->GetCurrentCascade(), 0u);
  // The test changes nothing on the controller between the two calls, so the step from cascade 0
  // to cascade 1 comes from the schedule's own progress.
  ScheduleLightVolumeUpdate(&controller, &volume, 0, 0, 0);
  EXPECT_EQ(renderer->GetCurrentCascade(), 1u);
  renderer->DestroyVolume(lpv);
  orgl::ReleaseResourceRef(renderer);
}

}  // namespace
}  // namespace test
