#pragma once
// What one 3-D picture is seen through and lit by: four scene cameras, the
// screen layout's viewport, local lights and the 597-float environment
// block, blended every frame from the stage's presets by time of day,
// environment set and variant and then handed out to the wind, the render
// camera's overrides and the parameter groups the passes read.
// Callers each frame: SyncCameras, Update, then render. Main thread only.
#include <cstddef>

#include "engine/environment/wind_controller.h"
#include "engine/scene/scene_context.h"
#include "engine/shader/pb_parameters.h"
#include "game/render/environment_set.h"
#include "game/render/scene_camera.h"

// A hook on the blended block before it is handed out; listeners may edit it.
struct CEnvironmentSet;

class CEnvironmentListener {
 public:
  virtual ~CEnvironmentListener() = default;
  // Called once when added, with the listener that was last before it.
  virtual void OnAttached(CEnvironmentListener* /*previousLast*/) {}
  virtual void OnEnvironment(f32* block) = 0;

  CEnvironmentListener* next = nullptr;
};

// Point and spot lights as event scenes and the battle place them.
inline constexpr u32 kSceneViewCameras = 4;

struct SLocalLightDescription {
  f32 position[4];
  f32 direction[4];
  f32 unused8[4];
  f32 light[3];
  f32 range;     // word 15
  f32 cone[3];   // words 16-18
  f32 unused19;
  u32 kind;      // 0 point, 1 spot, 2 other
  f32 further[3];
};
static_assert(sizeof(SLocalLightDescription) == 96);

struct alignas(16) SLocalLight {
  f32 position[3];
  f32 size;
  f32 direction[4];  // w 1
  f32 shape[4];
  f32 single0;
  u8 kind;  // 1 point, 2 spot, 3 other; 0 unused
  f32 single1;
  f32 single2;
};
static_assert(sizeof(SLocalLight) == 64);
// The record is the cluster light list's item as it stands: position entry,
// parameter entry, weight, attribute byte, extra entry.
static_assert(offsetof(SLocalLight, direction) == 16 && offsetof(SLocalLight, single0) == 48);
static_assert(offsetof(SLocalLight, kind) == 52 && offsetof(SLocalLight, single1) == 56);

// Where a frame's light culling takes the view's local lights (the cluster
// light list): writes from index 0 as many as it has room for and returns
// how many it took.
class ILocalLightSink {
 public:
  virtual u32 SetViewLights(const SLocalLight* items, u32 count) = 0;

 protected:
  ~ILocalLightSink() = default;
};

class CLocalLightList {
 public:
  static constexpr u32 kCapacity = 256;

  CLocalLightList() { Clear(); }
  // Appends as many as there is room for; the rest are dropped.
  void Append(const SLocalLightDescription* descriptions, u32 count);
  void Clear();

  u32 GetCount() const { return m_count; }
  const SLocalLight* GetRecords() const { return m_records; }
  const SLocalLight& GetRecord(u32 index) const { return m_records[index]; }
  u32 GetId(u32 index) const { return m_ids[index]; }
  bool IsDirty() const { return m_dirty[0] != 0; }

 private:
  SLocalLight m_records[kCapacity];
  u32 m_ids[kCapacity];
  u32 m_flags[kCapacity];
  u32 m_count = 0;
  u32 m_dirty[2] = {};
};

struct SViewport {
  u32 width;
  u32 height;
  u32 x;
  u32 y;
  f32 minDepth;
  f32 maxDepth;
};

// Screen layouts 0-6 (whole, left/right halves, top/bottom halves, two
// quarter windows) on a render size.
[[nodiscard]] SViewport GetViewportLayout(u32 layout, u32 width, u32 height);
[[nodiscard]] f32 GetViewportLayoutAspect(u32 layout);

// Hour at which each of the 15 time slots begins.
[[nodiscard]] f32 GetTimeSlotStart(u32 slot);

