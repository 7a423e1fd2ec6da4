#include "game/stage/stage_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/environment/cloud_layers.h"
#include "engine/environment/cloud_particles.h"
#include "engine/gfx/device.h"
#include "engine/gfx/tex_context.h"
#include "engine/scene/model_data.h"
#include "engine/shader/sampler_words.h"
#include "engine/shader/shader_test_fixture.h"
#include "game/data/fake_file_source.h"
#include "tools/fixtures/model_file.h"
#include "tools/fixtures/sky_sprite_file.h"
#include "tools/fixtures/texture_file.h"

namespace test {
namespace {

// Lends render targets made on the device, one per id, and notes the
// traffic.
class TargetPool final : public IRenderTargetPool {
 public:
  // The id is noted before the checks, so a refused request still shows in acquired. An id without
  // a texture and an id that is already lent both give nullptr; with 30 missing, the noted ids end
  // 29, 28, 30.
  FlowRenderTarget Acquire(u32 id) override {
    acquired.push_back(id);
    auto it = targets.find(id);
    if (it == targets.end() || lent.count(id)) return nullptr;
    lent[id] = it->second;
    return it->second;
  }
  // The caller hands back a pointer and no id, so the id is found by searching the lent textures.
  // The loop returns straight after the erase because the iterator is no longer valid then. A
  // texture that is not on loan, such as one given back twice, fails the test.
  void Release(FlowRenderTarget target) override {
    for (auto it = lent.begin(); it != lent.end(); ++it)
      if (it->second == target) {
        released.push_back(it->first);
        lent.erase(it);
        return;
      }
    ADD_FAILURE() << "released a target not lent";
  }
  // Holds the texture references that ReleaseMore drops at the end. The lent map copies bare
  // pointers and counts no references.
  std::map<u32, orgl::CDX11Texture*> targets;
  std::map<u32, orgl::CDX11Texture*> lent;
  std::vector<u32> acquired, released;
};

// Notes what the environment asks of the battle's shaders and draws.
class RecordingShaders final : public IStageEnvironmentShaders {
 public:
  explicit RecordingShaders(orgl::CDX11SynergisticGraphicsContext* c) : m_c(c) {}
  // The eye and the two angles are copied, so a test can check them after the draw has returned.
  // The angles arrive in radians: 30 degrees on the player is expected here as 30 * 0.017453292,
  // about 0.5236.
  void DrawSky(const orgl::S_CAMERA& camera, const orgl::S_FLOAT_MATRIX44&, f32 a, f32 b, const void*) override {
    skyEye = camera.eye;
    skyAngles[0] = a, skyAngles[1] = b;
    Note("sky");
  }
  // Returns true so that the entries are drawn after it.
  bool BeginSurface(const orgl::S_CAMERA*, orgl::S_SKY_SPRITE_LAYER*) override {
    Note("surface");
    return true;
  }
  // The first value of an entry serves as its label, so 11.0 is noted as "entry 11". The device
  // states are sampled here, in the middle of the layer, because the layer puts them back before
  // it returns.
  void DrawSurfaceEntry(const SStageSurfaceEntry& entry) override {
    Note("entry " + std::to_string(static_cast<int>(entry.values[0])));
    surfaceStates.push_back({m_c->GetBlendEnable(0), m_c->GetBlendWord(0), m_c->GetDepthTest(), m_c->GetDepthWrite()});
  }
  void EndSurface() override { Note("end surface"); }
  // Null until a test sets planeShader; the same holds for the circle shader.
  orgl::CShader* GetCloudPlaneShader() override { return planeShader; }
  orgl::CShader* GetCloudCircleShader() override { return circleShader; }
  void SetFillInputs(orgl::CShader*, u32 a, u32 b, const void*) override {
    Note("fill inputs " + std::to_string(a) + " " + std::to_string(b));
  }
  void DrawFill(orgl::CShader*) override { Note("fill"); }
  void SetCloudNoise(orgl::CShader*, f32, const orgl::S_FLOAT_VECTOR4&) override { Note("noise"); }
  void SetCloudPlaneCounts(orgl::CShader*, u32, u32 b, u32) override { Note("counts " + std::to_string(b)); }
  void SetCloudPlaneProjection(orgl::CShader*, const orgl::S_FLOAT_MATRIX44&) override { Note("projection"); }
  // One count is added per call, so an empty planeCounts means that no instance draw was made,
  // which differs from a draw with a count of 0.
  void DrawCloudPlaneInstances(orgl::CCloudPlane*, const u32* counts) override {
    planeCounts.push_back(counts[0]);
    Note("plane instances");
  }
  void DrawCloudCircleMap(orgl::CCloudCircle*, f32 wave, f32 factor) override {
    circleWave = wave, circleFactor = factor;
    Note("circle map");
  }
  // Lists the parts that are not null in a fixed order, so a single string comparison shows both
  // which parts were handed over and whether the draw goes to the capture, as in "clouds plane
  // circle capture".
  void DrawClouds(orgl::CCloudPlane* plane, orgl::CCloudCircle* circle, orgl::CCloudDisplayList* list,
                  bool capture) override {
    Note(std::string("clouds") + (plane ? " plane" : "") + (circle ? " circle" : "") + (list ? " particles" : "") +
         (capture ? " capture" : ""));
  }
  // The parameter hides the member of the same name, hence the this.
  void SetWorldTransform(orgl::CModelData*, const orgl::S_FLOAT_MATRIX44& world) override { this->world = world; }
  void SetModelParameters(const orgl::S_MODEL_MESH*) override {}
  // The mesh is noted by its name hash, which the item tests set to 100 and up as a label. The
  // depth range is added only when the context has a viewport, so depthRanges can be shorter than
  // stencilRefs.
  void DrawMesh(orgl::CShader*, const orgl::S_MODEL_MESH* mesh) override {
    Note("mesh " + std::to_string(mesh->nameHash));
    orgl::S_VIEWPORT v;
    if (m_c->GetViewport(&v)) depthRanges.push_back({v.minDepth, v.maxDepth});
    stencilRefs.push_back(m_c->GetStencilRef());
  }
  void ApplyPostEffectParameters(const orgl::S_MODEL_MESH*) override { Note("post effect"); }
  // Adds no stencil reference or depth range, so those two lists describe plain meshes only.
  void DrawSkinnedMesh(orgl::CShader*, const orgl::S_MODEL_MESH* mesh) override { Note("skinned " + std::to_string(mesh->nameHash)); }

  std::vector<std::string> calls;
  std::vector<std::pair<f32, f32>> depthRanges;
  std::vector<u32> stencilRefs;
  std::vector<u32> planeCounts;
  struct SurfaceState {
    bool blend;
    u32 blendWord;
    bool depthTest, depthWrite;
  };
  std::vector<SurfaceState> surfaceStates;
  orgl::S_FLOAT_VECTOR4 skyEye{};
  f32 skyAngles[2] = {};
  f32 circleWave = 0, circleFactor = 0;
  orgl::S_FLOAT_MATRIX44 world{};
  orgl::CShader* planeShader = nullptr;
  orgl::CShader* circleShader = nullptr;

