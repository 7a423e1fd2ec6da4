#pragma once
// The stage's mesh list draws: the items of one draw list of a view's set
// walked in order, shader set-up once per group of one group key, the
// per-item bindings only when they change within a shader pass, light maps
// chosen per item, and the draw commands recorded into the pass's context.
#include "engine/core/maths.h"
#include "game/stage/stage_draw_list_set.h"
#include "game/stage/stage_mesh_draw.h"
#include "game/stage/stage_mesh_passes.h"

namespace orgl {
class CDX11TexContext;
class CPhysicallyBasedShaderParameter;
class CShadowMapper;
struct S_MODEL_DRAW_RANGE;
struct S_MODEL_INDEX_BUFFER;
struct S_MODEL_MATERIAL;
struct S_MODEL_PARAMETER_SET;
struct S_MODEL_VERTEX_BUFFER;
struct S_MODEL_VERTEX_LAYOUT;
struct S_TEXTURE_BINDING;
struct S_TEXTURE_STAGE_LIST;
}  // namespace orgl

class CStageGrassField;
class CStageMaterialTable;
class CStageObjectData;
struct StagePartRecord;
struct StageInstanceRecord;

// Items of a group share the word at byte 16 and the draw instance's group
// byte. Byte 18: bit 5 alpha-tested (no culling), bit 6 masked-list member.
constexpr u32 kStageItemAlphaTested = kStageKeyPartFlag;
constexpr u32 kStageItemMasked = kStageKeySecondView;
constexpr u32 kStageGrassMaterial = 71;
constexpr u32 kStageSkinnedMaterial = 77;
constexpr u16 kStageNoIndex = 0xFFFF;
constexpr u16 kStageLightMapDefault = 65534;
constexpr u16 kStageLightMapBeforeMaps = 65535;
constexpr u8 kStageFirstLightMapSelector = 11;
constexpr u8 kStageLastLightMapSelector = 41;

// What one stage mesh part draws with: the pieces of a model sub-mesh,
// resolved against its model data when the stage loads (every index
// checked then). Null pieces are not bound.
struct StageMeshDrawRecord {
  const orgl::S_MODEL_VERTEX_LAYOUT* vertexStreams;  // declaration and the buffer indices
  const orgl::S_MODEL_VERTEX_BUFFER* vertexBuffers;  // the table the indices name
  u32 vertexBufferCount;
  const orgl::S_MODEL_INDEX_BUFFER* indexBuffer;  // its base starts the skinned and shadow draws
  const orgl::S_MODEL_PARAMETER_SET* bindings;
  const orgl::S_MODEL_MATERIAL* renderRecord;  // word 7 the state id
  const orgl::S_TEXTURE_STAGE_LIST* transformBlock;  // entry 0's texture: the light-map entry
  const orgl::S_MODEL_DRAW_RANGE* ranges;
  u32 rangeCount;
  u32 technique;  // the sub-mesh's skinning word (material 77)
  u32 boneCount;  // material 77: its bone palette's count, 0 without bones
};

// The stage's drawing part.
struct StageDrawPart {
  const CStageGrassField* grassField = nullptr;
  const CStageGrassField* overrideGrassField = nullptr;  // used while set
  orgl::CDX11TexContext* lightMapSets[3] = {};
  orgl::CDX11TexContext* overrideLightMapSet = nullptr;
  // Per light-map selector 11-41: 0 first set, 1 second, else the third.
  u8 selectorSet[kStageLastLightMapSelector - kStageFirstLightMapSelector + 1] = {};
  orgl::CDX11TexContext* defaultLightMapSet = nullptr;
  const CStageObjectData* objectData = nullptr;  // light-map slot table, instance transforms
};

struct StageEnvironmentParameters {
  orgl::CPhysicallyBasedShaderParameter* parameter;
  f32 fader[2];
  orgl::S_FLOAT_MATRIX44 pattern;  // "mW2Pt"
  f32 patternFactor;               // "fPtn"
};

// The render system's occlusion fader, which the list takes over while it
// draws with environment parameters (the render side fills it).
class IStageOcclusionFader {
 public:
  virtual ~IStageOcclusionFader() = default;
  virtual void SetValues(f32 a, f32 b) = 0;
  // Back to the scene set-up's defaults.
  virtual void ResetValues() = 0;
};

