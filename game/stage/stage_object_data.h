#pragma once
// The read-only description of a stage's objects, read from the object
// section of the stage file: object types, models with their parts and
// anchors, the model resources with their collision shapes, boxes and model
// files (levels of detail of the intact and broken looks), attached models,
// the light-map slot table, the placement motions and a pool of cloth models.
// The section must outlive the data: records point into it.
//
// Object section: [u32 n][u32 offset[n]]; entry k (from 1) at offset[k - 1],
// 0 for none. 1 placement list (object set), 2 types, 3 model table, 4
// resource table, 6 motion section, 7 attached models, 8 light-map slots.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "engine/scene/model_data.h"
#include "game/stage/placement_motion.h"
#include "game/stage/stage_cloth_model.h"
#include "game/stage/stb_sections.h"
#include "platform/types.h"

class CStage;
namespace orgl {
class CDX11GraphicsDevice;
class CScene;
}  // namespace orgl

// ---- Records of the section (little-endian, 4-byte aligned in it).

struct StageObjectType {
  u16 modelIndex;
  u8 classIndex;
  u8 maskIndex;
  i8 distanceClass;
  u8 switchGroup;
  u8 defaultBreakMode;
  u8 byte7;
  u16 word8;
  u16 hitPoints;
  u8 attackerFilter;
  u8 attackerCondition;
  u8 bytes14[2];
  u8 flagsA;  // kStageTypeA*
  u8 flagsB;  // kStageTypeB*
  u8 bytes18[2];
  u8 visibility;
  u8 bytes21[3];
};
static_assert(sizeof(StageObjectType) == 24);
inline constexpr u8 kStageTypeAShotsAlongZ = 1u << 1;  // breaking parts' shots fly along the object's z axis
// Bits 2, 4 and 7 are copied into the object's and its parts' records.
inline constexpr u8 kStageTypeBSeeThrough = 1u << 2;
inline constexpr u8 kStageTypeBCoversGrid = 1u << 3;  // the object covers the whole cell grid
inline constexpr u8 kStageTypeBUnknownBit4 = 1u << 4;  // copied; nothing reads it
inline constexpr u8 kStageTypeBEvenParts = 1u << 7;  // the parts' values are evened out (EqualisePartValue)

struct StageModelRecord {
  u32 firstPart;
  u32 partCount;
  u32 words[2];
  f32 boundsMin[4];
  f32 boundsMax[4];
};
static_assert(sizeof(StageModelRecord) == 48);

inline constexpr u16 kNoStageResource = 0xFFFF;

inline constexpr u8 kStagePartDefHidden = 1u << 7;  // the part starts hidden

struct StagePartDef {
  // 1 when the part starts hidden, as a part record's hidden byte holds it.
  u8 HiddenByte() const { return (flags & kStagePartDefHidden) != 0 ? 1 : 0; }

  u16 resource;  // kNoStageResource: none
  u8 byte2;      // the part number (signed)
  u8 maskIndex;
  u8 byte4;
  u8 breakMode;
  u16 hitPoints;
  i8 hitEffect;
  i8 breakEffect;
  u8 bytes10[4];
  u8 flags;  // kStagePartDefHidden
  u8 bytes15[2];
  u8 byte17;
  i8 hitTable;
  u8 bytes19[13];
  f32 matrix[4][4];
  u32 firstAnchor;
  u8 anchorCount;
  u8 bytes101[11];
};
static_assert(sizeof(StagePartDef) == 112);

struct StageAnchor {
  u32 type;
  u32 words[3];
  f32 direction[4];
  f32 position[4];
  u8 bytes48[16];
};
static_assert(sizeof(StageAnchor) == 64);

// Class record of the stage object tables.
struct StageObjectClass {
  u32 kind;
  u32 parameter;
  u32 word8;
  u8 flags;
  u8 bytes13[3];
};
static_assert(sizeof(StageObjectClass) == 16);

// ---- Resource lists: a u32 count, then that many resource pointers.

struct StageResourceList {
  u32 count;
  u32 pad;
  orgl::CResource** Items() { return reinterpret_cast<orgl::CResource**>(this + 1); }
  static constexpr u64 Bytes(u32 count) { return sizeof(StageResourceList) + u64{count} * sizeof(orgl::CResource*); }
};
static_assert(sizeof(StageResourceList) == 8);