 private:
  void Note(std::string s) { calls.push_back(std::move(s)); }
  orgl::CDX11SynergisticGraphicsContext* m_c;
};

// A shader whose begin can fail, with a pass count, noting its protocol.
class ScriptedShader final : public orgl::CShader {
 public:
  // The log is borrowed and must outlive the shader. Several shaders may share one log, since each
  // line starts with the shader's name, which also keeps the order between them visible.
  ScriptedShader(std::string name, std::vector<std::string>* log) : name(std::move(name)), log(log) {}
  bool Begin() override {
    Note("begin");
    return canBegin;
  }
  void End() override { Note("end"); }
  u32 ResolvePassCount() override { return passes; }
  // The pass is noted before the answer, so a refused pass is in the log too. With passesThatBegin
  // at 2, passes 0 and 1 begin and pass 2 is noted but refused.
  bool BeginPass(u32 p) override {
    Note("pass " + std::to_string(p));
    return p < passesThatBegin;
  }
  void EndPass() override { Note("end pass"); }
  void ResetPass() override {}
  void CommitChanges() override {}
  std::string name;
  std::vector<std::string>* log;
  bool canBegin = true;
  // The limit of 8 lies above the default pass count, so a shader refuses a pass only after a test
  // changes these numbers.
  u32 passes = 1, passesThatBegin = 8;

 private:
  void Note(const std::string& s) { log->push_back(name + " " + s); }
};

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  for (const std::string& x : v)
    if (x == s) return true;
  return false;
}
bool StartsAny(const std::vector<std::string>& v, const std::string& prefix) {
  // A search with rfind from position 0 can match only at the start of the string, so "mesh" finds
  // "mesh 103" but not "end mesh".
  for (const std::string& x : v)
    if (x.rfind(prefix, 0) == 0) return true;
  return false;
}

// Owns the heaps, the file source, the pool, one stage and up to two players. A test that destroys
// the stage or a player itself must set the pointer to null, or ReleaseMore would destroy it
// again.
class StageEnvironmentTest : public talv::testing::ShaderObjectTest {
 protected:
  void SetUp() override {
    ShaderObjectTest::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so the failure has to be looked
    // for here before the device is used.
    if (HasFatalFailure()) return;
    load.device = device;
    load.source = &files;
    ASSERT_TRUE(device->BeginFrame(0, 0, 1.0f, 0));
  }
  // Players go first because they point at the stage's targets. The stage then returns its loans
  // while the pool still has the textures, and the texture references are dropped last, when
  // nothing borrows them.
  void ReleaseMore() override {
    for (CStagePlayerEnvironment*& p : players) {
      CStagePlayerEnvironment::Destroy(p);
      p = nullptr;
    }
    if (stage) stage->ReleaseTargets(&pool);
    CStageEnvironment::Destroy(stage);
    stage = nullptr;
    for (auto& [id, t] : pool.targets) orgl::ReleaseResourceRef(t);
    pool.targets.clear();
  }
  void MakeTargets() {
    for (u32 id : {29u, 28u, 30u, 31u, 32u}) {
      orgl::CDX11Texture* t = device->CreateTargetTexture(kWidth, kHeight, 1, 0, 0, 0, false, 1, false);
      ASSERT_NE(t, nullptr);
      // Gives each texture a first sampler word other than the 0x1430 expected after
      // AcquireTargets, so that the test can see the word change.
      t->m_binding.samplerKey = orgl::WithFirstSamplerWord(t->m_binding.samplerKey, 0xFC3F);
      pool.targets[id] = t;
    }
  }
  // A stage with clouds, no other file, and targets; then one player.
  void MakeStageAndPlayer() {
    stage = CStageEnvironment::Create(&heap);
    ASSERT_NE(stage, nullptr);
    // Needed even without a cloud file: this call makes the cloud source that a player copies, and
    // creating a player fails without one.
    ASSERT_TRUE(stage->LoadClouds(kStageNoFile, load));
    MakeTargets();
    // Has to come before the player is created, because the player takes the stage's targets at
    // its creation.
    ASSERT_TRUE(stage->AcquireTargets(&pool));
    players[0] = CStagePlayerEnvironment::Create(&heap, stage, device);
    ASSERT_NE(players[0], nullptr);
  }
  // The pass keeps a bare pointer to the shaders, which must live as long as the pass is used. The
  // shader table is not set here, so a test that draws meshes adds its table and count.
  SStageEnvironmentPass Pass(RecordingShaders* shaders) {
    SStageEnvironmentPass pass;
    pass.context = device;
    pass.manager = manager;
    pass.shaders = shaders;
    return pass;
  }

