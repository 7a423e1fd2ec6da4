#pragma once
// The small world objects the unit manager keeps in pools beside its
// characters: prop models shown on projectiles, field items and field
// effect items lying on the field, and model holders.
#include "engine/core/maths.h"
#include "engine/effect/effect_handle.h"
#include "engine/core/pose.h"
#include "engine/scene/model_attachment.h"
#include "engine/scene/model_object.h"
#include "game/battle/battle_services.h"
#include "platform/types.h"

// A point effects can follow: the matrix someone else owns (an item's
// spinning frame). Joint numbers are ignored; there is no skeleton.
class CModelAttachment : public orgl::IModelAttachment {
 public:
  void SetLinkedObject(const orgl::S_FLOAT_MATRIX44* matrix) { m_matrix = matrix; }
  const orgl::S_FLOAT_MATRIX44* GetLinkedObject() const { return m_matrix; }

  orgl::S_FLOAT_MATRIX44* GetAttachMatrix(u32 index, orgl::S_FLOAT_MATRIX44* out) const override;
  orgl::S_FLOAT_MATRIX44* GetAttachMatrix2(u32 index, orgl::S_FLOAT_MATRIX44* out) const override;
  orgl::S_FLOAT_MATRIX44* MultiplyByAttachMatrix(u32 index, orgl::S_FLOAT_MATRIX44* out,
                                                 const orgl::S_FLOAT_MATRIX44* in) const override;
  // No rest pose of its own: the identity.
  orgl::S_FLOAT_MATRIX44* GetBoneWorldMatrix(u32 index, orgl::S_FLOAT_MATRIX44* out) const override;
  const orgl::S_FLOAT_MATRIX44* GetMatrixPointer(u32) const override { return m_matrix; }

 private:
  const orgl::S_FLOAT_MATRIX44* m_matrix = nullptr;  // null: the identity
};

class CCharaModelSet;

// The palette entries of a model object: 6 rows for a doubled matrix
// palette, else 3.
u32 GetPaletteStride(const orgl::S_MODEL_OBJECT& object);
// Takes the object's bone matrices (with the root slot in front) and its
// skinning palette from the frame's matrix arena for mesh group `group`;
// false (no buffers for the frame) when they do not fit.
[[nodiscard]] bool SetupMatrixBuffer(orgl::S_MODEL_OBJECT* object, u32 group, orgl::S_FRAME_BUFFER* arena);
// The arena of the model update system's current frame; null without one.
orgl::S_FRAME_BUFFER* CurrentModelArena();
// A two-part model set of model `modelId` for the field: part 0 the
// entry's part 0 (no textures, no parent), part 1 its part 1 with texture
// entry `textureId` hanging from part 0; null (nothing kept) when the pools,
// the model or its textures are missing.
[[nodiscard]] CCharaModelSet* CreateFieldModelSet(u32 modelId, u32 textureId, u32 instanceWord);
// Gives the set's joint map and parts back and returns the set; the pointer becomes null.
void ReleaseSinglePartModelSet(CCharaModelSet** set);
// Poses a field model set at `world` and builds part 1's palette in the arena.
void UpdateFieldModelSet(CCharaModelSet* set, const orgl::S_FLOAT_MATRIX44& world, orgl::S_FRAME_BUFFER* arena);

// Whole-matrix rotations the field objects place themselves with.
void MakeRotationY(orgl::S_FLOAT_MATRIX44* out, f32 angle);
void MakeRotationPitchYaw(orgl::S_FLOAT_MATRIX44* out, f32 pitch, f32 yaw);

// A model that follows a transform (a projectile's frame).
class CPropModel {
 public:
  void Setup(i32 modelId, const orgl::S_FLOAT_MATRIX44* follow, u32 param, f32 scale) {
    this->modelId = modelId;
    this->follow = follow;
    this->param = param;
    this->scale = scale;
  }
  // Setup and a model set of the model's two parts; false (none) when it
  // cannot be built.
  [[nodiscard]] bool Create(i32 modelId, const orgl::S_FLOAT_MATRIX44* follow, u32 param, f32 scale);
  // Gives the model back; the record stays in its pool.
  void Release();

  // The world matrix from the followed one: unscaled while the scale is
  // within 1.1920929e-5 of 1; model 288 sits 5 units higher; the model set
  // (when built) takes it and part 1's palette comes from the arena. 1.
  u32 Update(orgl::S_FRAME_BUFFER* arena = CurrentModelArena());

  i32 modelId = -1;
  const orgl::S_FLOAT_MATRIX44* follow = nullptr;
  u32 param = 0;
  f32 scale = 1.0f;
  orgl::S_FLOAT_MATRIX44 world = orgl::kIdentityMatrix;
  orgl::S_FLOAT_MATRIX44 previousWorld = orgl::kIdentityMatrix;
  CCharaModelSet* modelSet = nullptr;  // the prop's two parts from the model pools
  CPropModel* next = nullptr;
  CPropModel* prev = nullptr;
};

