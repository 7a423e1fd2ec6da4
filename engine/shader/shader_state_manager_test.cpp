// The shader state manager: fog, sample modes, light counts and packing,
// the derived constants, stage setters and program bindings, the global
// instance.
#include "engine/shader/shader_state_manager.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx/shader.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_test_support.h"
#include "tools/fixtures/shader_file.h"
#include "tools/fixtures/shaders.h"

namespace {

using namespace orgl;
using talv::testing::Array;

// With the range 10 to 100 used below, the exponential x and y are about 0.0480 and -0.4802. x·d +
// y is then 0 at d = 10 and 4.3219 at d = 100, and 2 to the minus 4.3219 is 0.05.
constexpr f32 kL = -4.321928f;  // log2(0.05)
using talv::testing::Bit;
using talv::testing::Loc;

// Holds one reference to the global manager for the length of a test. Derived fixtures build on it
// in SetUp and undo their work in ReleaseMore, which runs while that reference is still held.
class StateManagerTest : public talv::testing::ConstantStreamTest {
 protected:
  void SetUp() override {
    ConstantStreamTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function only, so it has to be asked for
    // here before device is used.
    if (HasFatalFailure()) return;
    manager = CShaderStateManager::GetInstance(device, nullptr);
    ASSERT_NE(manager, nullptr);
  }
  void ReleaseConstantObjects() override {
    // The derived fixture goes first, because its cleanup still calls the manager. The null check
    // then covers a SetUp that never got an instance and a test that gave up its reference itself.
    ReleaseMore();
    if (manager) ReleaseResourceRef(manager);
  }
  virtual void ReleaseMore() {}

  CShaderParameterTable& Table(u32 i) { return *manager->GetTable(i); }
  // The pointer looks straight into the slot, so a later setter changes what it shows; tests that
  // need the old values copy them out. Array constants such as mW2P are checked through m_storage
  // instead.
  const f32* Floats(u32 table, u32 slot) { return Table(table).Slot(slot).value.floats; }
  u32 Word(u32 table, u32 slot) { return Table(table).Slot(slot).value.words[0]; }
  // Binds a slot of a table to a stage by hand.
  void BindSlot(u32 table, u32 slot, u32 stage, u32 location) {
    // Does by hand what a shader's reflection would otherwise supply, so packing and uploads can
    // be tested without a shader. The slot needs its location, its element count and its active
    // bit.
    S_SHADER_PARAM& s = Table(table).Slot(slot);
    s.variable[stage] = location;
    s.counts[stage] = u16(ConstantElements(location));
    // Stages from eSPS_HULL on each have a bit in extraStages, counted from hull as bit 0. The
    // earlier stages have no bit there, and the shift would be negative for them.
    if (stage >= eSPS_HULL) s.extraStages |= u16(1u << (stage - eSPS_HULL));
    Table(table).m_active |= Bit(slot);
  }
  std::vector<std::string> Pack(const u32* limits) {
    // The write pointer is taken before the call, so the log holds just the commands this one
    // packing records.
    const u32* from = device->GetWritePointer();
    manager->PackLights(limits);
    return LogSince(from);
  }
  // Sends one block through SetFog and returns a copy of the fog constant. The mode and style stay
  // set on the manager, and it keeps its own copy of the block in m_fog, which later steps of the
  // tests rely on after this local is gone.
  std::vector<f32> Fog(u32 shaderMode, u32 style, u32 blockMode, f32 start, f32 end) {
    manager->m_fogMode = shaderMode;
    manager->m_fogStyle = style;
    S_FOG_BLOCK block{};
    block.mode = blockMode;
    block.start = start;
    block.end = end;
    block.colour[0] = 0.5f;
    block.middle = 30.0f;
    manager->SetFog(&block);
    const f32* f = Floats(eST_LIGHTING, eLS_FOG);
    return {f[0], f[1], f[2], f[3]};
  }