  CTestHeap heap;
  // File blocks have a heap of their own, so a test can show that they are freed after a load
  // while the loaded objects still use the other heap. It is declared before the file source so
  // that it outlives it.
  CTestHeap fileHeap;
  CFakeFileSource files{&fileHeap};
  SStageEnvironmentLoad load;
  TargetPool pool;
  CStageEnvironment* stage = nullptr;
  // Passed whole to the functions that reset and rebind captures. Slots a test does not fill stay
  // null.
  CStagePlayerEnvironment* players[2] = {};
};

// A texture set holding a single plain texture, which is enough for the tests that look at slot 0.
std::vector<u8> TextureFile() {
  talv::fixtures::GtFile file;
  file.textures.push_back(talv::fixtures::GtPlain(2, 2, 1));
  return talv::fixtures::WriteTextureFile(file);
}

TEST_F(StageEnvironmentTest, FilesGivenAsNoneLoadNothingAndLeaveNoSkyModel) {
  stage = CStageEnvironment::Create(&heap);
  ASSERT_NE(stage, nullptr);
  EXPECT_TRUE(stage->LoadClouds(kStageNoFile, load));
  EXPECT_TRUE(stage->LoadRiverSurface(kStageNoFile, load));
  EXPECT_TRUE(stage->LoadSkyModel(kStageNoFile, load));
  EXPECT_TRUE(stage->LoadSkyTextures(kStageNoFile, load));
  EXPECT_TRUE(files.TakeReads().empty()) << "no file is read for an id of none";
  EXPECT_NE(stage->GetCloudSource(), nullptr) << "the cloud source needs no file";
  EXPECT_EQ(stage->GetCloudSource()->GetTexture(), nullptr);
  EXPECT_EQ(stage->GetCloudTextures(), nullptr);
  EXPECT_EQ(stage->GetRiverSurface(), nullptr);
  EXPECT_EQ(stage->GetSkyModel(), nullptr);
  EXPECT_EQ(stage->GetSkyTextures(), nullptr);

  players[0] = CStagePlayerEnvironment::Create(&heap, stage, device);
  ASSERT_NE(players[0], nullptr);
  // With a scale of 0 the sky model would count as absent anyway. A scale of 1 leaves the model
  // that was not loaded as the reason for the answer below.
  players[0]->m_params.skyModelScale = 1.0f;
  orgl::CCamera camera;
  camera.SetupAndUpdate({0, 10, 0, 1}, {0, 10, 100, 1}, {0, 1, 0, 0}, 0, 1.0f, 1.0f, 1000.0f, 1.5f, 1.0f);
  players[0]->SetFrame(stage, camera);
  EXPECT_FALSE(players[0]->HasSkyModel());
}

TEST_F(StageEnvironmentTest, NamedFilesLoadAndMissingOnesFail) {
  talv::fixtures::SkySpriteFileSpec surface;
  surface.sprites = {{0, 1, 0, 2, 0}};
  files.Set(kStageCloudFile, TextureFile());
  files.Set(kStageRiverSurfaceFile, talv::fixtures::WriteSkySpriteFile(surface));
  files.Set(kStageSkyModelFile, talv::fixtures::WriteModelFile(talv::fixtures::McMeshModel({})));
  files.Set(kStageSkyTextureFile, TextureFile());
  stage = CStageEnvironment::Create(&heap);
  ASSERT_NE(stage, nullptr);
  ASSERT_TRUE(stage->LoadAll(load));
  // Pins both the order of the reads and that each file is read once.
  EXPECT_EQ(files.TakeReads(), (std::vector<u32>{10600, 15865, 15866, 15867}));
  EXPECT_NE(stage->GetCloudTextures(), nullptr);
  ASSERT_NE(stage->GetParticleTexture(), nullptr);
  EXPECT_EQ(stage->GetParticleTexture()->GetCellCount(), 4u) << "a 2 x 2 atlas";
  EXPECT_EQ(stage->GetParticleTexture()->GetBinding(), stage->GetCloudTextures()->GetSlot(0));
  // The cloud plane draws the same first texture through a texture object.
  ASSERT_NE(stage->GetCloudSource()->GetTexture(), nullptr);
  // The resources are compared instead of the binding addresses, because the texture object
  // carries a binding of its own, whereas the particle texture above points at the slot's binding
  // itself.
  EXPECT_EQ(stage->GetCloudSource()->GetTexture()->m_binding.resource, stage->GetCloudTextures()->GetSlot(0)->resource);
  EXPECT_NE(stage->GetRiverSurface(), nullptr);
  EXPECT_NE(stage->GetSkyModel(), nullptr);
  EXPECT_NE(stage->GetSkyTextures(), nullptr);
  EXPECT_EQ(fileHeap.CountUsedBlocks(), 0u) << "file blocks are freed after the load";
  const u32 setRefs = stage->GetCloudTextures()->GetRefCount();
  players[0] = CStagePlayerEnvironment::Create(&heap, stage, device);
  ASSERT_NE(players[0], nullptr);
  EXPECT_EQ(players[0]->GetCloudParticles()->GetTexture(), stage->GetParticleTexture());
  // The player's cloud circle draws the set's first texture too; the set's
  // reference taken for the creation is given back.
  ASSERT_NE(players[0]->GetCloudCircle()->GetTexture(), nullptr);
  EXPECT_EQ(players[0]->GetCloudCircle()->GetTexture()->m_binding.resource,
            stage->GetCloudTextures()->GetSlot(0)->resource);
  EXPECT_EQ(stage->GetCloudTextures()->GetRefCount(), setRefs);
  // Destroyed here instead of in ReleaseMore, since the heap is expected to hold no block at the
  // end of this test.
  CStagePlayerEnvironment::Destroy(players[0]);
  players[0] = nullptr;
  CStageEnvironment::Destroy(stage);
  stage = nullptr;

  // A missing cloud file is success without particles; the other files fail
  // when named but missing; a cloud file that is no texture set fails.
  struct Case {
    const char* name;
    u32 remove;
    bool ok;
  };
  for (const Case& k : {Case{"clouds", kStageCloudFile, true}, Case{"river", kStageRiverSurfaceFile, false},
                        Case{"sky model", kStageSkyModelFile, false}, Case{"textures", kStageSkyTextureFile, false}}) {
    SCOPED_TRACE(k.name);
    // Copied before the removal and put back at the end of the round, so each case lacks exactly
    // one file.
    const std::vector<u8> kept = files.Get(k.remove);
    files.Remove(k.remove);
    CStageEnvironment* e = CStageEnvironment::Create(&heap);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->LoadAll(load), k.ok);
    CStageEnvironment::Destroy(e);
    files.Set(k.remove, kept);
  }
  // Present but unreadable as a texture set. This differs from the missing cloud file above, which
  // counts as success.
  files.Set(kStageCloudFile, {1, 2, 3, 4, 5, 6, 7, 8});
  CStageEnvironment* e = CStageEnvironment::Create(&heap);
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->LoadClouds(kStageCloudFile, load));
  CStageEnvironment::Destroy(e);
  // The failed load must free its file block as well, so this is checked again after the bad file.
  EXPECT_EQ(fileHeap.CountUsedBlocks(), 0u);
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
}

// Follows the loans through a full round and then through one that stops half way. The order of
// ids matters: target 0 comes from id 29 and target 1 from id 28.
TEST_F(StageEnvironmentTest, TargetsAreBorrowedWithTheirSamplerWordAndGivenBack) {
  stage = CStageEnvironment::Create(&heap);
  ASSERT_NE(stage, nullptr);
  MakeTargets();
  ASSERT_TRUE(stage->AcquireTargets(&pool));
  EXPECT_EQ(pool.acquired, (std::vector<u32>{29, 28, 30, 31, 32}));
  for (u32 i = 0; i < 5; ++i) {
    ASSERT_NE(stage->GetTarget(i), nullptr);
    EXPECT_EQ(orgl::FirstSamplerWord(stage->GetTarget(i)->m_binding.samplerKey), 0x1430u) << i;
  }
  // Indexes 5 and 6 can be asked for but have no lent texture, so they read as null. Drawing
  // relies on this: without target 5 no noise map is made.
  EXPECT_EQ(stage->GetTarget(5), nullptr);
  EXPECT_EQ(stage->GetTarget(6), nullptr);
  stage->ReleaseTargets(&pool);
  EXPECT_EQ(pool.released, (std::vector<u32>{29, 28, 30, 31, 32}));
  EXPECT_TRUE(pool.lent.empty());

  // Id 30 not lent: the first two stay borrowed until released.
  pool.acquired.clear();
  pool.released.clear();
  // Kept aside so that the pool refuses id 30. It must go back into the map at the end of the
  // test, or ReleaseMore would not drop its reference.
  orgl::CDX11Texture* held = pool.targets[30];
  pool.targets.erase(30);
  EXPECT_FALSE(stage->AcquireTargets(&pool));
  // Asking stops at the first refusal, so ids 31 and 32 are not requested, and the two loans
  // already made are still held.
  EXPECT_EQ(pool.acquired, (std::vector<u32>{29, 28, 30}));
  EXPECT_EQ(pool.lent.size(), 2u);
  // Destroying the object gives them back to the pool they came from.
  CStageEnvironment::Destroy(stage);
  stage = nullptr;
  EXPECT_TRUE(pool.lent.empty());
  EXPECT_EQ(pool.released, (std::vector<u32>{29, 28}));
  pool.targets[30] = held;
}

TEST_F(StageEnvironmentTest, PlayersTakeTheTargetsAgainAfterARebuild) {
  MakeStageAndPlayer();
  players[1] = CStagePlayerEnvironment::Create(&heap, stage, device);
  ASSERT_NE(players[1], nullptr);
  EXPECT_EQ(players[0]->GetTarget(4), stage->GetTarget(4));
  EXPECT_TRUE(players[0]->IsTargetSetupPending());
  EXPECT_TRUE(players[0]->IsCloudMapPending());

  // The stage gives its loans back and the players drop their pointers in one step, so no player
  // keeps a pointer to a texture that a rebuild may replace.
  ResetPlayerCaptures(stage, &pool, players);
  EXPECT_TRUE(pool.lent.empty());
  for (CStagePlayerEnvironment* p : players) {
    for (u32 i = 0; i < CStagePlayerEnvironment::kTargets; ++i) EXPECT_EQ(p->GetTarget(i), nullptr);
    EXPECT_FALSE(p->IsTargetSetupPending());
    EXPECT_FALSE(p->IsCaptureDone());
  }
  // Switched on for the first player so that the check after the rebind can see it go off.
  players[0]->m_switches |= CStagePlayerEnvironment::kCapture;
  ASSERT_TRUE(RebindPlayerCaptures(stage, &pool, players));
  for (CStagePlayerEnvironment* p : players) {
    EXPECT_EQ(p->GetTarget(0), stage->GetTarget(0));
    EXPECT_TRUE(p->IsTargetSetupPending());
    EXPECT_TRUE(p->IsCloudMapPending());
    EXPECT_EQ(p->m_switches & CStagePlayerEnvironment::kCapture, 0u) << "taking targets switches capture off";
  }
}

