#include "app/adapters/stage_sky.h"

#include <atomic>

#include "engine/core/not_built.h"

#include "engine/environment/sky_shaders.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_state_manager.h"
#include "game/render/render_switches.h"
#include "game/render/render_system.h"
#include "game/render/scene_root.h"
#include "game/stage/stage_player_view.h"

namespace {

std::atomic<u64> g_skyDomes{0};

orgl::CShader* TableShader(u32 row) {
  const CSceneRoot* root = g_pSceneRoot;
  return root && root->renderSystem ? root->renderSystem->GetShaderTable().GetShader(row) : nullptr;
}

// The sky dome draws with the table's sky shader; the surface and the
// cloud layers' rows are no sky sprite, grid surface, cloud circle or
// cloud particle shader, so those layers draw nothing and their maps are
// not made (null shaders).
class CStageEnvironmentShaders final : public IStageEnvironmentShaders {
 public:
  // The glow of the sun comes from the view rows: row 1 its direction, row
  // 0 its colour (the rows' identity is the shader's own default glow).
  void DrawSky(const orgl::S_CAMERA& camera, const orgl::S_FLOAT_MATRIX44& viewRows, f32 angleA, f32 angleB,
               const void* parameters) override {
    (void)camera, (void)parameters;
    auto* sky = dynamic_cast<orgl::CSkyShader*>(TableShader(adapters::kSkyShaderRow));
    if (!sky) return;
    const orgl::S_FLOAT_VECTOR4 direction{viewRows.m[1][0], viewRows.m[1][1], viewRows.m[1][2], 0.0f};
    const orgl::S_FLOAT_VECTOR4 colour{viewRows.m[0][0], viewRows.m[0][1], viewRows.m[0][2], 1.0f};
    sky->SetSun(direction, colour, angleA, angleB);
    sky->Draw();
    g_skyDomes.fetch_add(1, std::memory_order_relaxed);
  }
  bool BeginSurface(const orgl::S_CAMERA*, orgl::S_SKY_SPRITE_LAYER*) override { NotBuilt(EStandIn::kStageSkySurfaceLayer); return false; }
  void DrawSurfaceEntry(const SStageSurfaceEntry&) override { NotBuilt(EStandIn::kStageSkySurfaceLayer); }
  void EndSurface() override { NotBuilt(EStandIn::kStageSkySurfaceLayer); }
  orgl::CShader* GetCloudPlaneShader() override { NotBuilt(EStandIn::kStageSkyCloudLayers); return nullptr; }
  orgl::CShader* GetCloudCircleShader() override { NotBuilt(EStandIn::kStageSkyCloudLayers); return nullptr; }
  void SetFillInputs(orgl::CShader*, u32, u32, const void*) override { NotBuilt(EStandIn::kStageSkyCloudLayers); }
  void DrawFill(orgl::CShader*) override { NotBuilt(EStandIn::kStageSkyCloudLayers); }
  void SetCloudNoise(orgl::CShader*, f32, const orgl::S_FLOAT_VECTOR4&) override { NotBuilt(EStandIn::kStageSkyCloudLayers); }
  void SetCloudPlaneCounts(orgl::CShader*, u32, u32, u32) override { NotBuilt(EStandIn::kStageSkyCloudLayers); }
  void SetCloudPlaneProjection(orgl::CShader*, const orgl::S_FLOAT_MATRIX44&) override { NotBuilt(EStandIn::kStageSkyCloudLayers); }
  void DrawCloudPlaneInstances(orgl::CCloudPlane*, const u32[2]) override { NotBuilt(EStandIn::kStageSkyCloudLayers); }
  void DrawCloudCircleMap(orgl::CCloudCircle*, f32, f32) override { NotBuilt(EStandIn::kStageSkyCloudLayers); }
  void DrawClouds(orgl::CCloudPlane*, orgl::CCloudCircle*, orgl::CCloudDisplayList*, bool) override { NotBuilt(EStandIn::kStageSkyCloudLayers); }
  // The sky model's items find no shader table in the pass (the battle's
  // scene keeps its shaders per mesh slot): they are skipped.
  void SetWorldTransform(const orgl::S_FLOAT_MATRIX44&) override { NotBuilt(EStandIn::kStageSkyModelItems); }
  void SetModelParameters(const orgl::S_MODEL_MESH*) override { NotBuilt(EStandIn::kStageSkyModelItems); }
  void DrawMesh(const orgl::S_MODEL_MESH*) override { NotBuilt(EStandIn::kStageSkyModelItems); }
  void ApplyPostEffectParameters(const orgl::S_MODEL_MESH*) override { NotBuilt(EStandIn::kStageSkyModelItems); }
  void DrawSkinnedMesh(const orgl::S_MODEL_MESH*) override { NotBuilt(EStandIn::kStageSkyModelItems); }
};

CStageEnvironmentShaders g_shaders;

}  // namespace

namespace adapters {

IStageEnvironmentShaders* StageEnvironmentShaders() { return &g_shaders; }

bool FillStageEnvironmentPass(const StagePassDrawContext& pass, SStageEnvironmentPass* out,
                              SStageEnvironmentRecord* record) {
  const CSceneRoot* root = g_pSceneRoot;
  orgl::CShaderStateManager* manager = orgl::CShaderStateManager::Peek();
  if (!root || !manager || !pass.context) return false;
  const orgl::S_SCENE_ENVIRONMENT* environment = manager->GetEnvironment();
  out->context = pass.context;
  out->manager = manager;
  out->shaders = &g_shaders;
  out->depthFlip = root->switches.words[eSWITCH_REVERSED_DEPTH] != 0;
  record->camera = environment && environment->camera ? environment->camera : &manager->m_defaultCamera;
  return true;
}

u64 SkyDomesDrawn() { return g_skyDomes.load(std::memory_order_relaxed); }

}  // namespace adapters