// One of the view's two 96-byte parameter blocks the renderer takes.
struct SEnvironmentParameterBlock {
  u32 count;  // always 4
  f32 values[5];
  f32 unused[2];
  f32 colours[2][4];  // alpha 1
  f32 last;           // the source's twelfth value
  f32 tail[7];
};
static_assert(sizeof(SEnvironmentParameterBlock) == 96);

// The environment's parameter groups the passes read, each a run of values
// copied in index order (directions normalised, counts as integers).
enum EEnvironmentGroup : u32 {
  eENV_GROUP_LIGHT_MAP,     // 82-91
  eENV_GROUP_92,            // 92-107
  eENV_GROUP_BLOCK_B,       // 110-121, the source of the second 96-byte block
  eENV_GROUP_123,           // 123-132
  eENV_GROUP_REFLECTION,    // 133-141
  eENV_GROUP_OCCLUSION,     // 142-152
  eENV_GROUP_SUBSURFACE,    // 153-157, then the constant 100
  eENV_GROUP_RIPPLE,        // 200-213
  eENV_GROUP_SNOW,          // 214-233
  eENV_GROUP_234,           // 234-311
  eENV_GROUP_VOLUME,        // 315-330
  eENV_GROUP_372,           // 372-417
  eENV_GROUP_530,           // 530-534
  eENV_GROUP_SHADER_TYPE4,  // 553-554
  eENV_GROUP_556,           // 556-562
  eENV_GROUP_COUNT
};

// A physically based parameter record: the engine object the shaders read
// and the record's environment values, in order.
struct SPbrRecord {
  static constexpr u32 kMaxWords = 32;
  orgl::CPhysicallyBasedShaderParameter* object = nullptr;
  f32 words[kMaxWords] = {};
  u32 wordCount = 0;
  // Diagonals 1 / max(value, epsilon) of two of the view's scale words
  // (records 0 and 1 only).
  orgl::S_FLOAT_MATRIX44 scales[2] = {orgl::kIdentityMatrix, orgl::kIdentityMatrix};
};

// Direction `d` as seen by a camera looking down +z, turned to `camera`:
// yaw and pitch of the camera added to those of d. False (out untouched)
// for a zero or non-finite d or a camera whose eye sits on its target.
[[nodiscard]] bool CameraRelativeDirection(orgl::S_FLOAT_VECTOR4* out, const orgl::CCamera& camera, const f32* d);

struct SOscillator {
  f32 value;
  f32 phase;
  f32 period;
};

// Environment block values the view hands out.
namespace environment_value {
constexpr u32 kExtraValues[4] = {7, 15, 23, 31};
constexpr u32 kSunDirection = 4;
constexpr u32 kShadowFirst = 60;
constexpr u32 kMaskLayers = 418;  // three groups of 29
constexpr u32 kWindExtra = 505;
constexpr u32 kWindNormaliser = 509;
constexpr u32 kWindWeight = 510;
constexpr u32 kWindScale = 511;
constexpr u32 kWindDirection = 512;
constexpr u32 kGustDirection = 518;
constexpr u32 kGustParams = 521;
constexpr u32 kPullBack = 312;
constexpr u32 kNearOverride = 313;
constexpr u32 kFarOverride = 314;
}  // namespace environment_value

class CSceneView {
 public:
  static constexpr u32 kNone = ~0u;
  static constexpr u32 kShadowWords = 11;
  static constexpr u32 kMaskLayerWords = 32;
  static constexpr u32 kContexts = 7;
  static constexpr u32 kPbrRecords = 3;
  static constexpr u32 kGroupWords = 262;  // all parameter groups end to end

  CSceneView();
  // Releases what Init made when Term did not run.
  virtual ~CSceneView();
  CSceneView(const CSceneView&) = delete;
  CSceneView& operator=(const CSceneView&) = delete;

  // Cameras, light sets, parameter objects, viewport, wind and oscillators
  // to their start. False on the first light set or parameter object that
  // cannot be made; what was made waits for Term. A null allocator is the
  // system object's.
  [[nodiscard]] virtual bool Init(u32 layout, u32 renderWidth, u32 renderHeight,
                                  orgl::IMemoryAllocator* allocator = nullptr);
  // Releases the parameter objects and the light sets.
  virtual void Term();
  // Transitions, blended environment and its distribution, wind, oscillators.
  virtual void Update(f32 step);