TEST_F(StageEnvironmentTest, SetUpGivesTheSkyCameraCloudsAndDefaults) {
  MakeStageAndPlayer();
  const CStagePlayerEnvironment* p = players[0];
  // A new player already has a usable sky camera, before any SetFrame. The field of view of
  // 0.7853982 is pi / 4 radians, or 45 degrees.
  const orgl::CCamera& sky = p->GetSkyCamera();
  EXPECT_FLOAT_EQ(sky.target.z, 100.0f);
  EXPECT_FLOAT_EQ(sky.nearZ, 64.0f);
  EXPECT_FLOAT_EQ(sky.farZ, 250000.0f);
  EXPECT_FLOAT_EQ(sky.fieldOfView, 0.7853982f);
  EXPECT_FLOAT_EQ(p->GetFarCamera().farZ, 250000.0f);
  // Both angles are kept in degrees and become radians on the way to the sky draw.
  EXPECT_FLOAT_EQ(p->m_angles[0], 30.0f);
  EXPECT_FLOAT_EQ(p->m_angles[1], 15.0f);
  EXPECT_EQ(p->m_params.planeCount, 1u);
  EXPECT_EQ(p->m_params.planeMode, 2u);
  EXPECT_EQ(p->m_params.particleSwitch, 1u);
  ASSERT_NE(p->GetCloudPlane(), nullptr);
  EXPECT_NE(p->GetCloudPlane(), stage->GetCloudSource()) << "a copy of the stage's source";
  // The copy is an object of its own but shares the source's vertex stream, so the grid's vertices
  // are not duplicated for each player.
  EXPECT_EQ(p->GetCloudPlane()->GetVertexStream(), stage->GetCloudSource()->GetVertexStream());
  EXPECT_EQ(p->GetCloudCircle()->GetSegments(), 360u);
  EXPECT_FLOAT_EQ(p->GetCloudCircle()->GetRadius(), 64000.0f);
  EXPECT_EQ(p->GetCloudCircle()->GetTexture(), nullptr) << "without the cloud file the circle has no texture";
  EXPECT_EQ(p->GetCloudParticles()->GetCapacity(), 500u);
  EXPECT_EQ(p->GetCloudParticles()->m_renderWord, 4131u);
  EXPECT_EQ(p->GetCloudList()->GetCapacity(), 1500u);

  // Without a cloud source there is nothing to copy.
  CStageEnvironment* bare = CStageEnvironment::Create(&heap);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(CStagePlayerEnvironment::Create(&heap, bare, device), nullptr);
  CStageEnvironment::Destroy(bare);
}

