#include "game/session/adapters/stage_sky.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "engine/core/not_built.h"

#include "engine/environment/sky_shaders.h"
#include "engine/gfx/recording_context.h"
#include "engine/scene/mesh_submit.h"
#include "engine/scene/scene.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_state_manager.h"
#include "game/render/render_switches.h"
#include "game/render/render_system.h"
#include "game/render/scene_root.h"
#include "game/stage/stage_player_view.h"

namespace {

std::atomic<u64> g_skyDomes{0};
std::atomic<u64> g_skyModelMeshes{0};


// What the surface and cloud layers recorded, for the roads (main thread
// writes, read between frames).
std::mutex g_skyLayersLock;
adapters::SkyLayerDraws g_skyLayers;

orgl::CShader* TableShader(u32 row) {
  const CSceneRoot* root = g_pSceneRoot;
  return root && root->renderSystem ? root->renderSystem->GetShaderTable().GetShader(row) : nullptr;
}

template <class T>
T* TableShaderAs(u32 row) {
  return dynamic_cast<T*>(TableShader(row));
}

// Commands the shader's context took while `draw` ran.
template <class F>
bool Recorded(const orgl::CShader* shader, F&& draw) {
  const orgl::CDX11SynergisticGraphicsContext* c = shader->m_context;
  const u32* before = c ? c->GetWritePointer() : nullptr;
  draw();
  return c && c->GetWritePointer() != before;
}

// The sky dome draws with the table's sky shader, the surface layer with
// row 30's sky sprite shader, the cloud plane with row 33's grid surface
// shader, the circle with row 35's and the particles with row 36's. The
// cloud maps find no inputs of theirs in the rows (null shaders), so the
// layers draw from the objects' own textures.
class CStageEnvironmentShaders final : public IStageEnvironmentShaders {
 public:
  // The glow of the sun comes from the view rows: row 1 its direction, row
  // 0 its colour (the rows' identity is the shader's own default glow).
  void DrawSky(const orgl::S_CAMERA& camera, const orgl::S_FLOAT_MATRIX44& viewRows, f32 angleA, f32 angleB,
               const void* parameters) override {
    (void)camera, (void)parameters;
    auto* sky = TableShaderAs<orgl::CSkyShader>(adapters::kSkyShaderRow);
    if (!sky) return;
    const orgl::S_FLOAT_VECTOR4 direction{viewRows.m[1][0], viewRows.m[1][1], viewRows.m[1][2], 0.0f};
    const orgl::S_FLOAT_VECTOR4 colour{viewRows.m[0][0], viewRows.m[0][1], viewRows.m[0][2], 1.0f};
    sky->SetSun(direction, colour, angleA, angleB);
    sky->Draw();
    g_skyDomes.fetch_add(1, std::memory_order_relaxed);
  }
  bool BeginSurface(const orgl::S_CAMERA*, orgl::S_SKY_SPRITE_LAYER* surface) override {
    m_surfaceShader = TableShaderAs<orgl::CSkySpriteShader>(adapters::kSurfaceShaderRow);
    m_surface = surface;
    if (!m_surfaceShader || !surface || !orgl::BeginPointSprites(m_surfaceShader)) {
      m_surfaceShader = nullptr;
      return false;
    }
    return true;
  }
  // The layer is held only for its draw.
  void DrawSurfaceEntry(const SStageSurfaceEntry& entry) override {
    if (!m_surfaceShader || !m_surface) return;
    m_surfaceShader->m_sphereCentreDepth = entry.values[0];
    m_surfaceShader->m_skyHeight = entry.values[1];
    orgl::AddSkySpriteLayerRef(m_surface);
    const bool drawn = Recorded(m_surfaceShader, [&] { m_surfaceShader->DrawSkyLayer(m_surface); });
    orgl::ReleaseSkySpriteLayer(m_surface);
    if (!drawn) return;
    std::lock_guard lock(g_skyLayersLock);
    ++g_skyLayers.surfaceEntries;
    g_skyLayers.surfaceValues[0] = entry.values[0];
    g_skyLayers.surfaceValues[1] = entry.values[1];
  }
  void EndSurface() override {
    if (m_surfaceShader) orgl::EndPointSprites(m_surfaceShader);
    m_surfaceShader = nullptr;
    m_surface = nullptr;
  }
  orgl::CShader* GetCloudPlaneShader() override { NotBuilt(EStandIn::kStageSkyCloudMaps); return nullptr; }
  orgl::CShader* GetCloudCircleShader() override { NotBuilt(EStandIn::kStageSkyCloudMaps); return nullptr; }
  void SetFillInputs(orgl::CShader*, u32, u32, const void*) override { NotBuilt(EStandIn::kStageSkyCloudMaps); }
  void DrawFill(orgl::CShader*) override { NotBuilt(EStandIn::kStageSkyCloudMaps); }
  void SetCloudNoise(orgl::CShader*, f32, const orgl::S_FLOAT_VECTOR4&) override { NotBuilt(EStandIn::kStageSkyCloudMaps); }
  void SetCloudPlaneCounts(orgl::CShader*, u32, u32, u32) override { NotBuilt(EStandIn::kStageSkyCloudMaps); }
  void SetCloudPlaneProjection(orgl::CShader*, const orgl::S_FLOAT_MATRIX44&) override { NotBuilt(EStandIn::kStageSkyCloudMaps); }
  void DrawCloudPlaneInstances(orgl::CCloudPlane*, const u32[2]) override { NotBuilt(EStandIn::kStageSkyCloudMaps); }
  void DrawCloudCircleMap(orgl::CCloudCircle*, f32, f32) override { NotBuilt(EStandIn::kStageSkyCloudMaps); }
  void DrawClouds(orgl::CCloudPlane* plane, orgl::CCloudCircle* circle, orgl::CCloudDisplayList* particles,
                  bool capture) override {
    (void)capture;  // the target is the caller's; the draws are the same
    adapters::SkyLayerDraws drawn;
    auto* grid = plane ? TableShaderAs<orgl::CGridSurfaceShader>(adapters::kCloudPlaneRow) : nullptr;
    if (grid && orgl::StartShaderPass(grid)) {
      if (Recorded(grid, [&] { grid->DrawGrid(plane); })) {
        drawn.cloudPlanes = 1;
        drawn.planeHeight = plane->GetHeight();
        drawn.planeColour = plane->m_colour;
      }
      orgl::FinishShaderPass(grid);
    }
    auto* ring = circle ? TableShaderAs<orgl::CCloudCircleShader>(adapters::kCloudCircleRow) : nullptr;
    if (ring && orgl::StartShaderPass(ring)) {
      if (Recorded(ring, [&] { ring->DrawCircle(circle); })) drawn.cloudCircles = 1;
      orgl::FinishShaderPass(ring);
    }
    auto* cloud = particles ? TableShaderAs<orgl::CCloudParticleShader>(adapters::kCloudParticleRow) : nullptr;
    if (cloud && cloud->BeginDraw()) {
      if (Recorded(cloud, [&] { cloud->DrawDisplayList(particles); })) drawn.particleLists = 1;
      orgl::FinishShaderPass(cloud);
    }
    std::lock_guard lock(g_skyLayersLock);
    g_skyLayers.cloudPlanes += drawn.cloudPlanes;
    if (drawn.cloudPlanes) {
      g_skyLayers.planeHeight = drawn.planeHeight;
      g_skyLayers.planeColour = drawn.planeColour;
    }
    g_skyLayers.cloudCircles += drawn.cloudCircles;
    g_skyLayers.particleLists += drawn.particleLists;
  }
  // The sky model is one rigid model object at the layer's transform:
  // every bone matrix of it is the transform.
  void SetWorldTransform(orgl::CModelData* model, const orgl::S_FLOAT_MATRIX44& world) override {
    m_sky = orgl::S_MODEL_OBJECT{};
    m_sky.modelData = model;
    m_skyBones.assign(model ? orgl::GetLocalBoneCount(m_sky) + 1 : 1, world);
    m_sky.boneMatrices = m_skyBones.data() + 1;
    m_sky.worldMatrix = m_skyBones.data();
  }
  // The submitter applies each submesh's material, textures and parameter
  // set on its way to the draw.
  void SetModelParameters(const orgl::S_MODEL_MESH*) override {}
  void DrawMesh(orgl::CShader* shader, const orgl::S_MODEL_MESH* mesh) override { SubmitSkyMesh(shader, mesh, false); }
  void ApplyPostEffectParameters(const orgl::S_MODEL_MESH*) override { NotBuilt(EStandIn::kStageSkyModelItems); }
  void DrawSkinnedMesh(orgl::CShader* shader, const orgl::S_MODEL_MESH* mesh) override { SubmitSkyMesh(shader, mesh, true); }

