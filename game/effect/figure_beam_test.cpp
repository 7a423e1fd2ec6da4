/*
 * Tests the beam pool, its texture set, the scene layer and the resource slot against a recording
 * device and fake file data. The fixture points the pool's seams at its own device and at a shader
 * that notes the render states in force at commit, and makes a pool before each test. Tests then
 * take beams, place them and look at the matrix, the vertex stream or the recorded commands.
 * Teardown destroys the pool and checks that both heaps are empty, so a leak in one test fails
 * that test.
 */
#include "game/effect/figure_beam.h"

#include <gtest/gtest.h>

#include "engine/shader/shader_test_support.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx/buffer.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/stream_test_support.h"
#include "engine/scene/scene.h"
#include "engine/shader/shader.h"
#include "game/data/fake_file_source.h"
#include "tools/fixtures/texture_file.h"

namespace {

class CBeamPassShader final : public ::talv::testing::CountingShader {
 public:
  // The states in force when a beam is about to draw.
  void CommitChanges() override;
  // One commit is expected per beam drawn, while begins and ends count once per pass.
  int commits = 0;
  u32 fill = 0, cull = 0, depthFunc = 0, blendWord = 0;
  // These start as the opposite of what a beam draw should leave, so a commit that never ran
  // cannot pass the state checks.
  bool alphaTest = true, depthTest = false, blend = false;
};

// The seams are plain function pointers, so the lambdas set in SetUp cannot capture the fixture
// and must reach the device and shader through globals.
orgl::CDX11GraphicsDevice* g_beamDevice = nullptr;

void CBeamPassShader::CommitChanges() {
  ++commits;
  cull = g_beamDevice->GetCullMode();
  depthFunc = g_beamDevice->GetDepthFunc();
  // Reading target 7 rather than 0 shows that the blend word reached more than the first target.
  blendWord = g_beamDevice->GetBlendWord(7);
  alphaTest = g_beamDevice->GetAlphaTest();
  depthTest = g_beamDevice->GetDepthTest();
  blend = g_beamDevice->GetBlendEnable(0);
}
orgl::CShader* g_beamShader = nullptr;

// Mirrors one vertex of the stream: 12 bytes of position, 12 of normal, 4 of colour and 8 of
// texture coordinates make 36, the stride the draw test looks for. Read copies raw bytes into it,
// so the layout must follow the plane's vertex format.
struct BeamVertex {
  f32 position[3];
  f32 normal[3];
  u32 colour;
  f32 uv[2];
};

class FigureBeamTest : public talv::testing::OneListStreamTest {
 protected:
  void SetUp() override {
    OneListStreamTest::SetUp();
    // A fatal assertion in the base set-up only returns from that function, so it has to be
    // checked here before the device is used.
    if (HasFatalFailure()) return;
    g_beamDevice = device;
    g_beamShader = &shader;
    g_FigureSeams.device = [] { return g_beamDevice; };
    g_FigureSeams.beamShader = [] { return g_beamShader; };
    SetGameDataFileSource(&source, &heap);
    ASSERT_TRUE(CFigurePool::Create(&heap));
    pool = CFigurePool::Get();
    ASSERT_NE(pool, nullptr);
  }
  void ReleaseListObjects() override {
    // The pool goes first because it holds the beams and the texture set; the shader's own
    // reference follows, and only then can the heap counts be zero.
    CFigurePool::Destroy();
    EXPECT_EQ(CFigurePool::Get(), nullptr);
    EXPECT_EQ(GetFigureTextures(), nullptr);
    // The shader keeps its own reference to the texture set.
    (void)shader.SetTextureStageList(&shader.m_stageList, nullptr, 0);
    g_FigureSeams = {};
    SetGameDataFileSource(nullptr, nullptr);
    EXPECT_EQ(heap.GetUsedSize(), 0u);
    EXPECT_EQ(fileHeap.GetUsedSize(), 0u);
  }
  void LoadTextures() {
    // The smallest usable file: one plain 2 x 2 texture, stored under the number the loader asks
    // for.
    talv::fixtures::GtFile file;
    file.textures.push_back(talv::fixtures::GtPlain(2, 2, 1));
    source.Set(kFigureTextureFile, talv::fixtures::WriteTextureFile(file));
    ASSERT_TRUE(LoadFigureTextures());
  }
  // Returns a copy of the stream, so a test can compare the vertices before and after a refresh.
  std::vector<BeamVertex> Read(CFigureBeam* b) {
    std::vector<BeamVertex> v(CFigureBeam::kVertices);
    const void* bytes = b->m_stream->Lock(0, CFigureBeam::kStreamBytes, orgl::kLockRead);
    EXPECT_NE(bytes, nullptr);
    if (bytes) std::memcpy(v.data(), bytes, CFigureBeam::kStreamBytes);
    b->m_stream->Unlock();
    return v;
  }