  void SetViewportLayout(u32 layout, u32 renderWidth, u32 renderHeight);
  // Camera 2 := the previous camera 1 (the source before the first call),
  // camera 1 := source, camera 3 := camera 1 pulled back with the
  // environment's clip overrides.
  void SyncCameras(const CSceneCamera& source);

  // The presets to blend (`records` records of the set) and where to start;
  // runs Update with step 0.
  void SetIndexedModeParams(const f32* block, u32 records, u32 set, u32 slot, u32 variant);
  // A 597-float block used instead of the presets; null returns to them.
  void SetExternalBlock(const f32* block) { m_externalBlock = block; }
  const f32* GetExternalBlock() const { return m_externalBlock; }
  // The set whose textures the view's passes bind; null: the scene root's.
  void SetEnvironmentTextures(const CEnvironmentSet* set) { m_environmentTextures = set; }
  const CEnvironmentSet* GetEnvironmentTextures() const { return m_environmentTextures; }
  void SetTimeOfDay(f32 hours) { m_timeOfDay = hours; }
  f32 GetTimeOfDay() const { return m_timeOfDay; }
  // Starts a transition to another set or variant over `duration` seconds.
  void StartSetTransition(u32 set, f32 duration);
  void StartVariantTransition(u32 variant, f32 duration);
  // The Shadows setting (3 switches the environment's cascades off).
  void SetShadowsSetting(u32 setting) { m_shadowsSetting = setting; }

  void AddListener(CEnvironmentListener* listener);
  void RemoveListener(CEnvironmentListener* listener);

  void AddLocalLights(const SLocalLightDescription* descriptions, u32 count);
  void SetLocalLights(const SLocalLightDescription* descriptions, u32 count);
  void ClearLocalLights() { m_localLights.Clear(); }
  const CLocalLightList& GetLocalLights() const { return m_localLights; }
  // Render callback of the frame's light culling: the local lights to the
  // cluster light list from its index 0. Returns how many it took.
  u32 SubmitLocalLights(ILocalLightSink* list) const;

  void SetParam(f32 value) { m_param = value; }
  void SetParamB(f32 value) { m_paramB = value; }
  f32 GetParam() const { return m_param; }
  f32 GetParamB() const { return m_paramB; }

  // The pieces of Update, public for owners that drive them apart.
  void AdvanceTransitions(f32 step);
  void SelectTimeSlots(f32 hours);
  void BuildPresetRecord(f32* out, u32 set) const;
  void ApplyEnvironment(f32 hours);
  void UpdateWindVector(f32 step);

  const CSceneCamera& GetCamera(u32 index) const { return m_cameras[index]; }
  // An object that follows the camera (an effect attached to it).
  CSceneCamera& GetCamera(u32 index) { return m_cameras[index]; }
  const SViewport& GetViewport() const { return m_viewport; }
  f32 GetLayoutAspect() const { return m_layoutAspect; }
  const f32* GetEnvironment() const { return m_environment; }
  u32 GetSlotA() const { return m_slotA; }
  u32 GetSlotB() const { return m_slotB; }
  f32 GetTimeBlend() const { return m_timeBlend; }
  f32 GetSetBlend() const { return m_setBlend; }
  f32 GetVariantBlend() const { return m_variantBlend; }
  u32 GetSetCurrent() const { return m_setCurrent; }
  u32 GetVariantCurrent() const { return m_variantCurrent; }
  const f32* GetExtraValues() const { return m_extraValues; }
  const f32* GetShadowSettings() const { return m_shadowSettings; }
  const f32* GetMaskLayer(u32 layer) const { return m_maskLayers[layer]; }
  const orgl::S_FLOAT_VECTOR4& GetSunDirection() const { return m_sunDirection; }
  const orgl::S_FLOAT_VECTOR4& GetSunColour() const { return m_sunColour; }
  // Light sets 0-6 (null before Init and after Term).
  orgl::CSceneContext* GetContext(u32 index) const { return m_contexts[index]; }
  // Weight of the environment's colour for context 6's light (1 takes it whole).
  void SetAuxLightWeight(f32 weight) { m_auxLightWeight = weight; }
  const SEnvironmentParameterBlock& GetParameterBlock(u32 index) const { return m_parameterBlocks[index]; }
  const f32* GetParameterGroup(EEnvironmentGroup group) const;
  static u32 GetParameterGroupSize(EEnvironmentGroup group);
  const SPbrRecord& GetPbrRecord(u32 index) const { return m_pbrRecords[index]; }
  // Values 587, 588, 595, 596.
  const f32* GetScaleWords() const { return m_scaleWords; }
  const orgl::S_FLOAT_VECTOR4& GetWindVector() const { return m_windVector; }
  const SOscillator& GetOscillator(u32 index) const { return m_oscillators[index]; }
  const orgl::CWindController& GetGustController() const { return m_gusts; }
  u32 WasGustStarted() const { return m_gustStarted; }

