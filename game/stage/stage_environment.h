#pragma once
// The stage's sky in two objects. CStageEnvironment, one a stage, loads the
// shared sky data (cloud source and particle texture, river surface, sky
// model and its textures) and lends five targets of the render-target
// pool. CStagePlayerEnvironment, one a player view, holds that player's sky
// camera, cloud copies, cloud parameters and capture state, and draws the
// sky in two forms: the first renders the cloud maps and, with capture on,
// every layer into the capture target; the second copies that target onto
// the screen or draws the layers directly.
//
// Frame order for a player view: SetFrame (the view record), the cloud
// update writes the parameters, then DrawFirstForm and DrawSecondForm from
// the battle's passes.
#include "engine/core/maths.h"
#include "engine/scene/camera.h"
#include "game/stage/target_pool.h"
#include "platform/types.h"

namespace orgl {
class CCloudCircle;
class CCloudDisplayList;
class CCloudParticleObject;
class CCloudParticleTexture;
class CCloudPlane;
class CDX11GraphicsDevice;
class CDX11SynergisticGraphicsContext;
class CDX11TexContext;
class CDX11Texture;
class CModelData;
class CScene;
class CShader;
class CShaderStateManager;
class IMemoryAllocator;
struct S_MODEL_MESH;
struct S_SKY_SPRITE_LAYER;
}  // namespace orgl
class IGameDataFileSource;

constexpr u32 kStageNoFile = 0xFFFFFFFF;
constexpr u32 kStageCloudFile = 10600;
constexpr u32 kStageRiverSurfaceFile = 15865;
constexpr u32 kStageSkyModelFile = 15866;
constexpr u32 kStageSkyTextureFile = 15867;

// What the loaders read and resolve against; null members are the
// defaults (the game data's file source, the global device, no scene).
struct SStageEnvironmentLoad {
  orgl::CDX11GraphicsDevice* device = nullptr;
  orgl::CScene* scene = nullptr;  // the main scene the sky model resolves against
  IGameDataFileSource* source = nullptr;
};

class CStageEnvironment {
 public:
  static constexpr u32 kTargets = 7;  // entries 5 and 6 stay empty
  static constexpr u32 kTargetIds[kTargets] = {29, 28, 30, 31, 32, kStageNoFile, kStageNoFile};

  [[nodiscard]] static CStageEnvironment* Create(orgl::IMemoryAllocator* allocator);
  // Gives borrowed targets back, drops what was loaded, then frees.
  static void Destroy(CStageEnvironment* environment);

  // The cloud source (16 x 16 cells of 4000, dome 80000), then the file as
  // a texture set whose first texture becomes the 2 x 2 particle atlas; a
  // missing file is success without an atlas, a file that is no texture
  // set (or an empty one) fails.
  [[nodiscard]] bool LoadClouds(u32 fileId, const SStageEnvironmentLoad& load);
  // kStageNoFile is success with nothing loaded; otherwise false unless the
  // file gives the object.
  [[nodiscard]] bool LoadRiverSurface(u32 fileId, const SStageEnvironmentLoad& load);
  [[nodiscard]] bool LoadSkyModel(u32 fileId, const SStageEnvironmentLoad& load);
  [[nodiscard]] bool LoadSkyTextures(u32 fileId, const SStageEnvironmentLoad& load);
  // The terrain step's four files in order; false at the first failure.
  [[nodiscard]] bool LoadAll(const SStageEnvironmentLoad& load);

  // Borrows targets 29, 28, 30, 31 and 32 (one reference each, clamped
  // addressing kept out of their sampler words); false at the first the
  // pool does not lend, keeping those already borrowed for ReleaseTargets.
  [[nodiscard]] bool AcquireTargets(IRenderTargetPool* pool);
  // Back to `pool`, or with null to the pool they were borrowed from.
  void ReleaseTargets(IRenderTargetPool* pool = nullptr);

