/*
 * Lets a test drive a map renderer without real scene or effect code and then compare the calls it
 * made, as plain strings. A test opens a scope object, which resets one global configuration,
 * points it at the test's log and installs the factories. Each recording double copies that
 * configuration when it is constructed, so failures must be set after the scope opens and before
 * the double is made. A separate placing effect system keeps its own log and real instances, for
 * code that spawns and stops effects; the factories here do not make it.
 */
#pragma once
// Test doubles of what the map renderer holds by pointer: a render scene
// and an effect system that write every call into one shared log (with the
// failures a test asks for), and the factories that hand them to the next
// renderer.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <cstring>

#include "game/render/warmap/map_block_grid.h"
#include "game/render/warmap/map_effect_system.h"
#include "game/render/warmap/map_renderer.h"

namespace test {

struct SMapCallLog {
  std::vector<std::string> calls;
  void Add(std::string call) { calls.push_back(std::move(call)); }
  // Swapping with an empty vector hands over the calls and leaves the log empty, so the next Take
  // shows just what was logged in between.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }
};

// What the next recording scene and effects are made with.
struct SMapFakeConfig {
  // Borrowed: the log must outlive the doubles made with it. With null they still answer as
  // configured but record nothing.
  SMapCallLog* log = nullptr;
  bool prepareFails = false;
  i32 attachResult = 0;
  i32 effectsInitResult = 0;
  bool effectsLoadFails = false;
  bool terrainFails = false;
  bool poolsFail = false;
  orgl::CDX11Surface* reflectionColour = nullptr;
  orgl::CDX11Surface* reflectionDepth = nullptr;
  orgl::CDX11Texture* reflectionTexture = nullptr;
  bool withWater = true;
  const CMapBlockGrid* grid0 = nullptr;
};
// Being inline, this is one object across all translation units, so a test and the factory
// functions below see the same settings.
inline SMapFakeConfig g_mapFakeConfig;

// The ground of the fit: 800 x 800 around the start camera's target,
// heights 0 to 10.
inline CMapBlockGrid MapGroundUnderTheStartCamera() {
  CMapBlockGrid grid;
  // The ground runs from 2100 to 2900 in x and from 850 to 1650 in z, which puts its centre at
  // (2500, 1250).
  grid.originX = 2100.0f, grid.originZ = 850.0f;
  grid.spacingX = grid.spacingZ = 100.0f;
  grid.samplesX = grid.samplesZ = 8;
  grid.blockSamplesX = grid.blockSamplesZ = 4;
  // 8 samples at 4 per block make 2 x 2 blocks, hence 4 entries; the count must change together
  // with the sample sizes above.
  grid.blocks.assign(4, SMapBlockBounds{0.0f, 10.0f, 0.0f, 0});
  return grid;
}

// Two line points of batch 4 (the shadow pass's unmasked lines).
// False when the batch has no storage.
inline bool PutShadowLine(CMapRenderer* r, const f32 (&a)[3], const f32 (&b)[3]) {
  CMapRendererLineBatch& batch = r->GetLineBatch(3);
  if (!batch.buffer) return false;
  auto* entries = static_cast<u8*>(batch.buffer);
  std::memcpy(entries, a, sizeof a);
  // Entries are 16 bytes apart and a point fills the first 12, so the last 4 bytes of each entry
  // keep what they held.
  std::memcpy(entries + 16, b, sizeof b);
  // A second call writes over the same two entries and the same range, so the batch holds one line
  // from this helper at a time.
  batch.ranges[0] = {0, 2, 2};
  return true;
}

class CRecordingMapScene final : public IMapRendererScene {
 public:
  // A copy, not a reference: changing g_mapFakeConfig later does not alter a scene that already
  // exists.
  CRecordingMapScene() : m_config(g_mapFakeConfig) {}
  ~CRecordingMapScene() override {
    for (SMapWaterReflection& w : water) SetReflectionTexture(&w, nullptr);
  }
  i32 Attach(orgl::CDX11GraphicsDevice*, SRenderTaskNode*) override { return Log("Attach", m_config.attachResult); }
  i32 Detach(orgl::CDX11GraphicsDevice*) override { return Log("Detach", 0); }
  i32 Restore(orgl::CDX11GraphicsDevice*) override { return Log("Restore", 0); }
  i32 Invalidate(orgl::CDX11GraphicsDevice*) override { return Log("Invalidate", 0); }
  void SetHost(IMapSceneHost* h) override { host = h; }
  void SetDrawContext(const SMapDrawContext& ctx) override { draw = ctx; }
  void CreateArena() override { Log("CreateArena", 0); }
  // The comma operator logs first and then yields the configured answer, so a call that is told to
  // fail still appears in the log. The other bool methods work the same way.
  bool PrepareTask() override { return Log("PrepareTask", 0), !m_config.prepareFails; }
  void ReleaseArena() override { Log("ReleaseArena", 0); }
  void Update() override { Log("Update", 0); }
  void PrepareObjects() override { Log("PrepareObjects", 0); }
  // The force flag is part of the text, so a test can tell a forced refresh from an ordinary one.
  void ApplyAppearance(const orgl::S_CAMERA&, bool force) override { Log(force ? "ApplyAppearance 1" : "ApplyAppearance 0", 0); }
  bool LoadTerrainSource(u32 grid, u32 index) override {
    Log("LoadTerrainSource " + std::to_string(grid) + " " + std::to_string(index), 0);
    return !m_config.terrainFails;
  }
  bool Build(orgl::CScene* scene, const orgl::S_CAMERA&) override { return Log(scene ? "Build" : "Build null", 0), true; }
  bool BuildGrid1Overlay() override { return Log("BuildGrid1Overlay", 0), true; }
  bool SizeStreamPools() override { return Log("SizeStreamPools", 0), !m_config.poolsFail; }
  void RefreshShaderStates() override { Log("RefreshShaderStates", 0); }
  void DrawReflection(orgl::CDX11SynergisticGraphicsContext*) override { Log("DrawReflection", 0); }
  void DrawGround(orgl::CDX11SynergisticGraphicsContext*) override { Log("DrawGround", 0); }
  void DrawWater(orgl::CDX11SynergisticGraphicsContext*) override { Log("DrawWater", 0); }
  void DrawObjects(orgl::CDX11SynergisticGraphicsContext*) override { Log("DrawObjects", 0); }
  orgl::CDX11Surface* GetReflectionColour() override { return m_config.reflectionColour; }
  orgl::CDX11Surface* GetReflectionDepth() override { return m_config.reflectionDepth; }
  orgl::CDX11Texture* GetReflectionTexture() override { return m_config.reflectionTexture; }
  // Null for both indices when the test asks for no water, and for an index of 2 or more in any
  // case.
  SMapWaterReflection* GetWaterReflection(u32 index) override {
    return m_config.withWater && index < 2 ? &water[index] : nullptr;
  }
  const CMapBlockGrid* GetGrid0() const override { return m_config.grid0; }
  orgl::CShader* GetSceneShader(u32 index) const override { return index < 12 ? sceneShaders[index] : nullptr; }