// One reference more of every held resource (null entries skipped).
void AddRefResourceList(StageResourceList* list);
// One reference less of every held resource; a holder whose resource went
// away is cleared.
void ReleaseResourceList(StageResourceList* list);

// ---- Loaded pieces.

inline constexpr u8 kStageMaterialFallback = 64;
inline constexpr u8 kStageMaterialNone = 112;
inline constexpr u8 kStageDrawIndexNone = 255;

struct StageDrawItem {
  u8 material;
  u8 inputLayout;  // kStageDrawIndexNone: none
  u8 technique;
  u8 groupFlag;  // 0 for the model's first groups, 1 for the later ones
  const orgl::S_MODEL_MESH* mesh;
  u16 drawWord;
};

struct StageModelSlot {
  orgl::CModelData* model;  // one reference held
  u8 ownsCopy;
  u8 singleMesh;
  u8 drawFlag;
  u32 drawItemCount;
  StageDrawItem* drawItems;
  CStageClothModel* cloth;
  StageResourceList* textures;  // the private copy's own list, or null
};

inline constexpr u32 kStageModelSlots = 16;  // 0-3 intact levels, 4-7 broken

struct StageResourceBox {
  orgl::S_FLOAT_VECTOR4 centre;
  orgl::S_FLOAT_VECTOR4 halfExtent;
  StageModelSlot* levels[4];
  const u8* shapes;  // collision shape block, or null
  u64 shapeBytes;    // of the block, checked at read
};

struct StageAttachedModel {
  orgl::S_FLOAT_MATRIX44 local;
  orgl::S_FLOAT_VECTOR4 centre;
  orgl::S_FLOAT_VECTOR4 halfExtent;
  StageModelSlot slot;
};

// What the model files load on and register with (the scene root's model
// scene in the game).
class IStageModelStore {
 public:
  virtual ~IStageModelStore() = default;
  virtual orgl::CDX11GraphicsDevice* GetDevice() = 0;
  virtual void RegisterModel(orgl::CModelData* model) = 0;
};

// The stage material table as the draw items need it.
class IStageMaterialSource {
 public:
  virtual ~IStageMaterialSource() = default;
  // True when the material has a shader; it then prepares the mesh's
  // vertex streams and gives the input layout and technique indexes.
  virtual bool PrepareMesh(u32 material, orgl::CModelData* model, const orgl::S_MODEL_MESH& mesh, u8* inputLayout,
                           u8* technique) = 0;
};

// A model store over an engine scene: loads on its device, resolves the
// model's parameter slots.
class CSceneStageModelStore final : public IStageModelStore {
 public:
  explicit CSceneStageModelStore(orgl::CScene* scene) : m_scene(scene) {}
  orgl::CDX11GraphicsDevice* GetDevice() override;
  void RegisterModel(orgl::CModelData* model) override;

 private:
  orgl::CScene* m_scene;
};

// Where the object data is read from.
struct StageObjectDataSource {
  const u8* section = nullptr;  // 16-byte aligned
  u64 size = 0;
  u32 stageNumber = 0;
  bool loadingVariant = false;
};

// The source of a stage's object section: its stage number and whether it
// loads a variant.
StageObjectDataSource MakeObjectDataSource(const CStage& stage, const u8* section, u64 size);

class CStageObjectData {
 public:
  // Null when the section is refused or memory runs out.
  [[nodiscard]] static CStageObjectData* Create(const StageObjectDataSource& source,
                                                orgl::IMemoryAllocator* allocator);
  static void Destroy(CStageObjectData* data);

  // Every offset and count is checked against the section; any fault, a
  // missing entry 3, 4 or 7, a model table count other than 5 or a failed
  // allocation refuses.
  [[nodiscard]] bool ReadSection(const StageObjectDataSource& source);
  // False when a source is already set.
  [[nodiscard]] bool SetSources(IStageMaterialSource* materials, IStageModelStore* store,
                                orgl::IMemoryAllocator* scratch);
  // Model file r x 16 + s into slot (r, s) for each empty slot; with R x 17
  // entries, entry R x 16 + r holds the attached models' files of r.
  [[nodiscard]] bool LoadModelFiles(const STBSectionRange& container);
  // Forgets the sources, recomputes the boxes and gives levels 3 and 7 a
  // private copy of the model they fall back to.
  void FinishModels();
  void Release();