// The model sits at the eye plus offset times scale. With the eye at (100, 50, 200), offset (1, 2,
// 3) and scale 10 that is (110, 70, 230). The matrix keeps 1 on its diagonal, so the scale reaches
// only the position here. A scale of 10 leaves the far camera at 1000, while 5000 stretches it to
// 6000, the camera's 1000 plus the scale; the sky camera stays at 1000 in both cases.
TEST_F(StageEnvironmentTest, FramePlacesTheSkyModelAndStretchesTheFarCamera) {
  MakeStageAndPlayer();
  CStagePlayerEnvironment* p = players[0];
  p->m_params.skyModelOffset = {1, 2, 3, 0};
  orgl::CCamera camera;
  camera.SetupAndUpdate({100, 50, 200, 1}, {100, 50, 300, 1}, {0, 1, 0, 0}, 0, 1.0f, 1.0f, 1000.0f, 1.5f, 1.0f);
  struct Case {
    f32 scale;
    f32 far;
  };
  for (const Case& k : {Case{10.0f, 1000.0f}, Case{5000.0f, 6000.0f}}) {
    p->m_params.skyModelScale = k.scale;
    p->SetFrame(stage, camera);
    const orgl::S_FLOAT_MATRIX44& m = p->GetSkyModelTransform();
    EXPECT_FLOAT_EQ(m.m[3][0], 100.0f + k.scale);
    EXPECT_FLOAT_EQ(m.m[3][1], 50.0f + 2 * k.scale);
    EXPECT_FLOAT_EQ(m.m[3][2], 200.0f + 3 * k.scale);
    EXPECT_FLOAT_EQ(m.m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(p->GetSkyCamera().eye.x, 100.0f);
    EXPECT_FLOAT_EQ(p->GetSkyCamera().farZ, 1000.0f);
    EXPECT_FLOAT_EQ(p->GetFarCamera().farZ, k.far);
  }
}

TEST_F(StageEnvironmentTest, FirstViewWordSetterFillsTheTwoWords) {
  MakeStageAndPlayer();
  // Two different values, so that swapped words would show.
  players[0]->SetViewWords(7, 9);
  EXPECT_EQ(players[0]->GetViewWords()[0], 7u);
  EXPECT_EQ(players[0]->GetViewWords()[1], 9u);
}

TEST_F(StageEnvironmentTest, CloudUpdateGivesTheObjectsTheHandedOverValues) {
  MakeStageAndPlayer();
  CStagePlayerEnvironment* p = players[0];
  orgl::CCloudPlane* plane = p->GetCloudPlane();
  orgl::CCloudCircle* circle = p->GetCloudCircle();
  SStageCloudParams params;
  params.centre = {1000.0f, 300.0f, -2000.0f, 1.0f};
  params.planeSizes[0] = 2.0f;
  params.planeSizes[1] = 0.0f;  // held at its floor
  params.planeColour = {0.25f, 0.5f, 0.75f, 0.0f};
  params.planeTrace[2] = 7000.0f;
  params.planeHeight = 50.0f;
  params.planeScales[0] = 3.0f;
  params.circleScales[0] = 4.0f;
  params.circleAngle = 90.0f;
  params.circleValue = 6.0f;
  params.circleRate = 2.0f;
  params.circleLimits[0] = 0.5f;  // cut to b
  params.circleLimits[1] = 0.2f;
  params.circleLimits[3] = 2.0f;  // cut to 1
  params.circleAmount = -1.0f;
  params.circleHeight = 900.0f;
  p->SetParams(params);
  // The colour handed over has alpha 0. The alpha from before the update is remembered to show
  // that only the other channels are taken over.
  const f32 alpha = plane->m_colour.w;
  p->UpdateClouds(0.0f);

  // The grid has 16 cells of 4000 on a side, 64000 in all, and is centred on the given point: its
  // corner lies at x = 1000 - 32000 = -31000 and z = -2000 - 32000 = -34000.
  const f32 extent = 16 * 4000.0f;
  EXPECT_FLOAT_EQ(plane->m_originX, 1000.0f - extent / 2);
  EXPECT_FLOAT_EQ(plane->m_originZ, -2000.0f - extent / 2);
  // The plane's height is added to the centre's y: 300 + 50.
  EXPECT_FLOAT_EQ(plane->GetHeight(), 350.0f);
  EXPECT_FLOAT_EQ(plane->m_colour.x, 0.25f);
  EXPECT_FLOAT_EQ(plane->m_colour.z, 0.75f);
  EXPECT_FLOAT_EQ(plane->m_colour.w, alpha) << "the fade keeps the colour's alpha";
  EXPECT_FLOAT_EQ(plane->m_trace[2], 7000.0f);
  EXPECT_FLOAT_EQ(plane->m_noiseScale, 0.3f);
  EXPECT_FLOAT_EQ(plane->m_attenuationScale, 0.7f);
  EXPECT_FLOAT_EQ(plane->m_detailFactors[0], 2.0f) << "scaled by new / old size";
  // The size of 0 is raised to this floor instead of being used as it is, so later scaling by new
  // / old does not divide by zero.
  EXPECT_FLOAT_EQ(plane->m_detailFactors[1], 1.1920929e-5f);
  EXPECT_FLOAT_EQ(plane->m_detailFactors[2], 1.1920929e-5f) << "mode 2 keeps no secondary size";
  // The scale is spread over the grid and multiplied by the size factor: 3 / 64000 * 2 =
  // 0.00009375.
  EXPECT_FLOAT_EQ(plane->m_layers[0].scaleU, 3.0f / extent * 2.0f);
  EXPECT_FLOAT_EQ(plane->m_layers[1].scaleV, 500.0f / extent * 1.1920929e-5f);
  EXPECT_FLOAT_EQ(circle->m_scaleU, 4.0f);
  EXPECT_FLOAT_EQ(circle->m_offsetU, 0.25f * 4.0f) << "a quarter turn times the first size";
  // circleValue over circleRate, 6 / 2.
  EXPECT_FLOAT_EQ(circle->m_speedU, 3.0f);
  // The first limit, 0.5, may not pass the second and is cut to 0.2; the last one, 2, is cut to 1.
  // The amount of -1 likewise ends at 0.
  EXPECT_FLOAT_EQ(circle->m_threshold[0], 0.2f);
  EXPECT_FLOAT_EQ(circle->m_threshold[1], 0.2f);
  EXPECT_FLOAT_EQ(circle->m_threshold[2], 0.3f);
  EXPECT_FLOAT_EQ(circle->m_threshold[3], 1.0f);
  EXPECT_FLOAT_EQ(circle->m_shadingMix, 0.0f);
  EXPECT_FLOAT_EQ(circle->m_centre.x, 1000.0f);
  // Unlike the plane, the circle takes its height as it is: 900, not 300 + 900.
  EXPECT_FLOAT_EQ(circle->m_centre.y, 900.0f);
  EXPECT_FLOAT_EQ(circle->m_centre.z, -2000.0f);

  // The same sizes again change no factor; a new size scales by new / old.
  p->UpdateClouds(0.0f);
  EXPECT_FLOAT_EQ(plane->m_detailFactors[0], 2.0f);
  params.planeSizes[0] = 1.0f;
  p->SetParams(params);
  p->UpdateClouds(0.0f);
  // The factor was 2 for size 2, so size 1 multiplies it by 1 / 2 and gives 1.
  EXPECT_FLOAT_EQ(plane->m_detailFactors[0], 1.0f);
}

// If either count is 0, the update leaves the active count at 500 and the brightness at 1. With
// both set, the level is held between 0 and 31, so 40 gives 31 and -2 gives 0. An active count of
// 9000 is beyond the capacity of 500 and leaves 500.
TEST_F(StageEnvironmentTest, CloudParticlesMoveOnlyWithBothCounts) {
  MakeStageAndPlayer();
  CStagePlayerEnvironment* p = players[0];
  orgl::CCloudParticleObject* particles = p->GetCloudParticles();
  struct Case {
    u32 active, visible;
    i32 level;
    u32 wantActive;
    f32 wantLevel;
  };
  for (const Case& k : {Case{0, 5, 3, 500, 1.0f}, Case{20, 0, 3, 500, 1.0f}, Case{20, 5, 40, 20, 31.0f},
                        Case{9000, 5, -2, 500, 0.0f}}) {
    SCOPED_TRACE(k.active);
    // Each case starts again from the same count and a brightness that differs from the clamped
    // levels, so an update that changes nothing can be told from one that does.
    ASSERT_TRUE(particles->SetActiveCount(500));
    particles->m_brightness = 1.0f;
    SStageCloudParams params;
    params.centre = {10.0f, 0.0f, 20.0f, 1.0f};
    params.particleCounts[0] = k.active;
    params.particleCounts[1] = k.visible;
    params.particleLevel = k.level;
    params.particleFadeTime = 2.0f;
    p->SetParams(params);
    p->UpdateClouds(0.5f);
    EXPECT_EQ(particles->GetActiveCount(), k.wantActive);
    EXPECT_FLOAT_EQ(particles->m_brightness, k.wantLevel);
    // The first two cases leave the particles alone, so their centre and fade rate have no value
    // to check.
    if (k.active && k.visible) {
      EXPECT_FLOAT_EQ(particles->m_settings.centreX, 10.0f);
      EXPECT_FLOAT_EQ(particles->GetFadeRate(), 1.0f / 60.0f);
    }
  }
}

// The sides of 4 and 8 give 2 / 4 and 2 / 8 on the diagonal. With flag 2 the depth row is 1 / d
// and a / d, or 1 / 8 and 10 / 8. Without it the row is (a + b) / 2d and 2ab / 2d, or 12 / 16 and
// 40 / 16. The last argument changes only the corner, to 1 / c: 4 gives 0.25.
TEST(StageOrthoProjection, DepthRowsFollowTheFlag) {
  struct Case {
    u32 flags;
    f32 c;
    f32 z, zOffset, w;
  };
  // a = 10, b = 2, d = 8.
  const Case cases[] = {{2, 1.0f, 1.0f / 8, 10.0f / 8, 1.0f}, {0, 1.0f, 12.0f / 16, 40.0f / 16, 1.0f},
                        {2, 4.0f, 1.0f / 8, 10.0f / 8, 0.25f}};
  for (const Case& k : cases) {
    orgl::S_FLOAT_MATRIX44 m;
    BuildOrthoProjection(&m, 4.0f, 8.0f, 10.0f, 2.0f, k.flags, k.c);
    EXPECT_FLOAT_EQ(m.m[0][0], 0.5f);
    EXPECT_FLOAT_EQ(m.m[1][1], 0.25f);
    EXPECT_FLOAT_EQ(m.m[2][2], k.z);
    EXPECT_FLOAT_EQ(m.m[3][2], k.zOffset);
    EXPECT_FLOAT_EQ(m.m[3][3], k.w);
    EXPECT_EQ(m.m[0][1], 0.0f);
    EXPECT_EQ(m.m[2][3], 0.0f);
    EXPECT_EQ(m.m[3][0], 0.0f);
  }
}

// ---- drawing ----------------------------------------------------------------------------------------------

TEST_F(StageEnvironmentTest, CaptureOnDrawsOnlyTheCopyInTheSecondForm) {
  MakeStageAndPlayer();
  CStagePlayerEnvironment* p = players[0];
  RecordingShaders shaders(device);
  SStageEnvironmentPass pass = Pass(&shaders);
  SStageEnvironmentRecord record;
  // Gives the surface layer an entry to draw, so that the empty call list below means something.
  p->m_params.surface[0].enabled = 1;
  p->m_switches |= CStagePlayerEnvironment::kCapture;
  const std::vector<std::string> log = Record([&] { p->DrawSecondForm(pass, record); });
  // The text after the macro is evaluated only when the check fails, and then the list has a first
  // element.
  EXPECT_TRUE(shaders.calls.empty()) << shaders.calls.front();
  EXPECT_TRUE(Has(log, "Begin2D"));
  EXPECT_EQ(Count(log, "DrawRect2D"), 1u);
  EXPECT_TRUE(Has(log, "End2D"));
  // The stencil and blend states of the copy are still set on the device after the draw, which is
  // why they can be read here.
  EXPECT_EQ(device->GetStencilFunc(), 7u);
  EXPECT_EQ(device->GetStencilRef(), 255u);
  EXPECT_EQ(device->GetBlendWord(0), 0x554400u);

  // Capture off: the layers themselves.
  p->m_switches &= ~CStagePlayerEnvironment::kCapture;
  shaders.calls.clear();
  const std::vector<std::string> direct = Record([&] { p->DrawSecondForm(pass, record); });
  EXPECT_FALSE(Has(direct, "Begin2D"));
  EXPECT_TRUE(Contains(shaders.calls, "sky"));
  EXPECT_TRUE(Contains(shaders.calls, "clouds plane circle particles"));
}

TEST_F(StageEnvironmentTest, FirstFormMakesTheCloudMapsAndCapturesTheLayers) {
  MakeStageAndPlayer();
  CStagePlayerEnvironment* p = players[0];
  RecordingShaders shaders(device);
  std::vector<std::string> shaderLog;
  ScriptedShader plane("plane", &shaderLog), circle("circle", &shaderLog);
  // The cloud maps are drawn with these two shaders, which are null by default, so they must be
  // set before the first form runs.
  shaders.planeShader = &plane;
  shaders.circleShader = &circle;
  SStageEnvironmentPass pass = Pass(&shaders);
  SStageEnvironmentRecord record;
  p->m_switches |= CStagePlayerEnvironment::kCapture;
  p->m_params.circleWave = 2.0f;
  p->m_params.circlePeriod = 0.0f;  // no division by zero
  p->m_params.circleValue = 3.0f;
  p->m_params.circleRate = 4.0f;
  p->DrawFirstForm(pass, record);
  EXPECT_FALSE(p->IsTargetSetupPending()) << "the fill of target 4 ran";
  EXPECT_TRUE(p->IsCaptureDone()) << "the circle map of target 1 was made";
  EXPECT_TRUE(Contains(shaders.calls, "fill inputs 1 0"));
  EXPECT_TRUE(Contains(shaders.calls, "fill inputs 0 2"));
  EXPECT_FALSE(Contains(shaders.calls, "noise")) << "the stage lends no target 5 for the noise map";
  EXPECT_TRUE(Contains(shaders.calls, "projection"));
  EXPECT_TRUE(Contains(shaders.calls, "plane instances"));
  EXPECT_TRUE(Contains(shaders.calls, "circle map"));
  // The period of 0 is replaced by the small floor, so the wave is 2 * 2 pi / 0.000011920929,
  // about 1,054,000, and stays finite.
  EXPECT_FLOAT_EQ(shaders.circleWave, 2.0f * 6.2831855f / 1.1920929e-5f);
  // circleValue over circleRate, 3 / 4, the same quotient that gives the circle its speed in the
  // cloud update.
  EXPECT_FLOAT_EQ(shaders.circleFactor, 0.75f);
  EXPECT_TRUE(Contains(shaders.calls, "sky"));
  EXPECT_TRUE(Contains(shaders.calls, "clouds plane circle particles capture"));
  EXPECT_FLOAT_EQ(shaders.skyAngles[0], 30.0f * 0.017453292f);
  EXPECT_FLOAT_EQ(shaders.skyEye.x, 0.0f);

  // The next frame fills nothing again and keeps the projection.
  shaders.calls.clear();
  // The two fills and the projection are one-time work whose results are kept, while the plane map
  // is drawn again in each frame.
  p->DrawFirstForm(pass, record);
  EXPECT_FALSE(Contains(shaders.calls, "fill inputs 1 0"));
  EXPECT_FALSE(Contains(shaders.calls, "fill inputs 0 2"));
  EXPECT_FALSE(Contains(shaders.calls, "projection"));
  EXPECT_TRUE(Contains(shaders.calls, "plane instances"));
}

TEST_F(StageEnvironmentTest, SurfaceLayerDrawsTheSwitchedEntriesBlended) {
  talv::fixtures::SkySpriteFileSpec surface;
  surface.sprites = {{0, 1, 0, 2, 0}};
  files.Set(kStageRiverSurfaceFile, talv::fixtures::WriteSkySpriteFile(surface));
  MakeStageAndPlayer();
  ASSERT_TRUE(stage->LoadRiverSurface(kStageRiverSurfaceFile, load));
  CStagePlayerEnvironment* p = players[0];
  orgl::CCamera camera;
  camera.SetupAndUpdate({0, 10, 0, 1}, {0, 10, 100, 1}, {0, 1, 0, 0}, 0, 1.0f, 1.0f, 1000.0f, 1.5f, 1.0f);
  p->SetFrame(stage, camera);
  // Assigned instead of added, so that the surface is the sole layer and the whole call list can
  // be compared.
  p->m_switches = CStagePlayerEnvironment::kSurface;
  // The numbers 11, 12 and 14 are labels that come back in the call list. Entry 12 is switched off
  // and the entry at index 2 is left at its defaults; neither is drawn.
  p->m_params.surface[0] = {1, {11, 0}};
  p->m_params.surface[1] = {0, {12, 0}};
  p->m_params.surface[3] = {1, {14, 0}};
  RecordingShaders shaders(device);
  SStageEnvironmentPass pass = Pass(&shaders);
  SStageEnvironmentRecord record;
  // The states start as the opposite of what the layer uses, so both the change during the draw
  // and the return afterwards can be seen.
  device->SetBlendEnable(0, false);
  device->SetDepthTest(true);
  device->SetDepthWrite(true);
  p->DrawSecondForm(pass, record);
  EXPECT_EQ(shaders.calls, (std::vector<std::string>{"surface", "entry 11", "entry 14", "end surface"}));
  ASSERT_EQ(shaders.surfaceStates.size(), 2u);
  EXPECT_TRUE(shaders.surfaceStates[0].blend);
  EXPECT_EQ(shaders.surfaceStates[0].blendWord, 0x151440u);
  EXPECT_FALSE(shaders.surfaceStates[0].depthTest);
  EXPECT_FALSE(shaders.surfaceStates[0].depthWrite);
  EXPECT_FALSE(device->GetBlendEnable(0)) << "the layer puts its states back";
  EXPECT_TRUE(device->GetDepthTest());
  EXPECT_TRUE(device->GetDepthWrite());
}

// Goes through the ways a fill can stop early. A failed begin or a missing target leaves no call
// at all. A shader that begins but whose first pass does not has had its inputs set, yet it draws
// no fill and must still be ended.
TEST_F(StageEnvironmentTest, FillWithAShaderThatCannotBeginDrawsNothing) {
  MakeStageAndPlayer();
  RecordingShaders shaders(device);
  std::vector<std::string> shaderLog;
  ScriptedShader fill("fill", &shaderLog);
  SStageEnvironmentPass pass = Pass(&shaders);
  fill.canBegin = false;
  EXPECT_FALSE(DrawWithShader(pass, stage->GetTarget(4), &fill, nullptr, 1, 0));
  EXPECT_TRUE(shaders.calls.empty());
  EXPECT_FALSE(DrawWithShader(pass, nullptr, &fill, nullptr, 1, 0)) << "no target";
  fill.canBegin = true;
  fill.passesThatBegin = 0;
  EXPECT_FALSE(DrawWithShader(pass, stage->GetTarget(4), &fill, nullptr, 1, 0));
  EXPECT_EQ(shaders.calls, (std::vector<std::string>{"fill inputs 1 0"}));
  EXPECT_EQ(shaderLog.back(), "fill end") << "a begun shader ends";
  fill.passesThatBegin = 1;
  EXPECT_TRUE(DrawWithShader(pass, stage->GetTarget(4), &fill, nullptr, 1, 0));
  EXPECT_EQ(shaders.calls.back(), "fill");
}

TEST_F(StageEnvironmentTest, CloudPlaneMapCoversTheCellsTheSkyCameraReaches) {
  MakeStageAndPlayer();
  CStagePlayerEnvironment* p = players[0];
  RecordingShaders shaders(device);
  std::vector<std::string> shaderLog;
  ScriptedShader plane("plane", &shaderLog);
  shaders.planeShader = &plane;
  SStageEnvironmentPass pass = Pass(&shaders);
  SStageEnvironmentRecord record;
  // Capture stays off here, and the first form is still expected to make the plane map.
  p->m_switches = CStagePlayerEnvironment::kCloudLayer | CStagePlayerEnvironment::kCloudPlane;
  // The grid spans -32000 to 32000 in cells of 4000.
  struct Case {
    const char* name;
    orgl::S_FLOAT_VECTOR4 eye, target;
    f32 far;
    std::vector<u32> counts;
  };
  // Ahead of the centre lie 16 x 8 = 128 of the 256 cells. That includes cells far to the side of
  // the eye, so the count follows the bounds of the view, not its exact outline. In the second
  // case the view runs from x = -30000 to -29000 and stays inside the cell from -32000 to -28000
  // on both axes, which gives 1. In the third the grid is out of reach and no instance draw is
  // made at all.
  const Case cases[] = {
      {"the half ahead", {0, 100, 0, 1}, {0, 100, 1, 1}, 250000.0f, {16 * 8}},
      {"one corner cell", {-30000, 100, -30000, 1}, {-29000, 100, -30000, 1}, 1000.0f, {1}},
      {"beside the grid", {100000, 100, 100000, 1}, {101000, 100, 100000, 1}, 1000.0f, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    orgl::CCamera camera;
    camera.SetupAndUpdate(k.eye, k.target, {0, 1, 0, 0}, 0, 1.0f, 1.0f, k.far, 1.5f, 1.0f);
    p->SetFrame(stage, camera);
    shaders.planeCounts.clear();
    p->DrawFirstForm(pass, record);
    EXPECT_EQ(shaders.planeCounts, k.counts);
  }
}

class StageSkyModelTest : public StageEnvironmentTest {
 protected:
  // Needs the stage and the player from MakeStageAndPlayer. The model is loaded after the player
  // exists, and SetFrame comes last so that the player's frame is set with the model in place.
  void LoadSkyModel() {
    talv::fixtures::McMeshSpec spec;
    files.Set(kStageSkyModelFile, talv::fixtures::WriteModelFile(talv::fixtures::McMeshModel(spec)));
    ASSERT_TRUE(stage->LoadSkyModel(kStageSkyModelFile, load));
    const orgl::S_MODEL_MESH_GROUPS* groups = stage->GetSkyModel()->GetMeshGroups();
    ASSERT_TRUE(groups && groups->count > 0);
    mesh = groups->groups[0]->Meshes()[0];
    // The shader index of a mesh is its slot plus the material of its item. Slot 0 makes the
    // one-entry table below enough for a material of 0.
    mesh->resourceSlot = 0;
    table[0] = &shader;
    players[0]->m_params.skyModelScale = 1.0f;
    orgl::CCamera camera;
    camera.SetupAndUpdate({0, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 0}, 0, 1.0f, 1.0f, 1000.0f, 1.5f, 1.0f);
    players[0]->SetFrame(stage, camera);
  }
  std::vector<std::string> shaderLog;
  // Its lines go to shaderLog, as in "sky begin", and so do not mix with the plain "sky" that
  // RecordingShaders notes for the sky layer.
  ScriptedShader shader{"sky", &shaderLog};
  orgl::CShader* table[1] = {};
  orgl::S_MODEL_MESH* mesh = nullptr;
};

TEST_F(StageSkyModelTest, ScaleZeroLeavesTheSkyModelOutOfBothForms) {
  MakeStageAndPlayer();
  LoadSkyModel();
  CStagePlayerEnvironment* p = players[0];
  ASSERT_TRUE(p->HasSkyModel());
  RecordingShaders shaders(device);
  SStageEnvironmentPass pass = Pass(&shaders);
  pass.shaderTable = table;
  pass.shaderCount = 1;
  SStageEnvironmentRecord record;
  p->m_switches |= CStagePlayerEnvironment::kCapture;
  p->DrawFirstForm(pass, record);
  EXPECT_TRUE(StartsAny(shaders.calls, "mesh")) << "scale 1 draws the model into the capture";
  p->m_switches &= ~CStagePlayerEnvironment::kCapture;
  shaders.calls.clear();
  p->DrawSecondForm(pass, record);
  EXPECT_TRUE(StartsAny(shaders.calls, "mesh"));

  p->m_params.skyModelScale = 0.0f;
  // No new SetFrame is needed: the scale is looked at when the question is asked, so a change
  // takes effect at once.
  EXPECT_FALSE(p->HasSkyModel());
  for (bool capture : {true, false}) {
    SCOPED_TRACE(capture);
    shaders.calls.clear();
    if (capture) {
      p->m_switches |= CStagePlayerEnvironment::kCapture;
      p->DrawFirstForm(pass, record);
    } else {
      p->m_switches &= ~CStagePlayerEnvironment::kCapture;
      p->DrawSecondForm(pass, record);
    }
    EXPECT_FALSE(StartsAny(shaders.calls, "mesh"));
    EXPECT_TRUE(Contains(shaders.calls, "sky")) << "the other layers stay";
  }
}

// The model is drawn in the strip between the viewport's far depth and 0.95, lower value first:
// 0.9 gives 0.9 to 0.95, and 0.97 gives 0.95 to 0.97. With flipped depth the strip is mirrored as
// 1 minus these values, so 0.9 gives 0.05 to 0.1 and 0.99 gives 0.01 to 0.05.
TEST_F(StageSkyModelTest, SkyModelDepthRangeLiesBehindEverything) {
  MakeStageAndPlayer();
  LoadSkyModel();
  CStagePlayerEnvironment* p = players[0];
  RecordingShaders shaders(device);
  SStageEnvironmentPass pass = Pass(&shaders);
  pass.shaderTable = table;
  pass.shaderCount = 1;
  SStageEnvironmentRecord record;
  p->m_switches = CStagePlayerEnvironment::kSkyModel;
  struct Case {
    bool flip;
    f32 far;
    f32 low, high;
  };
  const Case cases[] = {{false, 0.9f, 0.9f, 0.95f}, {false, 0.97f, 0.95f, 0.97f}, {true, 0.9f, 0.05f, 0.1f},
                        {true, 0.99f, 0.01f, 0.05f}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.flip << " " << k.far);
    orgl::S_VIEWPORT viewport;
    viewport.width = 64;
    viewport.height = 32;
    viewport.minDepth = 0.0f;
    viewport.maxDepth = k.far;
    device->SetViewport(viewport);
    pass.depthFlip = k.flip;
    shaders.depthRanges.clear();
    p->DrawSecondForm(pass, record);
    ASSERT_EQ(shaders.depthRanges.size(), 1u);
    // A bound such as 0.01 reached as 1 - 0.99 in f32 can carry a rounding error larger than
    // EXPECT_FLOAT_EQ allows, hence the fixed tolerance.
    EXPECT_NEAR(shaders.depthRanges[0].first, k.low, 1e-6);
    EXPECT_NEAR(shaders.depthRanges[0].second, k.high, 1e-6);
    orgl::S_VIEWPORT after;
    ASSERT_TRUE(device->GetViewport(&after));
    EXPECT_FLOAT_EQ(after.maxDepth, k.far) << "the viewport is put back";
    EXPECT_EQ(device->GetDepthFunc(), k.flip ? 6u : 3u);
  }
  EXPECT_FLOAT_EQ(shaders.world.m[3][2], 0.0f);
  EXPECT_EQ(pass.currentShader, nullptr) << "the sky model ends its shader";
}

// ---- the mesh item loop --------------------------------------------------------------------------------

class StageMeshItemsTest : public StageEnvironmentTest {
 protected:
  void SetUp() override {
    StageEnvironmentTest::SetUp();
    // Resets the four items so that a test sets only what it is about. The hash is the label by
    // which a draw is recognised, and with slot 0 the material alone picks the shader.
    for (u32 i = 0; i < 4; ++i) {
      meshes[i] = {};
      meshes[i].nameHash = 100 + i;
      meshes[i].resourceSlot = 0;
      infos[i] = {};
    }
  }
  std::vector<std::string> shaderLog;
  ScriptedShader a{"a", &shaderLog}, b{"b", &shaderLog};
  orgl::S_MODEL_MESH meshes[4];
  SStageSkyItemInfo infos[4];
};

TEST_F(StageMeshItemsTest, ARunWhoseShaderCannotBeginIsSkippedWhole) {
  RecordingShaders shaders(device);
  orgl::CShader* table[2] = {&a, &b};
  SStageEnvironmentPass pass = Pass(&shaders);
  pass.shaderTable = table;
  pass.shaderCount = 2;
  SStageEnvironmentRecord record;
  // Items 0-2 use shader a (material 0), item 3 shader b (material 1).
  infos[3].material = 1;
  SStageSkyItem items[4];
  for (u32 i = 0; i < 4; ++i) items[i] = {&infos[i], &meshes[i], nullptr};
  a.canBegin = false;
  // Filled with values other than the cleared ones, so that the clearing after a drawn item can be
  // seen.
  record.index = 5;
  record.words[2] = 7;
  DrawMeshItems(pass, 4, items, record, false);
  EXPECT_EQ(shaders.calls, (std::vector<std::string>{"mesh 103"}));
  EXPECT_EQ(std::count(shaderLog.begin(), shaderLog.end(), "a begin"), 1) << "one try for the run";
  // The loop returns with its last shader still begun. The backward call below starts from this
  // state and has to end b before it begins a.
  EXPECT_EQ(pass.currentShader, &b);
  EXPECT_EQ(record.index, -1) << "a drawn item clears the record";
  EXPECT_EQ(record.words[2], 0u);

  // Backward, with a beginning: the run draws in reverse.
  a.canBegin = true;
  shaders.calls.clear();
  DrawMeshItems(pass, 4, items, record, true);
  EXPECT_EQ(shaders.calls, (std::vector<std::string>{"mesh 103", "mesh 102", "mesh 101", "mesh 100"}));
  EXPECT_TRUE(Contains(shaderLog, "b end")) << "the current shader ends before another begins";
}

// The sum of slot and material is what must fall inside the table. Here the sums are -1, 2, 1 and
// 0: the first two lie outside, the third finds an empty entry, and the last finds shader a
// although neither of its parts is a valid index alone.
TEST_F(StageMeshItemsTest, AShaderIndexOutsideTheTableSkipsTheItem) {
  RecordingShaders shaders(device);
  orgl::CShader* table[2] = {&a, nullptr};
  SStageEnvironmentPass pass = Pass(&shaders);
  pass.shaderTable = table;
  pass.shaderCount = 2;
  SStageEnvironmentRecord record;
  meshes[0].resourceSlot = -1;  // unresolved mesh
  infos[1].material = 2;        // past the table
  infos[2].material = 1;        // an empty entry
  meshes[3].resourceSlot = 0x7FFF;
  infos[3].material = -0x7FFF;  // slot + material = 0
  SStageSkyItem items[4];
  for (u32 i = 0; i < 4; ++i) items[i] = {&infos[i], &meshes[i], nullptr};
  DrawMeshItems(pass, 4, items, record, false);
  EXPECT_EQ(shaders.calls, (std::vector<std::string>{"mesh 103"}));
}

TEST_F(StageMeshItemsTest, PassesKindsAndStencilRules) {
  RecordingShaders shaders(device);
  orgl::CShader* table[1] = {&a};
  SStageEnvironmentPass pass = Pass(&shaders);
  pass.shaderTable = table;
  pass.shaderCount = 1;
  SStageEnvironmentRecord record;
  // Sets a reference of 9 before the loop. Items without a stencil rule of their own draw with it,
  // and it is back on the device afterwards.
  device->SetStencilFunc(7, 9, 255);
  infos[0].flags = 0x20;  // stencil 1 in record mode 0
  infos[1].meshKind = 1;  // skinned
  infos[1].stencilRef = 5;
  infos[2].meshKind = 3;  // not drawn
  infos[3].flags = 0x40;  // stencil rule of mode 1 only: the kept reference
  SStageSkyItem items[4];
  for (u32 i = 0; i < 4; ++i) items[i] = {&infos[i], &meshes[i], nullptr};

  // Two passes over the run: pass 1 stops the repeat when it does not begin.
  a.passes = 3;
  a.passesThatBegin = 2;
  DrawMeshItems(pass, 4, items, record, false);
  const std::vector<std::string> once = {"mesh 100", "post effect", "skinned 101", "mesh 103"};
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(shaders.calls, twice);
  // Two plain meshes in two passes give four values: item 0 draws with 1 by its flag and item 3
  // with the kept 9. The skinned item is not listed and item 2 is not drawn.
  EXPECT_EQ(shaders.stencilRefs, (std::vector<u32>{1, 9, 1, 9}));
  EXPECT_EQ(device->GetStencilRef(), 9u) << "the kept reference comes back";
  EXPECT_TRUE(Contains(shaderLog, "a pass 2"));
  EXPECT_FALSE(Contains(shaderLog, "a pass 3"));

  // Per-item passes (flag bit 0): every pass of an item before the next.
  a.m_flags |= orgl::CShader::kFlagClassOption;
  a.passes = 2;
  shaders.calls.clear();
  record.mode = 1;
  DrawMeshItems(pass, 4, items, record, false);
  EXPECT_EQ(shaders.calls, (std::vector<std::string>{"mesh 100", "mesh 100", "post effect", "skinned 101",
                                                     "post effect", "skinned 101", "mesh 103", "mesh 103"}));
}

}  // namespace
}  // namespace test