  orgl::CDX11Texture* GetTarget(u32 i) const { return i < kTargets ? m_targets[i] : nullptr; }
  orgl::CModelData* GetSkyModel() const { return m_skyModel; }
  orgl::CDX11TexContext* GetSkyTextures() const { return m_skyTextures; }
  orgl::S_SKY_SPRITE_LAYER* GetRiverSurface() const { return m_riverSurface; }
  orgl::CCloudPlane* GetCloudSource() const { return m_cloudSource; }
  orgl::CCloudParticleTexture* GetParticleTexture() const { return m_particleTexture; }
  orgl::CDX11TexContext* GetCloudTextures() const { return m_cloudTextures; }

 private:
  CStageEnvironment() = default;
  ~CStageEnvironment();
  // The file whole from the file heap; null when missing or empty.
  void* LoadFile(u32 fileId, const SStageEnvironmentLoad& load, u32* size) const;
  void FreeFile(void* block, const SStageEnvironmentLoad& load) const;

  orgl::IMemoryAllocator* m_allocator = nullptr;
  IRenderTargetPool* m_pool = nullptr;  // the lender of the targets held
  u32 m_words[2] = {};
  orgl::CModelData* m_skyModel = nullptr;
  orgl::CDX11TexContext* m_skyTextures = nullptr;
  orgl::CDX11Texture* m_targets[kTargets] = {};
  orgl::S_SKY_SPRITE_LAYER* m_riverSurface = nullptr;
  orgl::CCloudPlane* m_cloudSource = nullptr;
  orgl::CCloudParticleTexture* m_particleTexture = nullptr;
  orgl::CDX11TexContext* m_cloudTextures = nullptr;  // the atlas's texture set
};

// One entry of the surface layer: the sky sprite shader's sphere centre
// depth and sky height for one draw of the river surface data.
struct SStageSurfaceEntry {
  u32 enabled = 0;
  f32 values[2] = {};
};

// What the scene view hands over every frame (CStagePlayerView::Update
// clamps and gives them to the cloud objects; the drawing reads them).
struct SStageCloudParams {
  f32 skyModelScale = 0.0f;
  orgl::S_FLOAT_VECTOR4 skyModelOffset = {0, 0, 0, 0};
  f32 skySpeed = 1.0f;                               // of the sky sprites' phase
  orgl::S_FLOAT_VECTOR4 centre = {0, 0, 0, 1};       // the clouds' centre
  // Cloud plane.
  u32 planeCount = 1;
  u32 planeMode = 2;
  u32 planeWord = 16;
  f32 planeScales[2] = {1.0f, 1.0f};
  f32 planeSizes[2] = {1.0f, 1.0f};
  f32 planeSecondarySizes[2] = {1.0f, 1.0f};  // mode 1 only
  orgl::S_FLOAT_VECTOR4 planeColour = {1, 1, 1, 1};
  f32 planeTrace[4] = {10000.0f, 0.02f, 5000.0f, 1.0f};
  f32 planeHeight = 0.0f;  // over the centre
  f32 noise = 0.0f;
  // Cloud circle.
  f32 circleScales[2] = {1.0f, 1.0f};
  u32 circleWord = 16;
  f32 circleWave = 0.0f, circlePeriod = 0.0f;
  f32 circleValue = 0.0f, circleRate = 0.0f;
  orgl::S_FLOAT_VECTOR4 circleColour = {1, 1, 1, 1};
  orgl::S_FLOAT_VECTOR4 circleBottomColour = {0, 0, 0, 1};
  f32 circleAngle = 0.0f;  // degrees
  f32 circleLimits[4] = {0.0f, 0.1f, 0.3f, 1.0f};
  f32 circleAmount = 0.5f;
  f32 circleHeight = 0.0f;
  f32 circleDensity = 1.0f;
  // Particles.
  u32 particleSwitch = 1;
  u32 particleCounts[2] = {0, 0};  // active, visible
  i32 particleLevel = 1;
  f32 particleFadeTime = 1.0f;  // the fade rate is 1 / (time x 30)
  f32 particleWind[2] = {0.0f, 0.0f};
  SStageSurfaceEntry surface[4];
};