  CShaderStateManager* manager = nullptr;
};

TEST_F(StateManagerTest, FogCoefficients) {
  const f32 r = 1.0f / 90.0f;
  // End at or before start: r = FLT_MAX, linear x = −FLT_MAX.
  EXPECT_EQ(Fog(eFOG_LINEAR, 0, eFOG_LINEAR, 50, 50)[0], -FLT_MAX);
  // The linear sum x·d + y is 1 at the start and 0 at the end: with r = 1/90, -10/90 + 100/90 = 1
  // and -100/90 + 100/90 = 0.
  EXPECT_EQ(Fog(eFOG_LINEAR, 0, eFOG_LINEAR, 10, 100), (std::vector<f32>{-r, 100 * r, 0, 0}));
  EXPECT_EQ(Fog(eFOG_EXP, 1, eFOG_EXP, 10, 100), (std::vector<f32>{-kL * r, -(-kL * 10 * r), 0, 0}));
  EXPECT_FLOAT_EQ(Fog(eFOG_EXP, 1, eFOG_EXP, 10, 100)[1], kL * 10 * r);
  // The shader leaves the choice of mode to the environment here, so the block's mode number
  // itself goes out in w. Mode 7 gives zeros in the other three under style 1 and, on the next
  // line, style 0.
  EXPECT_EQ(Fog(eFOG_FROM_ENVIRONMENT, 1, 7, 10, 100), (std::vector<f32>{0, 0, 0, 7}));
  EXPECT_EQ(Fog(eFOG_FROM_ENVIRONMENT, 0, 7, 10, 100), (std::vector<f32>{0, 0, 0, 7}));
  // A deferred mode beyond the factor table gets factor 0.
  EXPECT_EQ(Fog(eFOG_FROM_ENVIRONMENT, 1, 5, 10, 100), (std::vector<f32>{0, 0, 0, 5}));
  // The three-point mode sends the block's middle, the 30 set by the helper, and its end; the
  // start is not part of this constant.
  EXPECT_EQ(Fog(eFOG_THREE_POINT, 0, eFOG_LINEAR, 10, 100), (std::vector<f32>{30, 100, 0, 0}));
  // Fog off: linear keeps y 1.
  manager->m_fogEnable = 0;
  // With x 0 and y 1 the linear sum is 1 at any distance, the value the fogged case has at its
  // start.
  EXPECT_EQ(Fog(eFOG_LINEAR, 0, eFOG_LINEAR, 10, 100), (std::vector<f32>{0, 1, 0, 0}));
  // Writing the field directly re-applies nothing, unlike SetFogEnable; the next SetFog picks it
  // up.
  manager->m_fogEnable = 1;

  // Mode 4 flags the scattering instead of writing the colour.
  Fog(eFOG_LINEAR, 0, eFOG_LINEAR, 10, 100);
  EXPECT_EQ(Floats(eST_LIGHTING, eLS_FOG_COLOUR)[0], 0.5f);
  // Cleared so that the 1 expected below can come only from the SetFog call that follows.
  manager->m_scatteringDirty = 0;
  manager->m_fogMode = eFOG_SCATTERING;
  S_FOG_BLOCK block{};
  block.mode = eFOG_LINEAR;
  // An end above the zero start keeps this block out of the case where end is at or before start.
  block.end = 1;
  block.colour[0] = 0.25f;
  manager->SetFog(&block);
  // Still the 0.5 of the earlier linear block: the 0.25 of this one was not written.
  EXPECT_EQ(Floats(eST_LIGHTING, eLS_FOG_COLOUR)[0], 0.5f);
  EXPECT_EQ(manager->m_scatteringDirty, 1);
}

TEST_F(StateManagerTest, TheFogSwitchReappliesTheLastBlock) {
  const f32 r = 1.0f / 90.0f;
  ASSERT_EQ(Fog(eFOG_LINEAR, 0, eFOG_LINEAR, 10, 100), (std::vector<f32>{-r, 100 * r, 0, 0}));
  EXPECT_TRUE(manager->IsFogEnabled());
  // The switch starts on, so this is no change and the result is false.
  EXPECT_FALSE(manager->SetFogEnable(true));  // no change
  EXPECT_TRUE(manager->SetFogEnable(false));
  EXPECT_FALSE(manager->IsFogEnabled());
  const f32* f = Floats(eST_LIGHTING, eLS_FOG);
  EXPECT_EQ((std::vector<f32>{f[0], f[1], f[2], f[3]}), (std::vector<f32>{0, 1, 0, 0}));
  EXPECT_TRUE(manager->SetFogEnable(true));
  f = Floats(eST_LIGHTING, eLS_FOG);
  // The round trip gives back the first coefficients exactly, so switching off changed the
  // constant but not the kept block.
  EXPECT_EQ((std::vector<f32>{f[0], f[1], f[2], f[3]}), (std::vector<f32>{-r, 100 * r, 0, 0}));
}

TEST_F(StateManagerTest, SampleModes) {
  // The words fill up from the front: mode 1 sets one, mode 2 two, modes 5 and 9 all three. The
  // rows are ordered so that each one after the first has to change at least one word, and a call
  // that wrote nothing would fail.
  struct {
    u32 mode;
    u32 bits[3];
  } const rows[] = {{5, {1, 1, 1}}, {2, {1, 1, 0}}, {9, {1, 1, 1}}, {0, {0, 0, 0}}, {1, {1, 0, 0}}};
  for (const auto& row : rows) {
    manager->m_sampleMode = row.mode;
    manager->SetSampleMode();
    const u32* bits = Table(eST_SCENE).Slot(eSS_SAMPLE_MODE).value.words;
    EXPECT_EQ(std::vector<u32>(bits, bits + 3), std::vector<u32>(row.bits, row.bits + 3)) << row.mode;
  }
  // The loop ended on mode 1, so mode 5 is set again before its shadow loop count and jitter are
  // read.
  manager->m_sampleMode = 5;
  manager->SetSampleMode();
  EXPECT_EQ(Word(eST_SCENE, eSS_SOFT_SHADOW_LOOP), 12u);
  EXPECT_EQ(Floats(eST_SCENE, eSS_JITTER)[2], 1.0f / 32);
  EXPECT_EQ(Floats(eST_SCENE, eSS_JITTER)[0], 1.0f);
}

TEST_F(StateManagerTest, LightCountsLeaveOutTheMainLight) {
  // A directional light takes 2 registers and a point light 4, hence the sizes for two and three
  // environment lights. own is one more directional light that is not part of the environment.
  S_FLOAT_VECTOR4 dir[2 * 2] = {}, point[4 * 3] = {}, own[2] = {};
  S_SCENE_ENVIRONMENT e{};
  e.counts[eLIGHT_DIRECTIONAL] = 2;
  e.lights[eLIGHT_DIRECTIONAL] = dir;
  e.counts[eLIGHT_POINT] = 3;
  e.lights[eLIGHT_POINT] = point;
  // Kind 1 makes a directional light the main one. It is set before the lights so that the counts
  // written next already leave it out.
  manager->SetMainLightKind(1);
  manager->SetEnvironment(&e);
  manager->SetLocalDirLights(1, own);
  EXPECT_EQ(Word(eST_SCENE, eSS_DIR_COUNT), 2u);  // 2 + 1 − 1
  EXPECT_EQ(Word(eST_SCENE, eSS_POINT_COUNT), 3u);
  manager->SetMainLightKind(2);
  EXPECT_EQ(Word(eST_SCENE, eSS_DIR_COUNT), 2u);  // the environment's count
  // Changing the kind rewrites the directional count, but the point count stays at 3 until the
  // point lights are next set. SetPointLights below then leaves the new main light out: 3 - 1 = 2.
  EXPECT_EQ(Word(eST_SCENE, eSS_POINT_COUNT), 3u);
  manager->SetPointLights(0, 3);
  EXPECT_EQ(Word(eST_SCENE, eSS_POINT_COUNT), 2u);
  manager->SetMainLightKind(4);  // counts as none
  // Kinds above the valid range are stored as 0, so no light is left out and the point count
  // returns to the full 3.
  EXPECT_EQ(manager->GetMainLightKind(), 0u);
  EXPECT_EQ(Word(eST_SCENE, eSS_POINT_COUNT), 3u);
  // The manager keeps a pointer to the environment, which is a local of this test, so it is
  // detached before it goes out of scope.
  manager->SetEnvironment(nullptr);
}

TEST_F(StateManagerTest, LightSettersDirtyOnlyWhatIsAttached) {
  S_FLOAT_VECTOR4 dir[2 * 2] = {};
  S_SCENE_ENVIRONMENT e{};
  e.counts[eLIGHT_DIRECTIONAL] = 2;
  e.lights[eLIGHT_DIRECTIONAL] = dir;
  manager->SetEnvironment(&e);
  const S_SHADER_PARAM& s = Table(eST_LIGHT_ARRAYS).Slot(eLA_DIR);
  // Two directional lights of 2 registers each.
  EXPECT_EQ(s.declaredCount, 4u);
  // Attaching the environment left bits set here; clearing them lets the next check show what
  // SetDirLights marks by itself.
  Table(eST_LIGHT_ARRAYS).m_dirty = 0;
  manager->SetDirLights(1, 5);  // registers 2-12, clipped to the 4 attached
  EXPECT_EQ(Table(eST_LIGHT_ARRAYS).m_dirty, Bit(eLA_DIR));
  // Only the end of the range is checked. Clearing m_dirty did not reset the slot's range, so its
  // start may still come from the attachment.
  EXPECT_EQ(u32{s.dirtyFirst} + s.dirtyCount, 4u);
  manager->SetEnvironment(nullptr);
}

TEST_F(StateManagerTest, PackLightsFillsEachKindUpToItsLimit) {
  // Register 0 of a light record is its direction or position and register 1 its colour, as the
  // expected arrays below show: dir[0] goes to the directions and dir[1] to the colours.
  S_FLOAT_VECTOR4 dir[2] = {{0.5f, -1, 0, 0}, {1, 0.5f, 0.25f, 1}};
  S_FLOAT_VECTOR4 points[4] = {{1, 2, 3, 1}, {0.1f, 0.2f, 0.3f, 1}, {0, 0, 0, 0}, {1, 0.5f, 0, 0}};
  S_FLOAT_VECTOR4 own[4] = {{7, 8, 9, 1}, {0.7f, 0.8f, 0.9f, 1}, {0, 0, 0, 0}, {2, 0, 0, 0}};
  S_SCENE_ENVIRONMENT e{};
  e.counts[eLIGHT_DIRECTIONAL] = 1;
  e.lights[eLIGHT_DIRECTIONAL] = dir;
  e.counts[eLIGHT_POINT] = 1;
  e.lights[eLIGHT_POINT] = points;
  S_CAMERA camera{};
  camera.eye = {4, 5, 6, 1};
  // A far plane of 1 over a near plane of 0 gives a depth range of 1, so the reciprocals in the
  // camera depth constant stay finite.
  camera.farZ = 1;
  e.camera = &camera;
  manager->SetEnvironment(&e);
  manager->SetLocalPointLights(1, own);
  const u32 dirLoc = Loc(0, 0, 24), colLoc = Loc(0, 512, 32), posLoc = Loc(1, 0, 16), occLoc = Loc(1, 256, 6);
  BindSlot(eST_LIGHTING, eLS_DIR, eSPS_VERTEX, dirLoc);
  BindSlot(eST_LIGHTING, eLS_COL, eSPS_VERTEX, colLoc);
  BindSlot(eST_LIGHTING, eLS_POS, eSPS_PIXEL, posLoc);
  BindSlot(eST_LIGHTING, eLS_OCC, eSPS_PIXEL, occLoc);

  // The order is directional, point, spot, hemisphere. This variant has three light places: two
  // directional, of which the environment fills one, and one spot, which nothing fills.
  const u32 limits[4] = {2, 0, 1, 0};
  // A place without a light points straight up and is black, so it adds nothing to the lighting.
  // The second entry is the unused directional light, the third the unused spot.
  const S_FLOAT_VECTOR4 dirs[3] = {dir[0], {0, 1, 0, 0}, {0, 1, 0, 0}};
  const S_FLOAT_VECTOR4 cols[3] = {dir[1], {}, {}};
  // One float per light place, four to a register: 1 for each of the three places and 0 for the
  // component left over.
  const f32 occ[4] = {1, 1, 1, 0};
  // Commands come in slot order, directions, positions, colours, occlusion, and each goes to the
  // stage its slot is bound to. Directional lights have no position, so that array has one
  // register, the unused spot's, filled with the camera's eye.
  EXPECT_EQ(Pack(limits), (std::vector<std::string>{Array(kStageVertex, dirLoc, 3, 16, dirs),
                                                   Array(kStagePixel, posLoc, 1, 16, &camera.eye),
                                                   Array(kStageVertex, colLoc, 3, 16, cols),
                                                   Array(kStagePixel, occLoc, 1, 16, occ)}));

  // Own point lights come after the environment's, then the filler.
  const u32 points3[4] = {0, 3, 0, 0};
  const S_FLOAT_VECTOR4 positions[3] = {points[0], own[0], camera.eye};
  const std::vector<std::string> log = Pack(points3);
  // All four constants are recorded again, so index 1 is still the position array.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1], Array(kStagePixel, posLoc, 3, 16, positions));
  // One environment light plus one local light; the filler in the third place does not count as
  // used.
  EXPECT_EQ(manager->m_usedLights[eLIGHT_POINT], 2u);

  // Limits of 0 record the lit constants with no registers.
  const u32 none[4] = {};
  // A limit of 0 still gives a command for each bound constant, just with a register count of 0
  // and no data.
  EXPECT_EQ(Pack(none)[3], Array(kStagePixel, occLoc, 0, 16, nullptr));
  // Limits come from files: beyond 8 they are clamped.
  const u32 many[4] = {100, 100, 100, 100};
  const std::vector<std::string> clamped = Pack(many);
  // 24 registers are three kinds at 8 lights each, so every limit of 100 was cut to 8 before the
  // arrays were sized.
  EXPECT_NE(clamped[0].find(" 0 24 16 "), std::string::npos) << clamped[0];
  manager->SetEnvironment(nullptr);
  // The local records live on this test's stack too, so the manager has to let go of them as well
  // as of the environment.
  manager->SetLocalPointLights(0, nullptr);
}

TEST_F(StateManagerTest, ArrayUploadsTakeEveryBoundStageInOrder) {
  const u32 loc = Loc(2, 32, 4);
  for (u32 stage = 0; stage < eSPS_COUNT; ++stage) BindSlot(eST_LIGHTING, eLS_COL, stage, loc);
  const f32 data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const u32* from = device->GetWritePointer();
  CShaderStateManager::UploadConstantArray(&Table(eST_LIGHTING), device, eLS_COL, 2, data);
  const std::vector<u32> words = WordsSince(from);
  // Each of the six uploads is 11 words: a header, the location, the register count and two
  // registers of four floats.
  ASSERT_EQ(words.size(), 6u * 11);
  // The low halves run 3E, 3F, 41, 42, 40, 43. They step just as the stage setters' command
  // numbers 13, 14, 16, 17, 15, 18 do, so the stage order is not the numeric order.
  const u32 headers[6] = {0x0010003E, 0x0010003F, 0x00100041, 0x00100042, 0x00100040, 0x00100043};
  for (u32 i = 0; i < 6; ++i) {
    EXPECT_EQ(words[11 * i], headers[i]) << i;
    EXPECT_EQ(words[11 * i + 1], loc);
    // The register count of 2 sits in the upper half of the word.
    EXPECT_EQ(words[11 * i + 2], 2u << 16);
  }
}

TEST_F(StateManagerTest, EnvironmentGivesEyeCameraAndView) {
  S_CAMERA camera{};
  camera.eye = {1, 2, 3, 1};
  camera.nearZ = 1;
  camera.farZ = 11;
  // Element (r, c) gets 4r + c, so each value is distinct and a transposed copy would show.
  for (u32 i = 0; i < 16; ++i) {
    camera.view.m[i / 4][i % 4] = f32(i);
    camera.viewProjection.m[i / 4][i % 4] = f32(100 + i);
  }
  S_SCENE_ENVIRONMENT e{};
  e.camera = &camera;
  e.ambient[2] = 0.5f;
  manager->SetEnvironment(&e);
  EXPECT_EQ(Floats(eST_EYE, eES_EYE)[1], 2.0f);
  const f32* depth = Floats(eST_EYE, eES_CAMERA_DEPTH);
  // With near 1 and far 11 the range is 10, which gives 1/10, -1/10, the range itself and the near
  // plane.
  EXPECT_EQ(std::vector<f32>(depth, depth + 4), (std::vector<f32>{0.1f, -0.1f, 10, 1}));
  EXPECT_EQ(Floats(eST_LIGHTING, eLS_AMBIENT)[2], 0.5f);
  // All 64 bytes match, so the view-projection matrix is stored as it comes, without a transpose.
  EXPECT_EQ(std::memcmp(&manager->m_storage->w2p, &camera.viewProjection, 64), 0);
  // mWV holds the view's first three columns.
  const S_FLOAT_VECTOR4& row1 = manager->m_storage->view[1];
  // Register 1 is column 1 of the view matrix: 4r + 1 for rows 0 to 3 is 1, 5, 9, 13.
  EXPECT_TRUE(row1.x == 1 && row1.y == 5 && row1.z == 9 && row1.w == 13);
  // Without a depth range the plane is (0, 0, 0, 1) through the identity mW2S.
  manager->ComputeDepthPlane();
  const f32* plane = Floats(eST_SCENE, eSS_DEPTH_PLANE);
  EXPECT_EQ(std::vector<f32>(plane, plane + 4), (std::vector<f32>{0, 0, 0, 1}));
  manager->SetEnvironment(nullptr);
  EXPECT_EQ(Floats(eST_EYE, eES_EYE)[2], 0.0f);  // the default camera again
}

TEST_F(StateManagerTest, Packers) {
  // No Rayleigh or Mie coefficients: registers 0, 2 and 3 lose x, y, z.
  S_FOG_BLOCK& fog = manager->m_fog;
  fog = {};
  fog.scale = 5;
  fog.intensity = 2;
  fog.colour[3] = 0.75f;
  manager->ComputeScattering();
  const S_FLOAT_VECTOR4* scat = manager->m_storage->scattering;
  for (u32 r : {0u, 2u, 3u}) EXPECT_TRUE(scat[r].x == 0 && scat[r].y == 0 && scat[r].z == 0) << r;
  EXPECT_EQ(scat[0].w, 0.75f);
  EXPECT_EQ(scat[3].w, 1.0f);

  S_FOG_BLOCK three{};
  // Start and middle coincide, so the first segment has no width and its slope becomes FLT_MAX
  // instead of a division by zero. The second runs from 10 to 20 and gives 1 / (10 - 20) = -0.1.
  three.start = three.middle = 10;
  three.end = 20;
  three.mix = 2;
  manager->ComputeThreePointFog(&three, &Table(eST_SCENE));
  const f32* p = Floats(eST_SCENE, eSS_FOG_3PL_1);
  EXPECT_EQ(p[0], FLT_MAX);
  EXPECT_EQ(p[1], -0.1f);
  EXPECT_EQ(p[2], 1.0f);
  EXPECT_EQ(p[3], 0.0f);

  S_TEXTURE_STAGE_LIST list{};
  list.entryCount = list.stageCount = 2;
  list.entries[1].colourOp = 3;
  list.entries[1].alphaOp = 0;
  manager->ComputeTextureBlend(&list);
  const S_FLOAT_VECTOR4* b = manager->m_storage->texBlend;
  EXPECT_TRUE(b[0].x == 0 && b[0].y == 0 && b[0].z == 0 && b[0].w == 1);
  EXPECT_TRUE(b[1].x == 1 && b[1].y == 1 && b[1].z == 0 && b[1].w == -1);
  EXPECT_TRUE(b[2].x == 0 && b[2].y == 0 && b[2].z == 0 && b[2].w == 0);
  // Each stage after the first takes three registers, so two stages send 3; the 21 registers in
  // storage are enough for eight stages.
  EXPECT_EQ(Table(eST_SCENE).Slot(eSS_TEX_BLEND).dirtyCount, 3u);

  S_FLOAT_MATRIX44 m;
  // Half of a 90 degree field of view has a tangent of 1, so with aspect and scale 1 both x and y
  // factors are 1.
  BuildPerspective(&m, 3.1415927f / 2, 1, 1, 1000, 2, 1);
  EXPECT_FLOAT_EQ(m.m[0][0], 1.0f);
  EXPECT_FLOAT_EQ(m.m[1][1], 1.0f);
  // A point at z = -1 gives 1.001 - 1.001 = 0, and one at z = -1000 gives 1000 after the sum,
  // which divided by w = 1000 is 1. The near and far planes thus map to 0 and 1.
  EXPECT_EQ(m.m[2][2], 1000.0f / (1.0f - 1000.0f));
  EXPECT_EQ(m.m[3][2], 1000.0f / (1.0f - 1000.0f));
  // This copies -z into w for the perspective divide, so the camera looks down negative z.
  EXPECT_EQ(m.m[2][3], -1.0f);
  EXPECT_EQ(m.m[3][3], 0.0f);
}

TEST_F(StateManagerTest, DerivedMatricesFromBoneZero) {
  BindSlot(eST_SCENE, eSS_L2WT, eSPS_VERTEX, Loc(0, 0, 3));
  BindSlot(eST_SCENE, eSS_L2P, eSPS_VERTEX, Loc(0, 64, 0));
  // Cleared after the binding so that the bits checked below come from ComputeDerivedMatrices
  // alone.
  Table(eST_SCENE).m_dirty = 0;
  // Bone 0 scaled by 2 and moved by (1, 2, 3): columns in registers.
  const f32 bone[12] = {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3};
  Table(eST_TRANSFORM).SetVectorArray(eTS_L2W, 0, 3, bone);
  manager->ComputeDerivedMatrices();
  const S_STATE_STORAGE& st = *manager->m_storage;
  // The constant is the inverse transpose of the bone: a scale of 2 becomes 1/2, and the
  // translation drops out of w.
  EXPECT_EQ(st.l2wt[0].x, 0.5f);
  EXPECT_EQ(st.l2wt[1].y, 0.5f);
  EXPECT_EQ(st.l2wt[2].w, 0.0f);
  // The product is in row-vector layout with the translation in row 3, so the bone's y move of 2
  // lands at [3][1].
  EXPECT_EQ(st.l2p.m[3][1], 2.0f);  // mW2P is the identity
  EXPECT_EQ(Table(eST_SCENE).m_dirty, Bit(eSS_L2WT) | Bit(eSS_L2P));

  // A singular bone 0 leaves mL2WT alone.
  Table(eST_SCENE).m_dirty = 0;
  const f32 flat[12] = {};
  Table(eST_TRANSFORM).SetVectorArray(eTS_L2W, 0, 3, flat);
  manager->ComputeDerivedMatrices();
  // The 0.5 is left over from the first bone, since a matrix of zeros has no inverse. mL2P needs
  // none, so it is still recomputed and is the one bit set.
  EXPECT_EQ(st.l2wt[0].x, 0.5f);
  EXPECT_EQ(Table(eST_SCENE).m_dirty, Bit(eSS_L2P));
}

TEST_F(StateManagerTest, SkinInfluencesAndVertexSources) {
  manager->SetSkinInfluences(3);
  EXPECT_EQ(Word(eST_SCENE, eSS_BONE_LOOP), 3u);
  const u32* skin = Table(eST_SCENE).Slot(eSS_SKIN).value.words;
  // Technique 3 is binary 011, so (bit 1, bit 0, bit 2) gives (1, 1, 0); the mask below has three
  // ones, ending at z.
  EXPECT_EQ(std::vector<u32>(skin, skin + 3), (std::vector<u32>{1, 1, 0}));
  EXPECT_EQ(manager->m_storage->weightMask[0].z, 1.0f);
  EXPECT_EQ(manager->m_storage->weightMask[0].w, 0.0f);
  Table(eST_SCENE).m_dirty = 0;
  manager->SetSkinInfluences(3);
  EXPECT_EQ(Table(eST_SCENE).m_dirty, 0u);

  const S_FLOAT_VECTOR4 colours[4] = {{0.5f, 0.5f, 0.5f, 1}, {0.25f, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  // By group from the low end: 3 takes the record's diffuse and the vertex colour, 0 leaves
  // ambient at its default, and the two 1s take the record's specular and emissive.
  manager->SetVertexSources(0x1103, colours);
  EXPECT_EQ(Floats(eST_MATERIAL, eMS_DIFF)[0], 0.5f);
  EXPECT_EQ(Floats(eST_MATERIAL, eMS_AMB)[0], 1.0f);  // bit 4 clear: the tint
  EXPECT_EQ(Floats(eST_MATERIAL, eMS_SPEC)[0], 1.0f);
  EXPECT_EQ(Floats(eST_MATERIAL, eMS_EMIS)[1], 1.0f);
  const f32* diffSrc = Floats(eST_MATERIAL, eMS_DIFF_SRC);
  // Compared with the (0, 0, 1, 1) that word 0 gives, x and w have changed places because the
  // diffuse group's bit 1 is set.
  EXPECT_EQ(std::vector<f32>(diffSrc, diffSrc + 4), (std::vector<f32>{1, 0, 1, 0}));
  EXPECT_EQ(Word(eST_MATERIAL, eMS_SPEC_ON), 1u);
}

TEST_F(StateManagerTest, SkinningTechniqueRowsAndTheirFlushes) {
  CShaderParameterTable& scene = Table(eST_SCENE);
  auto skin = [&] {
    const u32* w = scene.Slot(eSS_SKIN).value.words;
    return std::vector<u32>(w, w + 3);
  };
  auto mask = [&] {
    // Reads eight floats across both mask registers, which lie next to each other in storage.
    const f32* m = &manager->m_storage->weightMask[0].x;
    return std::vector<f32>(m, m + 8);
  };
  struct Row {
    u32 technique;
    std::vector<u32> skin;
    std::vector<f32> mask;
  };
  // Traced for technique 5, binary 101: bit 1 is 0, bit 0 is 1 and bit 2 is 1, so bSkin is (0, 1,
  // 1), and five ones run into the second mask register. Technique 0 comes after 7 so that it is a
  // change; the current technique would write nothing.
  const Row rows[] = {{1, {0, 1, 0}, {1, 0, 0, 0, 0, 0, 0, 0}},
                      {4, {0, 0, 1}, {1, 1, 1, 1, 0, 0, 0, 0}},
                      {5, {0, 1, 1}, {1, 1, 1, 1, 1, 0, 0, 0}},
                      {7, {1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 0}},
                      {0, {0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}}};
  for (const Row& r : rows) {
    scene.m_dirty = 0;
    manager->SetSkinInfluences(r.technique);
    EXPECT_EQ(Word(eST_SCENE, eSS_BONE_LOOP), r.technique);
    EXPECT_EQ(skin(), r.skin) << r.technique;
    EXPECT_EQ(mask(), r.mask) << r.technique;
    EXPECT_TRUE(scene.m_dirty & Bit(eSS_BONE_LOOP));
    EXPECT_TRUE(scene.m_dirty & Bit(eSS_WEIGHT_MASK)) << "the mask lives in storage";
    EXPECT_TRUE(scene.m_dirty & Bit(eSS_SCATTERING));
    EXPECT_EQ(scene.Slot(eSS_SCATTERING).dirtyFirst, 0u);
    // At least two, not exactly two, because a longer range may already be pending from earlier.
    EXPECT_GE(scene.Slot(eSS_SCATTERING).dirtyCount, 2u);
  }
  // The current technique does nothing, even with Scat's range pending.
  manager->SetSkinInfluences(5);
  scene.m_dirty = Bit(eSS_SCATTERING);
  // A resend would widen this range to start at 0 and hold two registers, so finding 1 and 1
  // afterwards proves that nothing was touched.
  scene.Slot(eSS_SCATTERING).dirtyFirst = 1;
  scene.Slot(eSS_SCATTERING).dirtyCount = 1;
  manager->SetSkinInfluences(5);
  EXPECT_EQ(scene.m_dirty, Bit(eSS_SCATTERING));
  EXPECT_EQ(scene.Slot(eSS_SCATTERING).dirtyFirst, 1u);
  EXPECT_EQ(scene.Slot(eSS_SCATTERING).dirtyCount, 1u);
  // Past the tables' eight rows: ignored.
  manager->SetSkinInfluences(8);
  EXPECT_EQ(Word(eST_SCENE, eSS_BONE_LOOP), 5u);
  EXPECT_EQ(skin(), (std::vector<u32>{0, 1, 1}));
}

TEST_F(StateManagerTest, PaletteMatrixCountCutsThePendingRange) {
  CShaderParameterTable& transform = Table(eST_TRANSFORM);
  S_SHADER_PARAM& l2w = transform.Slot(eTS_L2W);
  // Sets a pending register range and its dirty bit by hand, so each case starts from a known
  // state.
  auto pend = [&](u32 first, u32 count) {
    l2w.dirtyFirst = u16(first);
    l2w.dirtyCount = u16(count);
    transform.m_dirty = Bit(eTS_L2W);
  };
  pend(3, 30);
  // Four matrices are 12 registers, so the pending range 3 to 33 is cut to 3 to 12, which leaves
  // 9.
  manager->SetPaletteMatrixCount(4);
  EXPECT_EQ(l2w.declaredCount, 12u);
  EXPECT_EQ(l2w.dirtyFirst, 3u);
  EXPECT_EQ(l2w.dirtyCount, 9u);
  EXPECT_EQ(transform.m_dirty, Bit(eTS_L2W)) << "a shortened range keeps its dirty bit";
  pend(3, 2);
  manager->SetPaletteMatrixCount(4);
  EXPECT_EQ(l2w.dirtyCount, 2u);
  // With no live matrices nothing of this range remains, so its start goes back to 0 and the dirty
  // bit is cleared too.
  pend(6, 3);
  manager->SetPaletteMatrixCount(0);
  EXPECT_EQ(l2w.declaredCount, 0u);
  EXPECT_EQ(l2w.dirtyFirst, 0u);
  EXPECT_EQ(l2w.dirtyCount, 0u);
  EXPECT_EQ(transform.m_dirty, 0u);
  // The palette holds 128 matrices.
  manager->SetPaletteMatrixCount(129);
  EXPECT_EQ(l2w.declaredCount, kBoneRegisters);
  // 0x10000 matrices would be 0x30000 registers, whose low 16 bits are 0. The clamp therefore has
  // to come before any narrowing to 16 bits.
  manager->SetPaletteMatrixCount(0x10000);
  EXPECT_EQ(l2w.declaredCount, kBoneRegisters);
}

TEST_F(StateManagerTest, ColourFactorsCompareWithTheStoredFactorOnly) {
  CShaderParameterTable& material = Table(eST_MATERIAL);
  auto vector = [&](u32 slot) {
    const f32* f = Floats(eST_MATERIAL, slot);
    return std::vector<f32>(f, f + 4);
  };
  manager->SetMaterialColor({0.5f, 0.5f, 0.5f, 1});
  material.m_dirty = 0;
  manager->SetColorFactor0({1, 1, 1, 1});  // the stored factor
  EXPECT_EQ(material.m_dirty, 0u);
  // A new factor writes, even when the product is what the slot holds.
  material.Slot(eMS_AMB).value.floats[0] = 0.25f;
  manager->SetColorFactor1({0.5f, 1, 1, 1});
  EXPECT_EQ(material.m_dirty, Bit(eMS_AMB));
  EXPECT_EQ(vector(eMS_AMB), (std::vector<f32>{0.25f, 0.5f, 0.5f, 1}));
  manager->SetColorFactor0({2, 2, 2, 2});
  // Alpha is multiplied like the colour: 0.5 · 2 = 1 in x, y and z, and 1 · 2 = 2 in w.
  EXPECT_EQ(vector(eMS_DIFF), (std::vector<f32>{1, 1, 1, 2}));
  // The material colour later tints the stored factors.
  manager->SetMaterialColor({1, 1, 1, 1});
  EXPECT_EQ(vector(eMS_DIFF), (std::vector<f32>{2, 2, 2, 2}));
  // A NaN factor is never the stored one.
  const f32 nan = std::nanf("");
  manager->SetColorFactor0({nan, 1, 1, 1});
  // The first NaN factor is now the stored one. NaN compares unequal even to itself, so the same
  // factor writes again, which a bytewise comparison would not do.
  material.m_dirty = 0;
  manager->SetColorFactor0({nan, 1, 1, 1});
  EXPECT_EQ(material.m_dirty, Bit(eMS_DIFF));
}

TEST_F(StateManagerTest, RecordStateWordGroups) {
  CShaderParameterTable& material = Table(eST_MATERIAL);
  auto vector = [&](u32 slot) {
    const f32* f = Floats(eST_MATERIAL, slot);
    return std::vector<f32>(f, f + 4);
  };
  const S_FLOAT_VECTOR4 record[4] = {{0.5f, 0.5f, 0.5f, 1}, {0.25f, 0.25f, 0.25f, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  manager->SetMaterialColor({0.5f, 1, 1, 1});
  manager->SetVertexSources(0x1111, record);
  // The record's diffuse times the material colour, 0.5 · 0.5 in x. The specular below is the
  // record's own value: the material colour does not tint it.
  EXPECT_EQ(vector(eMS_DIFF), (std::vector<f32>{0.25f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(vector(eMS_SPEC), (std::vector<f32>{1, 0, 0, 1}));

  // Only bit 20 changes: no group runs, the word is kept, and the record's
  // colours of the set groups still apply.
  const S_FLOAT_VECTOR4 other[4] = {{1, 1, 1, 1}, {0.25f, 0.25f, 0.25f, 1}, {0, 0, 1, 1}, {0, 1, 0, 1}};
  material.m_dirty = 0;
  manager->SetVertexSources(0x101111, other);
  EXPECT_EQ(manager->m_lastSourceWord, 0x101111u);
  // Only the diffuse and specular entries differ between the two records; ambient and emissive are
  // equal, so their slots stay undirtied.
  EXPECT_EQ(material.m_dirty, Bit(eMS_DIFF) | Bit(eMS_SPEC));
  EXPECT_EQ(vector(eMS_DIFF), (std::vector<f32>{0.5f, 1, 1, 1}));

  // Word 0: every group back to its default; the record is not read.
  manager->SetVertexSources(0, nullptr);
  EXPECT_EQ(vector(eMS_DIFF), (std::vector<f32>{0.5f, 1, 1, 1}));
  EXPECT_EQ(vector(eMS_AMB), (std::vector<f32>{0.5f, 1, 1, 1}));
  EXPECT_EQ(vector(eMS_SPEC), (std::vector<f32>{0, 0, 0, 1}));
  EXPECT_EQ(vector(eMS_EMIS), (std::vector<f32>{0, 0, 0, 1}));
  EXPECT_EQ(vector(eMS_DIFF_SRC), (std::vector<f32>{0, 0, 1, 1}));
  EXPECT_EQ(vector(eMS_MAT_SRC), (std::vector<f32>{0, 0, 0, 0}));
  EXPECT_EQ(Word(eST_MATERIAL, eMS_SPEC_ON), 0u);
  // The stored factors go back to 1 as well as the slots; otherwise the next material colour would
  // be tinted by the old record.
  EXPECT_EQ(manager->m_storage->diffuse.x, 1.0f);
  EXPECT_EQ(manager->m_storage->ambient.x, 1.0f);
}

TEST_F(StateManagerTest, MaterialColourTintsTheStoredColourFactors) {
  auto vector = [&](u32 slot) {
    const f32* f = Floats(eST_MATERIAL, slot);
    return std::vector<f32>(f, f + 4);
  };
  const S_FLOAT_VECTOR4 colours[4] = {{0.5f, 0.5f, 0.5f, 1}, {0.25f, 0, 0, 1}, {}, {}};
  // Only the diffuse and ambient groups are set, so the last two colours are not read.
  manager->SetVertexSources(0x11, colours);
  manager->SetMaterialColor({0.5f, 1, 1, 0.5f});
  EXPECT_EQ(vector(eMS_DIFF), (std::vector<f32>{0.25f, 0.5f, 0.5f, 0.5f}));
  // The ambient factor 0.25 times 0.5 is 0.125, and alpha is 1 · 0.5.
  EXPECT_EQ(vector(eMS_AMB), (std::vector<f32>{0.125f, 0, 0, 0.5f}));
  EXPECT_EQ(manager->GetMaterialColor().w, 0.5f);

  Table(eST_MATERIAL).m_dirty = 0;
  manager->SetMaterialColor({0.5f, 1, 1, 0.5f});
  EXPECT_EQ(Table(eST_MATERIAL).m_dirty, 0u) << "the stored colour writes nothing";

  // A word without the colour groups: the material colour alone, and a
  // later colour is no longer tinted by the old factors.
  manager->SetVertexSources(0, nullptr);
  EXPECT_EQ(vector(eMS_DIFF), (std::vector<f32>{0.5f, 1, 1, 0.5f}));
  manager->SetMaterialColor({1, 1, 1, 1});
  EXPECT_EQ(vector(eMS_DIFF), (std::vector<f32>{1, 1, 1, 1}));
  EXPECT_EQ(vector(eMS_AMB), (std::vector<f32>{1, 1, 1, 1}));
}

TEST_F(StateManagerTest, PendingFogIsCommittedOnceFromTheKeptBlock) {
  Fog(eFOG_LINEAR, 0, eFOG_LINEAR, 10, 100);
  // Switched off through the field, so a commit would now write (0, 1, 0, 0). The old slope still
  // being there shows that no commit took place.
  manager->m_fogEnable = 0;
  manager->CommitPendingFog();
  EXPECT_EQ(Floats(eST_LIGHTING, eLS_FOG)[0], -1.0f / 90.0f) << "nothing pending: nothing committed";

  manager->m_fogPending = 1;
  manager->CommitPendingFog();
  EXPECT_EQ(manager->m_fogPending, 0);
  const f32* f = Floats(eST_LIGHTING, eLS_FOG);
  EXPECT_EQ(std::vector<f32>(f, f + 4), (std::vector<f32>{0, 1, 0, 0})) << "fog off, from the kept block";
  // Fog being off alters the constant only; the kept block still has its range for when the switch
  // goes on again.
  EXPECT_EQ(manager->m_fog.end, 100.0f);
}

// Stage setters and program bindings with device shaders from a file.
class StageSetterTest : public StateManagerTest {
 protected:
  void SetUp() override {
    StateManagerTest::SetUp();
    if (HasFatalFailure()) return;
    using plat::dxbc::ConstantBufferPacker;
    using plat::dxbc::ProgramType;
    talv::fixtures::ShaderFileSpec spec =
        talv::fixtures::SampleShaderFileSpec(talv::fixtures::ShaderFileLayout::S2G3000);
    // Builds a minimal shader with one constant buffer. The resource binding must carry the
    // buffer's name, since that is how the two are matched in the bytecode.
    auto stage = [](ProgramType type, const plat::dxbc::ConstantBufferInfo& buffer) {
      plat::dxbc::ShaderInfo info = talv::fixtures::MinimalShader(type);
      info.constantBuffers = {buffer};
      info.bindings[0].name = buffer.name;
      return plat::dxbc::WriteShader(info);
    };
    // The first shader uses mW2P and cDiff, so binding it should flush two constants; the second
    // is a different shader to switch to.
    spec.shaders[eSFS_VERTEX] = {
        stage(ProgramType::Vertex,
              ConstantBufferPacker("cb0").Matrix("mW2P", 4, 4).Vector("cDiff", plat::dxbc::TYPE_FLOAT, 4).Finish()),
        talv::fixtures::MinimalShaderBytes(ProgramType::Vertex)};
    const std::vector<u8> bytes = talv::fixtures::WriteShaderFile(spec);
    CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    file = CShaderFile::Load(&stream, nullptr, nullptr);
    ASSERT_NE(file, nullptr);
    for (u32 i = 0; i < 2; ++i) {
      vertex[i] = file->CreateVertexShader(device, i);
      ASSERT_NE(vertex[i], nullptr);
    }
    // The shader is a plain member rather than one loaded through the engine, so it is tied to the
    // manager by hand. It has to be current before the stage bindings are filled and used.
    shader.m_stateManager = manager;
    manager->SetCurrentShader(&shader);
    for (u32 i = 0; i < 2; ++i) {
      // The binding is sized from the shader's own slot count for the stage, as BindBlocksToStage
      // refuses one that is too small.
      bindings[i] = CreateShaderStageBinding(shader.GetStageSlotCount(eSPS_VERTEX), vertex[i], nullptr);
      ASSERT_TRUE(manager->BindBlocksToStage(eSPS_VERTEX, bindings[i], &shader));
    }
  }
  void ReleaseMore() override {
    // Everything is undone from the manager outwards: it forgets the shader first, then the
    // bindings go, then the device shaders they were made from, then the file.
    manager->SetCurrentShader(nullptr);
    shader.m_stateManager = nullptr;
    for (S_SHADER_STAGE_BINDING* b : bindings) ReleaseShaderStageBinding(b);
    for (CDX11HLVertexShader*& v : vertex) talv::testing::Drop(v);
    if (file) ReleaseOwnedResource(file);
  }
  std::vector<std::string> Commit() {
    const u32* from = device->GetWritePointer();
    manager->CommitConstants();
    return LogSince(from);
  }

  CShaderFile* file = nullptr;
  CDX11HLVertexShader* vertex[2] = {};
  S_SHADER_STAGE_BINDING* bindings[2] = {};
  CShader shader;
};

TEST_F(StageSetterTest, SetShaderRecordsOnlyWhatTheContextLacks) {
  const u32* from = device->GetWritePointer();
  manager->SetVertexShader(bindings[0]);
  std::vector<std::string> log = LogSince(from);
  ASSERT_EQ(log.size(), 1u);
  // Compares the prefix only, because the rest of the text is the shader's address.
  EXPECT_EQ(log[0].rfind("SetVertexShader p", 0), 0u);
  // cDiff and mW2P have values: bound, they go out once.
  EXPECT_EQ(Commit().size(), 2u);
  from = device->GetWritePointer();
  manager->SetVertexShader(bindings[0]);
  // The same binding with no rebind requested records nothing, and the constants sent by the
  // commit above are no longer dirty.
  EXPECT_TRUE(LogSince(from).empty());
  EXPECT_TRUE(Commit().empty());
  // A forced rebind re-applies every table without a shader command.
  manager->RequestRebind(eSPS_VERTEX);
  from = device->GetWritePointer();
  manager->SetVertexShader(bindings[0]);
  EXPECT_TRUE(LogSince(from).empty());
  EXPECT_EQ(Commit().size(), 2u);
  // Another shader of the stage is recorded.
  from = device->GetWritePointer();
  manager->SetVertexShader(bindings[1]);
  EXPECT_EQ(LogSince(from).size(), 1u);
  EXPECT_EQ(manager->GetStageBinding(eSPS_VERTEX), bindings[1]);
  // The manager holds a plain pointer to the binding, so the stage is emptied before the fixture
  // releases it.
  manager->SetVertexShader(nullptr);
}

TEST_F(StageSetterTest, ProgramBindingsMustMatchTheShader) {
  // Both tables copy the shader's slot counts, so the layout matches and the last argument of
  // Create is the only difference between them.
  u16 counts[eSPS_COUNT] = {};
  for (u32 stage = 0; stage < eSPS_COUNT; ++stage) counts[stage] = u16(shader.GetStageSlotCount(stage));
  CShaderRegisterTable* other = CShaderRegisterTable::Create(nullptr, counts, 1);
  CShaderRegisterTable* good = CShaderRegisterTable::Create(nullptr, counts, 0);
  ASSERT_TRUE(other && good);
  EXPECT_FALSE(manager->SetProgramBinding(other));
  EXPECT_TRUE(manager->SetProgramBinding(good));
  // One reference is the test's and one the manager's; setting null further down gives the
  // manager's back.
  EXPECT_EQ(good->GetRefCount(), 2u);
  // A refused binding must leave the accepted one in place, with its reference still held.
  EXPECT_FALSE(manager->SetProgramBinding(other));
  EXPECT_EQ(manager->m_program, good);
  EXPECT_TRUE(manager->SetProgramBinding(nullptr));
  EXPECT_EQ(good->GetRefCount(), 1u);
  ReleaseOwnedResource(other);
  ReleaseOwnedResource(good);
}

TEST_F(StateManagerTest, OneGlobalInstance) {
  // The instance exists already, so this adds a reference to it and creates nothing.
  CShaderStateManager* second = CShaderStateManager::GetInstance(device, nullptr);
  EXPECT_EQ(second, manager);
  EXPECT_EQ(manager->GetRefCount(), 2u);
  EXPECT_EQ(Heap()->GetBlockHeader(manager)->tag, 6u);
  ReleaseResourceRef(second);
  EXPECT_EQ(CShaderStateManager::Peek(), manager);
  ReleaseResourceRef(manager);
  // That was the last reference and the instance is gone; the null keeps the fixture's cleanup
  // from releasing it again.
  manager = nullptr;
  EXPECT_EQ(CShaderStateManager::Peek(), nullptr);
}

}  // namespace