// A stage pass as the stage view hands it to the list draws.
struct StageMeshPass {
  orgl::CDX11SynergisticGraphicsContext* context = nullptr;
  orgl::CShaderStateManager* manager = nullptr;
  bool greaterDepth = false;  // the view's depth flag
  const StageDrawPart* stage = nullptr;
  u32 bank = 0;
  u32 stateBlockFlag = 0;
  const orgl::CSceneContext* lightView = nullptr;  // null: nothing is drawn
  const StageEnvironmentParameters* environment = nullptr;
  orgl::CDX11TexContext* ambientSpecular = nullptr;
  orgl::CDX11TexContext* multiAmbient = nullptr;
  const orgl::S_TEXTURE_BINDING* patternMap = nullptr;
  orgl::S_FLOAT_MATRIX44 defaultPattern = orgl::kIdentityMatrix;
  orgl::CDX11TexContext* transformSource = nullptr;  // shared textures, then the light maps
  u32 sharedTextureCount = 0;
  u32 lightMapSlot = 0;  // the source entry that takes an item's light map
  f32 emissiveScale = 0.0f;
  const StagePartRecord* partRecords = nullptr;
  u32 partRecordCount = 0;
  StageInstanceRecord* instances = nullptr;
  u32 instanceCount = 0;
  const CStageDrawListSet* lists = nullptr;
  orgl::CShadowMapper* shadowMapper = nullptr;  // the shadow pass's
  IStageOcclusionFader* fader = nullptr;        // may be null
};

// The six values the binders compare against, cleared at every shader pass.
struct StageBindingCache {
  const StageDrawInstance* part;
  const void* vertexStreams;
  const void* indexBuffer;
  const void* transformBlock;
  const void* bindings;
  const void* renderRecord;
};

// The draw table: the material table, the environment swap and the
// remembered light-map slot of the list draws.
class CStageMeshDraw {
 public:
  explicit CStageMeshDraw(CStageMaterialTable* table) : m_table(table) {}

  void DrawStageMeshList(const StageMeshPass& pass, u32 list);
  void DrawStageMeshListMasked(const StageMeshPass& pass, u32 list);
  void DrawStageShadowList(const StageMeshPass& pass, u32 cascade, u32 list);

  void BindStageMeshItem(const StageMeshPass& pass, orgl::CShader* shader, StageBindingCache* cache,
                         const StageSortKey& item);
  void BindStageSkinnedItem(const StageMeshPass& pass, orgl::CShader* shader, StageBindingCache* cache,
                            const StageSortKey& item);
  void BindStageShadowItem(const StageMeshPass& pass, orgl::CShader* shader, StageBindingCache* cache,
                           const StageSortKey& item);

  CStageDrawEnvironment& Environment() { return m_environment; }
  CStageMaterialTable* Table() const { return m_table; }

 private:
  enum class Walk { kMain, kMasked, kShadow };
  void DrawList(const StageMeshPass& pass, u32 list, Walk walk, u32 cascade);
  void SetListParameters(const StageMeshPass& pass);
  void ClearListParameters(const StageMeshPass& pass);
  // Uploads the part's rows (rewritten from the instance set first for a
  // placed instance) when the part is new.
  void UploadPartRows(const StageMeshPass& pass, orgl::CShader* shader, StageBindingCache* cache,
                      const StageDrawInstance& part, bool rebuild);
  void BindRenderRecord(orgl::CShader* shader, StageBindingCache* cache, const StageMeshDrawRecord& record);
  void BindBindings(orgl::CShader* shader, StageBindingCache* cache, const StageMeshDrawRecord& record);
  // Light-map set choice; true when the descriptor must be bound again.
  bool ChooseLightMapSet(const StageMeshPass& pass, const StageSortKey& item, const StageMeshDrawRecord& record);
  void BindLightMapAccessory(const StageMeshPass& pass, orgl::CShader* shader, const StageSortKey& item);
  void BindTransformBlock(const StageMeshPass& pass, orgl::CShader* shader, StageBindingCache* cache,
                          const StageMeshDrawRecord& record, bool force);
  void SubmitDraws(const StageMeshPass& pass, StageBindingCache* cache, const StageMeshDrawRecord& record,
                   bool withBase);

  CStageMaterialTable* m_table;
  CStageDrawEnvironment m_environment;
};

// The list draws of one pass as the pass wrappers call them.
class CStageMeshLists final : public IStageMeshLists {
 public:
  CStageMeshLists(CStageMeshDraw* draw, const StageMeshPass* pass) : m_draw(draw), m_pass(pass) {}
  void DrawMeshList(u32 list) override { m_draw->DrawStageMeshList(*m_pass, list); }
  void DrawMeshListMasked(u32 list) override { m_draw->DrawStageMeshListMasked(*m_pass, list); }
  void DrawShadowList(u32 cascade, u32 list) override { m_draw->DrawStageShadowList(*m_pass, cascade, list); }

 private:
  CStageMeshDraw* m_draw;
  const StageMeshPass* m_pass;
};

// The part's draw record, or null.
inline const StageMeshDrawRecord* StageItemDrawRecord(const StageSortKey& item) {
  return item.part ? item.part->draw : nullptr;
}