// Seconds a field object must lie before it can be collected.
constexpr f32 kFieldCollectAge = 0.2f;
// Farther than this from every view camera an item drops its effects.
constexpr f32 kFieldItemFarDistance = 4000.0f;
// How high above its base a field object floats, and how far it bobs.
constexpr f32 kFieldFloatHeight = 70.0f;
constexpr f32 kFieldBobHeight = 15.0f;


// A pick-up lying on the field: a spinning, bobbing model.
class CFieldItem {
 public:
  static constexpr i32 kFirstModelId = 358;

  CFieldItem() { attach.SetLinkedObject(&attachMatrix); }
  CFieldItem(const CFieldItem&) = delete;
  CFieldItem& operator=(const CFieldItem&) = delete;

  // Places a fresh item of `kind` at `base`; false when its model has no
  // parts. Tag, amount and auto-collect are the spawner's to set.
  [[nodiscard]] bool Init(u32 kind, const orgl::S_FLOAT_VECTOR4& base, u32 instanceWord, bool silent);
  // Spins, bobs and ages the item, its model set at the new frame with
  // part 1's palette from the arena; hidden or far, its effects stop. 1.
  u32 Update(f32 step, bool hidden, orgl::S_FRAME_BUFFER* arena = CurrentModelArena());
  bool IsCollectable() const { return age > kFieldCollectAge; }
  // Tells both effects to end and lets the model go.
  void Release();
  // The glow and ground-ring effects of a kind.
  static i32 GlowEffectOf(u32 kind) { return kind <= 4 ? 138 : 142; }
  // The model index of a kind (13 shares 12's model) and its texture entry.
  static u32 ModelIndexOf(u32 kind) { return kind == 13 ? 12 : kind; }
  static i32 TextureEntryOf(u32 index);

  u32 serial = 0;
  u32 type = 0;                                             // the item kind
  orgl::S_FLOAT_VECTOR4 position{0.0f, 0.0f, 0.0f, 1.0f};  // the base position
  i8 side = 0;
  f32 age = 0.0f;
  i32 modelId = -1;
  CCharaModelSet* modelSet = nullptr;  // the item's two parts from the model pools
  EffectHandle effects[2] = {kInvalidEffectHandle, kInvalidEffectHandle};  // glow, ground ring
  CModelAttachment attach;  // follows attachMatrix
  orgl::S_FLOAT_MATRIX44 world = orgl::kIdentityMatrix;
  orgl::S_FLOAT_MATRIX44 attachMatrix = orgl::kIdentityMatrix;
  f32 spin = 0.0f;  // radians
  i32 tag = -1;     // the online partner names the item by it
  u8 amount = 0;
  u8 autoCollect = 0;
  u32 collected = 0;
  u32 stopped = 0;
  u32 far = 0;
  u32 playedOnce = 0;
  CFieldItem* next = nullptr;
  CFieldItem* prev = nullptr;
};

// An effect lying on the field, collected like an item (a field pickup).
class CFieldEffectItem {
 public:
  CFieldEffectItem() { attach.SetLinkedObject(&attachMatrix); }
  CFieldEffectItem(const CFieldEffectItem&) = delete;
  CFieldEffectItem& operator=(const CFieldEffectItem&) = delete;

  // Places a fresh pickup showing effect `effectId` (-1: none); the far
  // test uses `farDistance`.
  void Init(u32 kind, u8 value, const orgl::S_FLOAT_VECTOR4& base, f32 farDistance, i32 effectId = -1);
  // Spins, bobs and ages it and keeps its ground effect playing while it is
  // shown and near; the alive word.
  u32 Update(f32 step, bool hidden, f32 farDistance);
  bool IsCollectable() const { return age > kFieldCollectAge; }
  // Ends its effect at once; the record is reused after it.
  void Release();

  u32 serial = 0;
  f32 age = 0.0f;
  EffectHandle effect = kInvalidEffectHandle;
  i32 effectId = -1;
  CModelAttachment attach;
  orgl::S_FLOAT_MATRIX44 world = orgl::kIdentityMatrix;
  orgl::S_FLOAT_MATRIX44 attachMatrix = orgl::kIdentityMatrix;
  orgl::S_FLOAT_VECTOR4 position{0.0f, 0.0f, 0.0f, 1.0f};  // the base position
  u32 kind = 0;
  f32 spin = 0.0f;
  u8 flag = 0;
  u8 value = 0;
  u32 alive = 0;
  u32 taken = 0;
  u32 stopped = 0;
  u32 far = 0;
  CFieldEffectItem* next = nullptr;
  CFieldEffectItem* prev = nullptr;
};

// A model held for the world; nothing takes one yet.
struct SModelHolder {
  void* model = nullptr;
  SModelHolder* next = nullptr;
  SModelHolder* prev = nullptr;
};