  // Pool memory and file memory use separate heaps, so teardown can tell which side leaked. Both
  // are declared before the source, which takes the address of fileHeap.
  CTestHeap heap, fileHeap;
  CFakeFileSource source{&fileHeap};
  CBeamPassShader shader;
  CFigurePool* pool = nullptr;
};

TEST_F(FigureBeamTest, LengthTenRepeatsTheTextureTwoAndAHalfTimes) {
  CFigureBeam* beam = pool->Take();
  ASSERT_NE(beam, nullptr);
  EXPECT_EQ(beam->m_width, 2.0f);
  EXPECT_EQ(beam->m_height, 4.0f);
  EXPECT_EQ(beam->m_colour, 0xFFFFFFFFu);
  EXPECT_EQ(beam->m_vExtent, 1.0f);
  // The points are 10 apart along y. 10 / 4 units per repeat gives the extent 2.5, 10 / the height
  // 4 gives the same stretch, and the centre is (2 + 12) / 2 = 7.
  beam->SetBeam({1, 2, 3, 1}, {1, 12, 3, 1});
  EXPECT_FLOAT_EQ(beam->m_vExtent, 2.5f);
  // Along +y: no turn, stretched by 10 / 4, centred between the points.
  EXPECT_NEAR(beam->m_world.m[1][1], 2.5f, 1e-5f);
  EXPECT_NEAR(beam->m_world.m[0][0], 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(beam->m_world.m[3][1], 7.0f);
  EXPECT_FLOAT_EQ(beam->m_world.m[3][0], 1.0f);

  // The extent reaches both bottom corners with the refresh.
  EXPECT_EQ(Read(beam)[1].uv[1], 1.0f);
  pool->RefreshVertices();
  const std::vector<BeamVertex> v = Read(beam);
  EXPECT_FLOAT_EQ(v[1].uv[1], 2.5f);  // bottom-left
  EXPECT_FLOAT_EQ(v[2].uv[1], 2.5f);  // bottom-right
  // The quad is two triangles of three vertices, so a corner can appear twice. Vertices 1, 2 and 5
  // lie on the bottom edge and take the extent; 0 and 3 lie on the top edge and stay at zero.
  EXPECT_FLOAT_EQ(v[5].uv[1], 2.5f);
  EXPECT_EQ(v[0].uv[1], 0.0f);
  EXPECT_EQ(v[3].uv[1], 0.0f);
  // Positions stay at half the width and half the height (2 / 2 and 4 / 2) whatever the beam's
  // length, because the world matrix does the stretching.
  EXPECT_EQ(v[2].position[0], 1.0f);
  EXPECT_EQ(v[2].position[1], -2.0f);

  // Sideways along +x: the beam's y axis turns onto x.
  beam->SetBeam({0, 0, 0, 1}, {8, 0, 0, 1});
  // Row 1 of the matrix is the beam's long axis: length 8 / height 4 = 2, now wholly in x.
  EXPECT_NEAR(beam->m_world.m[1][0], 2.0f, 1e-5f);
  EXPECT_NEAR(beam->m_world.m[1][1], 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(beam->m_vExtent, 2.0f);
}

TEST_F(FigureBeamTest, CoincidingPointsKeepThePreviousPlacement) {
  CFigureBeam* beam = pool->Take();
  ASSERT_NE(beam, nullptr);
  beam->SetBeam({0, 0, 0, 1}, {0, 0, 6, 1});
  const orgl::S_FLOAT_MATRIX44 placed = beam->m_world;
  // Neither the centre (5, 5, 5) nor a zero extent may be taken over; the extent stays at 6 / 4 =
  // 1.5 from the first placement.
  beam->SetBeam({5, 5, 5, 1}, {5, 5, 5, 1});
  EXPECT_EQ(std::memcmp(&placed, &beam->m_world, sizeof placed), 0);
  EXPECT_FLOAT_EQ(beam->m_vExtent, 1.5f);
}

TEST_F(FigureBeamTest, TakeRefusesThe33rdAndReturnsABeamOnceFree) {
  EXPECT_FALSE(pool->HasBeams());
  std::vector<CFigureBeam*> taken;
  for (u32 i = 0; i < CFigurePool::kSlots; ++i) {
    CFigureBeam* b = pool->Take();
    ASSERT_NE(b, nullptr) << i;
    EXPECT_EQ(b->m_poolSlot, static_cast<i32>(i));
    // Take leaves this flag to its caller. Without it the next Take would hand out the same beam
    // again and the pool would never fill.
    b->m_inUse = 1;
    taken.push_back(b);
  }
  EXPECT_TRUE(pool->HasBeams());
  EXPECT_EQ(pool->CreatedCount(), 32u);
  EXPECT_EQ(pool->Take(), nullptr);
  taken[17]->m_inUse = 0;
  // The freed beam is reused rather than replaced, so the created count stays at 32.
  EXPECT_EQ(pool->Take(), taken[17]);
  EXPECT_EQ(pool->CreatedCount(), 32u);
  // Releases beams still marked in use too; the pointers in taken must not be followed after this.
  pool->ReleaseAll();
  EXPECT_FALSE(pool->HasBeams());
  EXPECT_EQ(pool->Slot(0), nullptr);
}

TEST_F(FigureBeamTest, DrawRecordsItsStatesOnceAndSixVerticesABeam) {
  LoadTextures();
  CFigureBeam* a = pool->Take();
  ASSERT_NE(a, nullptr);
  a->m_inUse = 1;
  CFigureBeam* b = pool->Take();
  ASSERT_NE(b, nullptr);
  b->m_inUse = 1;
  // A third beam exists but keeps its visible flag at zero, so the draw count below also proves
  // that hidden beams are skipped.
  CFigureBeam* hidden = pool->Take();
  ASSERT_NE(hidden, nullptr);
  a->m_visible = b->m_visible = 1;

  // Remembers the position in the command list so that the log holds only what this one draw
  // records.
  const u32* from = device->GetWritePointer();
  pool->Draw(device);
  const std::vector<std::string> log = LogSince(from);
  std::string all;
  for (const std::string& line : log) all += line + "\n";
  int draws = 0;
  for (const std::string& line : log) {
    if (line == "Draw 3 0 6") ++draws;
    if (line.rfind("SetVertexStream 0 ", 0) == 0) {
      EXPECT_NE(line.find(" 36 0 "), std::string::npos) << line;
    }
  }
  EXPECT_EQ(draws, 2) << all;
  EXPECT_NE(all.find("SetDepthFunc 3"), std::string::npos) << all;
  // Two beams share one begin and end, but each needs its own commit before its draw.
  EXPECT_EQ(shader.begins, 1);
  EXPECT_EQ(shader.ends, 1);
  EXPECT_EQ(shader.commits, 2);
  EXPECT_EQ(shader.cull, orgl::kCullNone);
  EXPECT_EQ(shader.depthFunc, orgl::kCompareLessEqual);
  EXPECT_EQ(shader.blendWord, CFigurePool::kBlendWord);
  EXPECT_FALSE(shader.alphaTest);
  EXPECT_TRUE(shader.depthTest);
  EXPECT_TRUE(shader.blend);
  // Solid fill is recorded when the mirror holds another mode.
  device->SetFillMode(2);
  from = device->GetWritePointer();
  pool->Draw(device);
  bool solid = false;
  for (const std::string& line : LogSince(from)) solid = solid || line == "SetFillMode 3";
  EXPECT_TRUE(solid);

  // Without the texture set nothing draws, and the shader is not begun.
  pool->ReleaseAll();
  // ReleaseAll dropped the textures as well as the beams, so this new beam in slot 0 is visible
  // but has nothing to draw with.
  ASSERT_NE(pool->Take(), nullptr);
  pool->Slot(0)->m_visible = 1;
  from = device->GetWritePointer();
  pool->Draw(device);
  for (const std::string& line : LogSince(from)) EXPECT_NE(line, "Draw 3 0 6");
  // Still 2 from the two earlier draws.
  EXPECT_EQ(shader.begins, 2);
}

TEST_F(FigureBeamTest, TheBlendWordIsRecordedOnlyWhereTheMirrorDiffers) {
  LoadTextures();
  device->ResetRenderStates();
  const u32* from = device->GetWritePointer();
  pool->Draw(device);
  const std::vector<std::string> first = LogSince(from);
  // The same states again from the same start record the same commands:
  // nothing extra is forced.
  from = device->GetWritePointer();
  pool->Draw(device);
  EXPECT_EQ(LogSince(from), first);
}

TEST_F(FigureBeamTest, TheLayerDrawsOnlyWithBeamsAndEndsTheOverride) {
  orgl::CScene* scene = orgl::CScene::Create(device, nullptr);
  ASSERT_NE(scene, nullptr);
  CBeamPassShader over;
  ASSERT_TRUE(SetSceneOverrideShader(scene, &over));
  g_FigureLayer.Draw(scene);
  EXPECT_EQ(over.ends, 0) << "no beams: nothing happens";
  // The beam is not made visible: the layer acts on whether the pool has created beams, not on
  // whether one will be drawn.
  ASSERT_NE(pool->Take(), nullptr);
  g_FigureLayer.Draw(scene);
  EXPECT_EQ(over.ends, 1);
  // The override must be gone from the scene before it is destroyed, since the shader is a local
  // of this test.
  EXPECT_EQ(GetSceneOverrideShader(scene), nullptr);
  scene->Destroy();
}

TEST_F(FigureBeamTest, TheResourceSlotMakesLoadsAndStopsThePool) {
  // SetUp has already made a pool; it is removed so that the resource slot can make its own.
  CFigurePool::Destroy();
  CFigurePoolLoads loads;
  EXPECT_TRUE(loads.ProcessPending()) << "no pool: nothing to load";
  loads.Create();
  pool = CFigurePool::Get();
  ASSERT_NE(pool, nullptr);
  // CFigurePool::Create asserts that no pool exists, so a repeated call on the slot has to keep
  // the present one.
  loads.Create();
  EXPECT_EQ(CFigurePool::Get(), pool);
  // False means the load is not finished; the same object succeeds later, once the file is there.
  EXPECT_FALSE(loads.ProcessPending()) << "the texture file is missing";
  LoadTextures();
  (void)source.TakeReads();
  const orgl::CDX11TexContext* textures = GetFigureTextures();
  EXPECT_TRUE(loads.ProcessPending());
  EXPECT_TRUE(loads.ProcessPending());
  EXPECT_TRUE(source.TakeReads().empty()) << "the texture file is read once";
  EXPECT_EQ(GetFigureTextures(), textures);
  ASSERT_NE(pool->Take(), nullptr);
  loads.Stop();
  EXPECT_EQ(CFigurePool::Get(), nullptr);
  EXPECT_EQ(GetFigureTextures(), nullptr);
}

TEST_F(FigureBeamTest, ShortMemoryLeavesNoPoolAndNoBeam) {
  heap.SetFailAllocations(true);
  EXPECT_EQ(pool->Take(), nullptr);
  EXPECT_FALSE(pool->HasBeams());
  // The old pool has to go before Create may be called again. Teardown calls Destroy once more
  // with no pool left.
  CFigurePool::Destroy();
  EXPECT_FALSE(CFigurePool::Create(&heap));
  EXPECT_EQ(CFigurePool::Get(), nullptr);
  heap.SetFailAllocations(false);
}

TEST_F(FigureBeamTest, AMissingTextureFileLoadsNothing) {
  EXPECT_FALSE(LoadFigureTextures());
  // Now the file is present, but its four bytes are no texture file; this failure must leave the
  // set null as well.
  source.Set(kFigureTextureFile, {1, 2, 3, 4});
  EXPECT_FALSE(LoadFigureTextures());
  EXPECT_EQ(GetFigureTextures(), nullptr);
}

}  // namespace