// {item info, mesh} of the sky model's draw loop.
struct SStageSkyItemInfo {
  i16 material = 0;
  i16 meshKind = 0;  // 0 and 2 plain, 1 skinned, others not drawn
  i16 flags = 0;     // bits 0-3 sample mode, 4 no fog, 5 and 6 stencil rules
  u8 stencilRef = 0;
};
struct SStageSkyItem {
  const SStageSkyItemInfo* info = nullptr;
  const orgl::S_MODEL_MESH* mesh = nullptr;
  const orgl::S_FLOAT_VECTOR4* colour = nullptr;  // null: white
};

// The sky, surface and cloud shaders and the scene's mesh draws, which
// the battle presentation owns (the player view hands them in).
class IStageEnvironmentShaders {
 public:
  virtual ~IStageEnvironmentShaders() = default;
  // The render set-up's sky shader with the view rows, two angles in
  // radians and the pass parameters.
  virtual void DrawSky(const orgl::S_CAMERA& camera, const orgl::S_FLOAT_MATRIX44& viewRows, f32 angleA, f32 angleB,
                       const void* parameters) = 0;
  // The surface shader over the river surface data.
  [[nodiscard]] virtual bool BeginSurface(const orgl::S_CAMERA* camera, orgl::S_SKY_SPRITE_LAYER* surface) = 0;
  virtual void DrawSurfaceEntry(const SStageSurfaceEntry& entry) = 0;
  virtual void EndSurface() = 0;
  // The cloud shaders: the plane's map shader (target fill, noise and
  // instance passes) and the circle's. Null skips their maps.
  virtual orgl::CShader* GetCloudPlaneShader() = 0;
  virtual orgl::CShader* GetCloudCircleShader() = 0;
  // A shader's inputs for a full-target fill, then its draw.
  virtual void SetFillInputs(orgl::CShader* shader, u32 a, u32 b, const void* parameters) = 0;
  virtual void DrawFill(orgl::CShader* shader) = 0;
  virtual void SetCloudNoise(orgl::CShader* shader, f32 noise, const orgl::S_FLOAT_VECTOR4& scale) = 0;
  virtual void SetCloudPlaneCounts(orgl::CShader* shader, u32 a, u32 b, u32 c) = 0;
  virtual void SetCloudPlaneProjection(orgl::CShader* shader, const orgl::S_FLOAT_MATRIX44& projection) = 0;
  // The plane's instances in two passes of `counts` instances.
  virtual void DrawCloudPlaneInstances(orgl::CCloudPlane* plane, const u32 counts[2]) = 0;
  virtual void DrawCloudCircleMap(orgl::CCloudCircle* circle, f32 wave, f32 factor) = 0;
  // The cloud layer: each object null when its switch is off or it is missing.
  virtual void DrawClouds(orgl::CCloudPlane* plane, orgl::CCloudCircle* circle, orgl::CCloudDisplayList* particles,
                          bool capture) = 0;
  // Mesh draws of the main scene: the model whose meshes follow, placed by
  // the transform, then each mesh with the shader the pass began for it.
  virtual void SetWorldTransform(orgl::CModelData* model, const orgl::S_FLOAT_MATRIX44& world) = 0;
  virtual void SetModelParameters(const orgl::S_MODEL_MESH* mesh) = 0;
  virtual void DrawMesh(orgl::CShader* shader, const orgl::S_MODEL_MESH* mesh) = 0;
  virtual void ApplyPostEffectParameters(const orgl::S_MODEL_MESH* mesh) = 0;
  virtual void DrawSkinnedMesh(orgl::CShader* shader, const orgl::S_MODEL_MESH* mesh) = 0;
};

// A scene pass as the environment draws in it.
struct SStageEnvironmentPass {
  orgl::CDX11SynergisticGraphicsContext* context = nullptr;
  orgl::CShaderStateManager* manager = nullptr;
  IStageEnvironmentShaders* shaders = nullptr;
  // The pass's shader table (mesh slot + item material) and current shader.
  orgl::CShader* const* shaderTable = nullptr;
  u32 shaderCount = 0;
  orgl::CShader* currentShader = nullptr;
  bool lockParameters = false;
  bool fogOff = false;
  bool depthFlip = false;  // the render set-up's reversed depth
};