 private:
  // A kind-1 mesh is bound to its node set.
  void SubmitSkyMesh(orgl::CShader* shader, const orgl::S_MODEL_MESH* mesh, bool bound) {
    if (!shader || !mesh || !m_sky.modelData || !shader->m_context) return;
    orgl::S_MESH_DRAW draw;
    draw.mesh = mesh;
    draw.model = &m_sky;
    const bool drawn = Recorded(shader, [&] {
      if (bound)
        orgl::SubmitBoundMesh(&draw, shader->m_context, shader);
      else
        orgl::SubmitMesh(&draw, shader->m_context, shader);
    });
    if (drawn) g_skyModelMeshes.fetch_add(1, std::memory_order_relaxed);
  }

  orgl::CSkySpriteShader* m_surfaceShader = nullptr;
  orgl::S_SKY_SPRITE_LAYER* m_surface = nullptr;
  orgl::S_MODEL_OBJECT m_sky;
  std::vector<orgl::S_FLOAT_MATRIX44> m_skyBones;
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
  // Items find their shaders by mesh slot in the battle scene's table.
  if (root->scene) {
    out->shaderTable = root->scene->m_resources;
    out->shaderCount = orgl::CScene::kSlots;
  }
  record->camera = environment && environment->camera ? environment->camera : &manager->m_defaultCamera;
  return true;
}

u64 SkyDomesDrawn() { return g_skyDomes.load(std::memory_order_relaxed); }
u64 SkyModelMeshesDrawn() { return g_skyModelMeshes.load(std::memory_order_relaxed); }

SkyLayerDraws SkyLayersDrawn() {
  std::lock_guard lock(g_skyLayersLock);
  return g_skyLayers;
}

}  // namespace adapters