  // Public so that a test can fill the shaders in and read back the host and draw context. The
  // setters and getters of these are not logged.
  SMapWaterReflection water[2];
  orgl::CShader* sceneShaders[12] = {};
  IMapSceneHost* host = nullptr;
  SMapDrawContext draw;
  void RefreshWaterShaders() override {}
  void SetResourcesHost(IMapResourcesHost*) override {}

 private:
  // Passes the result through, which lets the i32 methods log and answer in one expression. The
  // "scene " prefix keeps these entries apart from those of the effects in the shared log.
  i32 Log(const std::string& call, i32 result) {
    if (m_config.log) m_config.log->Add("scene " + call);
    return result;
  }
  SMapFakeConfig m_config;
};

class CRecordingMapEffects final : public IMapEffects {
 public:
  CRecordingMapEffects() : m_config(g_mapFakeConfig) {}
  bool IsReady() const override { return false; }
  i32 Initialize() override { return Log("Initialize"), m_config.effectsInitResult; }
  void Terminate() override { Log("Terminate"); }
  bool LoadResources(u32 dataId) override {
    Log("LoadResources " + std::to_string(dataId));
    return !m_config.effectsLoadFails;
  }
  void FinishSetup() override { Log("FinishSetup"); }
  void Update(u32 moved, const orgl::S_CAMERA&, f32 step, u32 layers) override {
    // The step is written in rounded sixtieths of a second to keep float digits out of the text: a
    // step of 0.05 gives 3.0 + 0.5, cut to 3, so the entry may read "Update 1 3 7".
    Log("Update " + std::to_string(moved) + " " + std::to_string(static_cast<int>(step * 60.0f + 0.5f)) + " " +
        std::to_string(layers));
  }
  void Collect(const orgl::S_CAMERA&, u32 layers) override { Log("Collect " + std::to_string(layers)); }
  void DrawGroups(u32 layers) override { Log("DrawGroups " + std::to_string(layers)); }
  CMapEffectInstance* Place(i32 /*kind*/, const orgl::S_FLOAT_MATRIX44& /*transform*/, u64 /*userData*/,
                            u32 /*group*/) override {
    // Placing is neither logged nor possible here; callers get the null they must be able to
    // handle. CPlacingMapEffects covers the other case.
    return nullptr;
  }
  CMapEffectInstance* SpawnAt(i32 /*kind*/, const orgl::S_FLOAT_VECTOR4& /*position*/, f32 /*scale*/,
                              u64 /*userData*/, u32 /*group*/) override {
    return nullptr;
  }
  void Stop(CMapEffectInstance* /*instance*/, bool /*fade*/) override {}
  void Kill(CMapEffectInstance* /*instance*/, bool /*release*/) override {}
  void SetColour(CMapEffectInstance* /*instance*/, const orgl::S_FLOAT_VECTOR4& /*colour*/) override {}

