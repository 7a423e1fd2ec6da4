#pragma once
// One view's pass block: light contexts, shadow mappers and settings, the
// twelve light groups (three sets of four) and the default one, group and
// decal masks, the passes' parameter records and the view's draw-callback
// lists. Publish copies what the passes read into the renderer's frame
// record.
#include "engine/core/memory.h"
#include "game/render/draw_callback_list.h"

namespace orgl {
class CCascadeShadowMapper;
class CResource;
class CScene;
class CSceneContext;
class CShadowMapper;
struct S_CAMERA;
}  // namespace orgl

class CClusterLightList;
struct LightGroup;

// The defaults of the scene set-up that groups and records start from.
struct SPassBlockDefaults {
  f32 occlusionFader[2] = {0, 0};
  u32 groupWords[2] = {0, 0};
  f32 groupPair[2] = {0, 0};
  u32 ambientOcclusion[18] = {};
  u32 reflection[13] = {};
  u32 lightVolume[6] = {};
};
// Read by new groups and blocks; the scene set-up replaces them.
void SetPassBlockDefaults(const SPassBlockDefaults& defaults);
const SPassBlockDefaults& GetPassBlockDefaults();

// A light group's 256-byte parameter block with its defaults.
void InitGroupParameterBlock(u8* block);
inline constexpr u32 kGroupParameterBytes = 256;
inline constexpr u32 kGroupLpvIntensityWord = 19;  // the twelfth 1.0 word

// Shadow settings words (f32 unless noted).
enum EShadowWord : u32 {
  eSHADOW_SCALE = 0,     // 0-3
  eSHADOW_BIAS = 4,      // 4-7
  eSHADOW_BIAS_W = 8,
  eSHADOW_OFFSET = 9,
  eSHADOW_SUBMIT = 10,
  eSHADOW_LIMIT = 11,    // u32
  eSHADOW_SPLITS = 12,   // 12-15
  eSHADOW_FLAG = 16,     // u32
  eSHADOW_RANGE = 17,
  eSHADOW_DISTANCE = 18,
  eSHADOW_WORDS = 19,
};

struct SShadowSettings {
  u32 words[eSHADOW_WORDS];
  f32 F(u32 i) const;
  void SetF(u32 i, f32 value);
};

struct SShadowStatus {
  u32 cascadedDone, cascadedStarted, singleDone, spare;
};

struct SDecalEntry {
  u32 words[34];  // 136 bytes; word 0 > 0 (as f32) enables it
};

struct LightGroup {
  LightGroup();
  ~LightGroup();
  LightGroup(const LightGroup&) = delete;
  LightGroup& operator=(const LightGroup&) = delete;
  void Reset();
  void SetTextures(orgl::CResource* a, orgl::CResource* b);  // held

  orgl::CSceneContext* context = nullptr;
  alignas(16) u8 parameters[kGroupParameterBytes];
  u32 stencil[3][4];  // enable, compare function, reference, read mask
  u32 features = 0;
  orgl::CResource* textures[2] = {};
  void* patternTexture = nullptr;
  SDecalEntry decals[2];
  u32 decalWords[2];
  u32 stencilWord = 1;
};

enum EPassRecord : u32 {
  ePASS_AO,
  ePASS_REFLECTION,
  ePASS_RIPPLE,
  ePASS_SNOW,
  ePASS_SUBSURFACE,
  ePASS_LPV,
  ePASS_FOG,
  ePASS_RECORDS,
};
inline constexpr u32 kPassRecordWords[ePASS_RECORDS] = {18, 13, 20, 36, 6, 22, 28};

enum EDrawList : u32 {
  eLIST_PRE_FRAME,
  eLIST_MAIN,
  eLIST_CLUSTER,
  eLIST_FINAL,
  eLIST_FORWARD,
  eLIST_REFLECTIVE_SHADOW,
  eLIST_PARTICLES,
  eLIST_GEOMETRY0,  // 0-2
  eLIST_CASCADE0 = eLIST_GEOMETRY0 + 3,  // 0-3
  eLIST_COUNT = eLIST_CASCADE0 + 4,
};