  // Test and tool access to the transition words.
  void SetVariantBlendForTest(f32 blend) { m_variantBlend = blend; }

 protected:
  void Distribute();
  void DistributeLights();
  void DistributeParameters();
  // Context 1 from the four environment lights ({direction, colour} each):
  // light 0 scaled by value 57, light 1 by value 45.
  void ApplyCharacterLights(const orgl::S_FLOAT_VECTOR4 (*lights)[2]);
  void ReleaseObjects();

  CSceneCamera m_cameras[kSceneViewCameras];
  SViewport m_viewport{};
  CLocalLightList m_localLights;
  const f32* m_presets = nullptr;
  u32 m_presetRecords = 0;
  const f32* m_externalBlock = nullptr;
  const CEnvironmentSet* m_environmentTextures = nullptr;
  f32 m_environment[kEnvironmentRecordFloats] = {};
  CEnvironmentListener* m_listeners = nullptr;
  u32 m_setCurrent = kNone, m_setTarget = kNone;
  u32 m_slotA = kNone, m_slotB = kNone;
  u32 m_variantCurrent = kNone, m_variantTarget = kNone;
  f32 m_setDuration = 0.0f, m_setElapsed = 0.0f;
  f32 m_variantDuration = 0.0f, m_variantElapsed = 0.0f;
  f32 m_setBlend = 0.0f, m_timeBlend = 0.0f, m_variantBlend = 0.0f;
  f32 m_timeOfDay = 0.0f;
  orgl::S_WIND_SETTINGS m_gustParams = orgl::kSceneWindSettings;
  orgl::S_FLOAT_VECTOR4 m_windDirection = orgl::kSceneWindDirection;
  u32 m_gustStarted = 0;
  SOscillator m_oscillators[4];
  f32 m_layoutAspect = 1.0f;
  u32 m_synced = 0;
  u32 m_shadowsSetting = 0;
  f32 m_extraValues[4] = {};
  f32 m_shadowSettings[kShadowWords] = {};
  f32 m_maskLayers[3][kMaskLayerWords] = {};
  f32 m_windWords[7] = {};  // 505-507, 515-517, then 508
  orgl::S_FLOAT_VECTOR4 m_sunDirection{};
  orgl::S_FLOAT_VECTOR4 m_windVector{};
  f32 m_param = 0.0f, m_paramB = 0.0f;
  orgl::CWindController m_gusts;
  orgl::CSceneContext* m_contexts[kContexts] = {};
  f32 m_auxLightWeight = 1.0f;
  orgl::S_FLOAT_VECTOR4 m_sunColour{1.0f, 1.0f, 1.0f, 1.0f};
  SEnvironmentParameterBlock m_parameterBlocks[2] = {};
  f32 m_groupWords[kGroupWords] = {};
  f32 m_scaleWords[4] = {};
  SPbrRecord m_pbrRecords[kPbrRecords];
};