  void SetModelDrawFlag(u32 model, u8 flag);
  void SetClothWind(const orgl::S_FLOAT_VECTOR4& wind);
  void UpdateCloth(f32 step);
  // The step the cloth gets: at most 1/30 s, 0 while the wind is zero.
  f32 ClothStepFor(f32 step) const;
  void SetClothParam(u32 index, u8 value);
  // The first type whose class has the kind and (sign-widened) parameter;
  // type 0 when a non-matching type's model index reaches the model count
  // minus one, or the types run out.
  u32 FindTypeByClass(const StageObjectClass* classes, u32 classCount, StageObjectType* out, u32 kind,
                      i8 parameter) const;
  // Levels of the slot's look follow it while they still share the level
  // below (slots 0-7); intact level 2 also carries the far model.
  void LinkModelSlot(u32 resource, u32 slot, StageModelSlot* p);

  // Attaches a cloth model from the pool; null when the pool is empty or the
  // model gives no cloth.
  CStageClothModel* AttachCloth(orgl::CModelData* model);
  void DetachCloth(CStageClothModel* node);

  // ---- Reads.
  u32 GetTypeCount() const { return m_typeCount; }
  const StageObjectType* GetType(u32 i) const { return i < m_typeCount ? &m_types[i] : nullptr; }
  u32 GetModelCount() const { return m_modelCount; }
  const StageModelRecord* GetModel(u32 i) const { return i < m_modelCount ? &m_models[i] : nullptr; }
  u32 GetPartDefCount() const { return m_partCount; }
  const StagePartDef* GetPartDefs() const { return m_parts; }
  u32 GetAnchorCount() const { return m_anchorCount; }
  const StageAnchor* GetAnchors() const { return m_anchors; }
  u32 GetResourceCount() const { return m_resourceCount; }
  bool HasBrokenTable() const { return m_paired; }
  StageModelSlot* GetSlot(u32 resource, u32 slot) const {
    return resource < m_resourceCount && slot < kStageModelSlots ? &m_slots[resource * kStageModelSlots + slot] : nullptr;
  }
  const StageResourceBox* GetBox(u32 look, u32 resource) const {
    return look < 2 && resource < m_resourceCount ? &m_boxes[look][resource] : nullptr;
  }
  StageModelSlot* GetFarModel(u32 resource) const { return resource < m_resourceCount ? m_farModels[resource] : nullptr; }
  u32 GetAttachedCount(u32 resource) const { return resource < m_resourceCount ? m_attached[resource].count : 0; }
  StageAttachedModel* GetAttached(u32 resource, u32 i) const {
    return i < GetAttachedCount(resource) ? &m_attached[resource].models[i] : nullptr;
  }
  u32 GetLightMapSlotCount() const { return m_lightMapCount; }
  // (intact, broken) of a slot; false outside the table.
  bool GetLightMapSlot(u32 i, u16* intact, u16* broken) const;
  u16 GetExtraLightMapA() const { return m_extraLightMapA; }
  u16 GetExtraLightMapB() const { return m_extraLightMapB; }
  PlacementMotionTable* GetMotionTable() const { return m_motions; }
  u32 GetActiveClothCount() const { return m_clothActiveCount; }
  u32 GetClothNodeCount() const { return m_clothNodeCount; }
  CStageClothModel* GetActiveCloth(u32 index) const;
  const orgl::S_FLOAT_VECTOR4& GetClothWind() const { return m_clothWind; }
  // The flag bytes of the object groups, by group id; the caller keeps the
  // bytes alive while they are set. 0 for a group outside them.
  void SetGroupFlags(const u8* flags, u32 count) {
    m_groupFlags = flags;
    m_groupFlagCount = flags ? count : 0;
  }
  u8 GetGroupFlag(u32 group) const { return group < m_groupFlagCount ? m_groupFlags[group] : 0; }
  // The object set the stage chose (stages 51 and 52 choose one when they
  // load; 0 otherwise).
  void SelectSet(u32 set) { m_selectedSet = set; }
  u32 GetSelectedSet() const { return m_selectedSet; }