// What the drawn view's block publishes for one frame; the frame fills
// scene, camera and the cluster light list.
struct FrameRecord {
  orgl::CScene* scene = nullptr;
  const orgl::S_CAMERA* camera = nullptr;
  CClusterLightList* clusterLights = nullptr;
  const void* vectorBlockA = nullptr;
  const void* vectorBlockB = nullptr;
  orgl::CSceneContext* defaultContext = nullptr;
  orgl::CSceneContext* extraContextA = nullptr;
  orgl::CSceneContext* extraContextB = nullptr;
  orgl::CSceneContext* contexts[4] = {};
  orgl::CCascadeShadowMapper* cascadeMapper = nullptr;
  orgl::CShadowMapper* singleMapper = nullptr;
  const SShadowSettings* shadowSettings = nullptr;
  const SShadowStatus* shadowStatus = nullptr;
  const LightGroup* defaultGroup = nullptr;
  const LightGroup* groups[12] = {};
  u32 groupMasks[3] = {};
  u32 decalMasks[2] = {};
  u32 groupMaskA = 0, groupMaskB = 0;
  u32 rippleFlag = 0, snowFlag = 0;
  u32 alternateDepth = 0;  // the geometry lists draw with the alternate depth
  const u32* records[ePASS_RECORDS] = {};
  const CDrawCallbackList* lists[eLIST_COUNT] = {};
  const CClusterDrawItem* clusterPrepare = nullptr;
};

class CViewPassBlock {
 public:
  // Null when memory or a list cannot be had.
  [[nodiscard]] static CViewPassBlock* Create(FrameRecord* frame, orgl::IMemoryAllocator* allocator);
  static void Destroy(CViewPassBlock* block);

  void Publish() const;
  // Empties the lists, the preparation callback and the arena.
  void ResetLists();
  void Term();

  // Shadow settings as the renderer gives them when it attaches the mappers.
  void SetCascadeDefaults();
  // Mappers are held (the block takes the caller's reference).
  void AttachCascadeMapper(orgl::CCascadeShadowMapper* mapper);
  void AttachSingleMapper(orgl::CShadowMapper* mapper);

  // Appends a new item of kind T to list `list`; null when dropped.
  template <class T>
  T* AddItem(u32 list, u32 key);

  // ---- fields
  orgl::IMemoryAllocator* allocator = nullptr;
  FrameRecord* frame = nullptr;
  const void* vectorBlockA = nullptr;
  const void* vectorBlockB = nullptr;
  orgl::CSceneContext* defaultContext = nullptr;
  orgl::CSceneContext* extraContextA = nullptr;
  orgl::CSceneContext* extraContextB = nullptr;
  orgl::CSceneContext* contexts[4] = {};
  orgl::CCascadeShadowMapper* cascadeMapper = nullptr;
  orgl::CShadowMapper* singleMapper = nullptr;
  SShadowSettings shadow{};
  SShadowStatus status{};
  u32 cascadedMark = 0, singleMark = 0;  // record-stack marks of open requests
  LightGroup groups[12];
  LightGroup defaultGroup;
  u32 groupMasks[3] = {};
  u32 decalMasks[2] = {};
  u32 groupMaskA = 0, groupMaskB = 0;
  u32 rippleFlag = 0, snowFlag = 0;
  u32 alternateDepth = 0;
  u32 ambientOcclusion[18];
  u32 reflection[13];
  u32 ripple[20];
  u32 snow[36];
  u32 subsurface[6];
  u32 lightVolume[22];
  u32 fog[28];
  CDrawCallbackList lists[eLIST_COUNT];
  CClusterDrawItem clusterPrepare;
  CDrawCallbackArena arena;

 private:
  CViewPassBlock();
  ~CViewPassBlock();
  [[nodiscard]] bool Init(FrameRecord* frame);
};

template <class T>
T* CViewPassBlock::AddItem(u32 list, u32 key) {
  if (list >= eLIST_COUNT || lists[list].GetCount() >= lists[list].GetCapacity()) return nullptr;
  T* item = arena.Take<T>();
  if (item && !lists[list].Append(key, item)) return nullptr;
  return item;
}