// The caller's draw record of the pass.
struct SStageEnvironmentRecord {
  const orgl::S_CAMERA* camera = nullptr;
  orgl::CDX11Texture* depthTarget = nullptr;
  const void* parameters = nullptr;
  u32 mode = 0;   // stencil rule: 0 item flag bit 5, 1 bit 6
  u32 layer = 0;  // the mesh group being drawn
  i32 index = -1;
  u32 words[6] = {};
};

class CStagePlayerEnvironment {
 public:
  enum : u32 {
    kSkyDome = 1u << 0,
    kSurface = 1u << 1,
    kSkyModel = 1u << 2,
    kCloudLayer = 1u << 3,
    kCloudPlane = 1u << 4,
    kCloudCircle = 1u << 5,
    kCloudParticles = 1u << 6,
    kCapture = 1u << 7,
  };
  static constexpr u32 kTargets = 6;

  // Sky camera, clouds and targets for one player; null when a cloud object
  // cannot be made (the stage's cloud source must be loaded).
  [[nodiscard]] static CStagePlayerEnvironment* Create(orgl::IMemoryAllocator* allocator,
                                                       const CStageEnvironment* stage,
                                                       orgl::CDX11GraphicsDevice* device);
  static void Destroy(CStagePlayerEnvironment* environment);

  // Copies the stage's targets 0-5, marks the target set-up and cloud map
  // pending and switches capture off.
  void TakeTargets(const CStageEnvironment* stage);
  // Forgets the targets and the capture state (they go back to the pool).
  void ClearTargets();
  // The view record of the frame: the stage's shared data, the sky model
  // placed at the eye, the sky camera and the far camera.
  void SetFrame(const CStageEnvironment* stage, const orgl::S_CAMERA& camera);
  bool HasSkyModel() const;
  // The first view-word setter's two words.
  void SetViewWords(u32 a, u32 b) { m_viewWords[0] = a, m_viewWords[1] = b; }
  // Makes the next draw capture again.
  void ResetCapture() { m_captureDone = 0; }
  // The frame's cloud parameters from the scene view.
  void SetParams(const SStageCloudParams& params) { m_params = params; }
  // The river surface's phase by step x sky speed; the plane, circle and
  // particles take the parameters (sizes at least 1.1920929e-5, limits
  // ordered within [0, 1], the level within [0, 31], the count within the
  // capacity) and are advanced by the step; the particle list is rebuilt.
  void UpdateClouds(f32 step);

  void DrawFirstForm(SStageEnvironmentPass& pass, SStageEnvironmentRecord& record);
  void DrawSecondForm(SStageEnvironmentPass& pass, SStageEnvironmentRecord& record);

  u32 m_switches = kSkyDome | kSurface | kSkyModel | kCloudLayer | kCloudPlane | kCloudCircle | kCloudParticles;
  SStageCloudParams m_params;
  f32 m_angles[2] = {30.0f, 15.0f};  // degrees
  orgl::S_FLOAT_MATRIX44 m_viewRows;

  const orgl::CCamera& GetSkyCamera() const { return m_skyCamera; }
  const orgl::CCamera& GetFarCamera() const { return m_farCamera; }
  const orgl::S_FLOAT_MATRIX44& GetSkyModelTransform() const { return m_skyModelTransform; }
  const u32* GetViewWords() const { return m_viewWords; }
  orgl::CDX11Texture* GetTarget(u32 i) const { return i < kTargets ? m_targets[i] : nullptr; }
  bool IsTargetSetupPending() const { return m_targetSetupPending != 0; }
  bool IsCloudMapPending() const { return m_cloudMapPending != 0; }
  bool IsCaptureDone() const { return m_captureDone != 0; }
  orgl::CCloudPlane* GetCloudPlane() const { return m_plane; }
  orgl::CCloudCircle* GetCloudCircle() const { return m_circle; }
  orgl::CCloudParticleObject* GetCloudParticles() const { return m_particles; }
  orgl::CCloudDisplayList* GetCloudList() const { return m_list; }
  orgl::CModelData* GetSkyModel() const { return m_skyModel; }
  orgl::S_SKY_SPRITE_LAYER* GetRiverSurface() const { return m_riverSurface; }

 private:
  CStagePlayerEnvironment() = default;
  ~CStagePlayerEnvironment();
  [[nodiscard]] bool Setup(const CStageEnvironment* stage, orgl::CDX11GraphicsDevice* device);