 private:
  struct AttachedList {
    u32 count;
    StageAttachedModel* models;
  };

  CStageObjectData() = default;
  ~CStageObjectData() = default;
  [[nodiscard]] bool ReadResources(const u8* block, u64 size);
  [[nodiscard]] bool ReadModelTable(const u8* block, u64 size);
  [[nodiscard]] bool ReadAttached(const u8* block, u64 size);
  [[nodiscard]] bool ReadLightMaps(const u8* block, u64 size);
  [[nodiscard]] bool CreateClothPool();
  [[nodiscard]] bool LoadModelInto(orgl::IInputStream* stream, StageModelSlot* slot);
  [[nodiscard]] bool BuildDrawItems(StageModelSlot* slot);
  [[nodiscard]] bool LoadAttachedFiles(const STBSectionRange& range, u32 resource);
  void ComputeBox(u32 look, u32 resource);
  void SetLevel(u32 look, u32 resource, u32 level, StageModelSlot* p);
  void ReleaseSlot(StageModelSlot* slot);
  void* AllocZeroed(u64 bytes);

  orgl::IMemoryAllocator* m_allocator = nullptr;
  const u8* m_groupFlags = nullptr;
  u32 m_groupFlagCount = 0;
  u32 m_selectedSet = 0;
  const StageModelRecord* m_models = nullptr;
  u32 m_modelCount = 0;
  const StagePartDef* m_parts = nullptr;
  u32 m_partCount = 0;
  const StageAnchor* m_anchors = nullptr;
  u32 m_anchorCount = 0;
  const StageObjectType* m_types = nullptr;
  u32 m_typeCount = 0;
  IStageModelStore* m_store = nullptr;
  IStageMaterialSource* m_materials = nullptr;
  StageModelSlot* m_slots = nullptr;
  StageResourceBox* m_boxes[2] = {};
  StageModelSlot** m_farModels = nullptr;
  orgl::IMemoryAllocator* m_scratch = nullptr;
  u32 m_resourceCount = 0;
  bool m_paired = false;
  AttachedList* m_attached = nullptr;
  u32 m_lightMapCount = 0;
  const u8* m_lightMapPairs = nullptr;
  u16 m_extraLightMapA = 0;
  u16 m_extraLightMapB = 0;
  PlacementMotionTable* m_motions = nullptr;
  CStageClothModel* m_clothNodes = nullptr;
  CStageClothModel* m_clothActiveHead = nullptr;
  CStageClothModel* m_clothActiveTail = nullptr;
  CStageClothModel* m_clothFreeHead = nullptr;
  u32 m_clothActiveCount = 0;
  u32 m_clothNodeCount = 0;
  orgl::S_FLOAT_VECTOR4 m_clothWind{0.0f, 0.0f, 0.0f, 0.0f};
};

// The first anchor of a part of a model: index = the anchor counts of the
// parts before it; null when the part is not below the model's part count,
// the part has no anchor, or the index is not below the anchors the model's
// parts hold.
const StageAnchor* GetPartFirstAnchor(const CStageObjectData& data, u32 model, u32 part);

// A light-mapped instance of the stage's draw: its matrix (or the matrix
// its pointer names), the attached model (light-map origin) it was baked
// with, and how often it has been drawn.
struct StageInstanceRecord {
  const orgl::S_FLOAT_MATRIX44* source;  // null: `matrix` is its own
  orgl::S_FLOAT_MATRIX44 matrix;
  u16 lightMapSlot;  // resource of the attached models
  u16 subIndex;
  u32 useCount;
};

// Three rows (the transposed 3x4 of M) with the origin's translation taken
// out of the fourth column; the record keeps M and counts the use. An
// origin outside the attached models counts as the world origin.
void GetStageInstanceTransform(StageInstanceRecord* records, u32 count, u32 index, const CStageObjectData& data,
                               orgl::S_FLOAT_VECTOR4 out[3]);