 private:
  void Log(const std::string& call) {
    if (m_config.log) m_config.log->Add("effects " + call);
  }
  SMapFakeConfig m_config;
};

// An effect system that hands out instances of its own (never reused) and
// logs what is done to them: "Place kind group", "SpawnAt kind scale",
// "Stop kind fade", "Kill kind release", "SetColour kind". Kill with
// release empties the instance; Stop leaves it playing, as a fading
// container does.
class CPlacingMapEffects final : public IMapEffects {
 public:
  bool IsReady() const override { return true; }
  i32 Initialize() override { return 0; }
  void Terminate() override {}
  bool LoadResources(u32) override { return true; }
  void FinishSetup() override {}
  void Update(u32, const orgl::S_CAMERA&, f32, u32) override {}
  void Collect(const orgl::S_CAMERA&, u32) override {}
  void DrawGroups(u32) override {}
  CMapEffectInstance* Place(i32 kind, const orgl::S_FLOAT_MATRIX44& transform, u64 userData, u32 group) override {
    calls.push_back("Place " + std::to_string(kind) + " " + std::to_string(group));
    // The call is logged before this test, so a kind out of range leaves an entry but no instance.
    if (kind < 0 || kind >= static_cast<i32>(kMapEffectKinds)) return nullptr;
    CMapEffectInstance& i = instances.emplace_back();
    i.kind = kind;
    i.transform = transform;
    i.userData = userData;
    i.group = group;
    i.active = 1;
    i.reusable = 0;
    i.serial = 1;
    // With userData 0 the instance is still stored and active, but the caller gets no handle; a
    // test can find it in `instances`.
    return userData ? &i : nullptr;
  }
  CMapEffectInstance* SpawnAt(i32 kind, const orgl::S_FLOAT_VECTOR4& position, f32 scale, u64 userData,
                              u32 group) override {
    // One spawn leaves two entries, this one and the one from Place. The scale is printed with six
    // decimals, as in "SpawnAt 2 1.500000".
    calls.push_back("SpawnAt " + std::to_string(kind) + " " + std::to_string(scale));
    orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
    // Uniform scale goes on the diagonal and the position in the last row, the row-vector layout:
    // scale 2 at (10, 0, 5) gives a diagonal of 2, 2, 2, 1 and a last row of 10, 0, 5, 1.
    for (u32 r = 0; r < 3; ++r) m.m[r][r] = scale;
    m.m[3][0] = position.x;
    m.m[3][1] = position.y;
    m.m[3][2] = position.z;
    return Place(kind, m, userData, group);
  }
  void Stop(CMapEffectInstance* i, bool fade) override {
    calls.push_back("Stop " + std::to_string(i->kind) + " " + std::to_string(fade));
  }
  void Kill(CMapEffectInstance* i, bool release) override {
    calls.push_back("Kill " + std::to_string(i->kind) + " " + std::to_string(release));
    // Comes after the log line, which still needs the kind. The emptied entry stays in the deque,
    // so the handle remains a valid pointer.
    if (release) i->Empty();
  }
  void SetColour(CMapEffectInstance* i, const orgl::S_FLOAT_VECTOR4& colour) override {
    calls.push_back("SetColour " + std::to_string(i->kind));
    i->colour = colour;
  }
  // How many logged calls begin with `prefix`.
  u32 Count(const std::string& prefix) const {
    u32 n = 0;
    // The search is allowed to match at position 0 alone. "Place 1" also counts "Place 12 0"; end
    // the prefix with a space to count one kind.
    for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }

  // A deque, because adding at its end does not move the elements already there; handles given out
  // by Place would dangle with a vector.
  std::deque<CMapEffectInstance> instances;
  std::vector<std::string> calls;
};

inline std::unique_ptr<IMapRendererScene> MakeRecordingMapScene() { return std::make_unique<CRecordingMapScene>(); }
inline std::unique_ptr<IMapEffects> MakeRecordingMapEffects() { return std::make_unique<CRecordingMapEffects>(); }

// The fakes for every renderer made until the end of the scope.
struct SMapFakeScope {
  explicit SMapFakeScope(SMapCallLog* log) {
    // Clears the settings of an earlier test first, so failures are to be configured after the
    // scope is constructed.
    g_mapFakeConfig = {};
    g_mapFakeConfig.log = log;
    SetMapSceneFactory(&MakeRecordingMapScene);
    SetMapEffectsFactory(&MakeRecordingMapEffects);
  }
  ~SMapFakeScope() {
    // Null is set rather than the previous factories, so scopes must not be nested: the end of an
    // inner one would also remove the fakes of the outer.
    SetMapSceneFactory(nullptr);
    SetMapEffectsFactory(nullptr);
    g_mapFakeConfig = {};
  }
  SMapFakeScope(const SMapFakeScope&) = delete;
  SMapFakeScope& operator=(const SMapFakeScope&) = delete;
};

}  // namespace test