  // Layers (stage_environment_draw.cpp); capture: into target 0.
  void DrawLayers(SStageEnvironmentPass& pass, SStageEnvironmentRecord& record, bool capture);
  void DrawSkyDome(SStageEnvironmentPass& pass, const SStageEnvironmentRecord& record, bool capture);
  void DrawSurface(SStageEnvironmentPass& pass, const SStageEnvironmentRecord& record);
  void DrawSkyModel(SStageEnvironmentPass& pass, SStageEnvironmentRecord& record);
  void DrawCloudLayer(SStageEnvironmentPass& pass, bool capture);
  void MakeCloudPlaneMap(SStageEnvironmentPass& pass, const SStageEnvironmentRecord& record);
  void MakeCloudCircleMap(SStageEnvironmentPass& pass, const SStageEnvironmentRecord& record);

  orgl::IMemoryAllocator* m_allocator = nullptr;
  u32 m_targetSetupPending = 0;
  u32 m_cloudMapPending = 0;
  orgl::CCamera m_skyCamera;
  orgl::CCamera m_farCamera;
  orgl::CModelData* m_skyModel = nullptr;         // the stage's, not held
  orgl::CDX11TexContext* m_skyTextures = nullptr;  // the stage's, not held
  orgl::S_SKY_SPRITE_LAYER* m_riverSurface = nullptr;
  u32 m_viewWords[2] = {};
  orgl::S_FLOAT_MATRIX44 m_skyModelTransform;
  orgl::S_FLOAT_MATRIX44 m_planeProjection;
  bool m_planeProjectionSet = false;
  orgl::CCloudPlane* m_plane = nullptr;
  orgl::CCloudCircle* m_circle = nullptr;
  orgl::CCloudParticleObject* m_particles = nullptr;
  orgl::CCloudDisplayList* m_list = nullptr;
  orgl::CDX11Texture* m_targets[kTargets] = {};  // borrowed from the stage's
  orgl::CCloudParticleTexture* m_particleTexture = nullptr;
  SStageCloudParams m_circleMapParams;  // what the circle map was made with
  f32 m_planeSizes[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // as the detail factors were last scaled
  f32 m_circleSizes[2] = {1.0f, 1.0f};            // as the circle's scales were last scaled
  u32 m_captureDone = 0;
};

// The battle's passes were rebuilt: the stage borrows its targets again and
// both players take them and capture again; false when the pool lends not.
[[nodiscard]] bool RebindPlayerCaptures(CStageEnvironment* stage, IRenderTargetPool* pool,
                                        CStagePlayerEnvironment* const players[2]);
// Before the rebuild: the players forget the targets, the stage gives them back.
void ResetPlayerCaptures(CStageEnvironment* stage, IRenderTargetPool* pool, CStagePlayerEnvironment* const players[2]);

// An orthographic projection: 2 / width and 2 / height on the diagonal;
// with d = a - b, kOrthoLinearDepth gives depth 1 / d and offset a / d, otherwise
// (a + b) / (d b) and 2 a b / (d b); row 3 column 3 is 1 / c (1 for c = 1).
constexpr u32 kOrthoLinearDepth = 1u << 1;
void BuildOrthoProjection(orgl::S_FLOAT_MATRIX44* out, f32 width, f32 height, f32 a, f32 b, u32 flags, f32 c);

// The shader-grouped draw loop of the sky model: items walked forward or
// backward; an item whose shader index (mesh slot + material) falls outside
// the pass's table is skipped, as is every item of a run whose shader does
// not begin.
void DrawMeshItems(SStageEnvironmentPass& pass, u32 count, const SStageSkyItem* items, SStageEnvironmentRecord& record,
                   bool reverse);
// Begins the target, runs the shader's fill pass when it begins (technique
// key 0) with inputs (a, b, parameters), ends the target; false when the
// target or the shader did not begin.
[[nodiscard]] bool DrawWithShader(SStageEnvironmentPass& pass, orgl::CDX11Texture* target, orgl::CShader* shader,
                                  const void* parameters, u32 a, u32 b);
