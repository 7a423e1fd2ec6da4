#pragma once
// One instance of a model: model data, the instance's bone matrices, the mesh
// group it draws, an optional parent it hangs from, and the outputs of its
// per-frame work (skinning palette, distance factors). The algorithms work
// on the plain part S_MODEL_OBJECT, so that the model-object channel's worker
// can run them on temporary objects that hold no references.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "engine/scene/model_attachment.h"
#include "engine/scene/model_data.h"

namespace orgl {

// Bit 31 of a bone id: a bone of the parent object's skeleton.
constexpr u32 kParentBoneBit = 0x80000000u;

constexpr u8 kScaleModePlain = 0, kScaleModeSeparate = 1;
constexpr u8 kPaletteModeMatrix = 0, kPaletteModeDualQuaternion = 1;
// Bytes of one palette entry: mode 0 and mode 1 write 48, mode 1 with scale 96.
constexpr u32 kPaletteEntryBytes = 48, kPaletteEntryBytesScaled = 96;

// Entries of a reference table: a referenced object and 8 further bytes.
struct S_MODEL_REFERENCE_ENTRY {
  CResource* object;
  u64 word;
};
// A u32 count, then the entries on the next 16-byte boundary.
struct S_MODEL_REFERENCE_TABLE {
  u32 count;
  u32 pad[3];
  S_MODEL_REFERENCE_ENTRY* Entries() { return reinterpret_cast<S_MODEL_REFERENCE_ENTRY*>(this + 1); }
};
static_assert(sizeof(S_MODEL_REFERENCE_TABLE) == 16);

struct S_MODEL_OBJECT {
  u32 group = 0;        // kind-0 mesh group (and so skeleton) in use
  u32 baseTexture = 0;  // added to texture indices when binding
  CModelData* modelData = nullptr;
  // Local bone 0; boneMatrices[-1] is the object's root matrix. The caller
  // owns local bone count + 1 matrices.
  S_FLOAT_MATRIX44* boneMatrices = nullptr;
  S_MODEL_OBJECT* parent = nullptr;
  CResource* auxiliary = nullptr;
  CResource* textureContext = nullptr;
  CResource* instanceStreams = nullptr;
  void* reserved0 = nullptr;
  void* paletteOutput = nullptr;
  S_FLOAT_VECTOR4* distanceOutput = nullptr;  // one vector per EXTR record
  CResource* attachedResource = nullptr;
  S_MODEL_REFERENCE_TABLE* referenceTable = nullptr;  // from attachedAllocator
  IMemoryAllocator* attachedAllocator = nullptr;
  u8 paletteMode = kPaletteModeMatrix;
  u8 scaleMode = kScaleModePlain;
  u8 paletteKind = 0;  // 2 (mode 0) / non-zero (modes 1): room for a second palette after each
  i32 attachBone = -1;  // -1: each root through its own parent index
  const S_FLOAT_MATRIX44* worldMatrix = nullptr;
  void* reserved1 = nullptr;
};

// The kind-0 mesh group the object uses and its skeleton; null when the model
// data has no such group or the group names no skeleton.
const S_MODEL_MESH_GROUP* GetObjectGroup(const S_MODEL_OBJECT& object);
const S_MODEL_SKELETON* GetObjectSkeleton(const S_MODEL_OBJECT& object);
// Local bones the object's matrices hold (0 without a skeleton).
u32 GetLocalBoneCount(const S_MODEL_OBJECT& object);

// The matrix of a bone id: bit 31 looks in the parent; ids beyond the map,
// entries of -1 and entries past the local bones give the root matrix, as
// does a bit-31 id on an object without a parent (or whose parent has no
// matrices). Null only without bone matrices.
S_FLOAT_MATRIX44* FindBoneMatrix(const S_MODEL_OBJECT& object, u32 boneId);
// The matrix at a local index (palette entries): bit 31 the parent's, an
// index past the local bones (or a bit-31 index without a parent) the root.
S_FLOAT_MATRIX44* BoneMatrixAt(const S_MODEL_OBJECT& object, u32 index);

// The scale × rotation × translation matrix of a bone record (rotation ×
// translation when the skeleton's records carry no scale).
void BoneRecordMatrix(S_FLOAT_MATRIX44* out, const S_MODEL_SKELETON& skeleton, const S_MODEL_BONE& bone);
// The bone's rest-pose matrix through its parents' records; a chain that ends
// in a bit-31 index continues in the parent object's rest pose of that bone
// id. Identity for an id that names no bone.
void GetRestPoseMatrix(const S_MODEL_OBJECT& object, u32 boneId, S_FLOAT_MATRIX44* out);

// Local bone matrices to world matrices (commands 7 and 8). `world` (or the
// object's own world matrix, or identity) places the roots of an object
// without a parent. `scales`: one vector per local bone, or null.
void ApplyPose(S_MODEL_OBJECT* object, const S_FLOAT_MATRIX44* world);
void ApplyPoseBlended(S_MODEL_OBJECT* object, const S_FLOAT_MATRIX44* world, const S_FLOAT_VECTOR4* scales);

// The skinning palette into the object's palette output (command 10).
void UpdateBoneMatricesMode0(const S_MODEL_OBJECT& object);
void UpdateBoneMatricesMode1(const S_MODEL_OBJECT& object);
void UpdateBoneMatricesMode1Ex(const S_MODEL_OBJECT& object);
// Bytes the palette of `mode` (0, 1, or 2 for mode 1 with scale) writes
// for the object, gaps included.
u64 MeasurePalette(const S_MODEL_OBJECT& object, u32 mode);

// One factor per EXTR record into the distance output (command 17).
void ComputeDistanceFactors(const S_MODEL_OBJECT& object);

class CModelObject : public IModelAttachment, public S_MODEL_OBJECT {
 public:
  CModelObject() = default;
  CModelObject(const CModelObject&) = delete;
  CModelObject& operator=(const CModelObject&) = delete;
  ~CModelObject() override { ReleaseModelData(); }

  S_FLOAT_MATRIX44* GetAttachMatrix(u32 index, S_FLOAT_MATRIX44* out) const override;
  S_FLOAT_MATRIX44* GetAttachMatrix2(u32 index, S_FLOAT_MATRIX44* out) const override;
  S_FLOAT_MATRIX44* MultiplyByAttachMatrix(u32 index, S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* in) const override;
  S_FLOAT_MATRIX44* GetBoneWorldMatrix(u32 index, S_FLOAT_MATRIX44* out) const override;
  const S_FLOAT_MATRIX44* GetMatrixPointer(u32 index) const override;
  // Releases model data, texture context, auxiliary object, instance streams,
  // the reference table's objects and the table, and the attached resource;
  // forgets the world matrix and the parent. A second call releases nothing.
  virtual void ReleaseModelData();

  // Releases what is held, then references each non-null argument.
  void SetModelData(CModelData* modelData, CResource* textureContext, CResource* auxiliary,
                    CResource* instanceStreams);
  void SetTextureContext(CResource* context);
  // The object releases the resource, and the table through `allocator`.
  void SetAttachedResource(CResource* resource, IMemoryAllocator* allocator, S_MODEL_REFERENCE_TABLE* table);

  S_FLOAT_MATRIX44* FindBoneMatrix(u32 boneId) const { return orgl::FindBoneMatrix(*this, boneId); }
  void ApplyPose(const S_FLOAT_MATRIX44* world) { orgl::ApplyPose(this, world); }
  void ApplyPoseBlended(const S_FLOAT_MATRIX44* world, const S_FLOAT_VECTOR4* scales) {
    orgl::ApplyPoseBlended(this, world, scales);
  }
  void UpdateBoneMatricesMode0() const { orgl::UpdateBoneMatricesMode0(*this); }
  void UpdateBoneMatricesMode1() const { orgl::UpdateBoneMatricesMode1(*this); }
  void UpdateBoneMatricesMode1Ex() const { orgl::UpdateBoneMatricesMode1Ex(*this); }
  void ComputeDistanceFactors() const { orgl::ComputeDistanceFactors(*this); }
};

// The palette matrix of one joint entry (inverse bind × bone, or the bone
// alone when both bone words agree), and its columns 0-2 as three rows.
void ComputeJointEntryMatrix(S_FLOAT_MATRIX44* out, const S_MODEL_OBJECT& object, const S_MODEL_JOINT_ENTRY& entry);
void WriteMatrixColumns(u8* out, const S_FLOAT_MATRIX44& m);

// ---- Instance slots: the batching list of an instance-streams object.

constexpr u32 kInstanceSlotCounts = 16;

struct InstanceSlotList;
struct S_INSTANCE_SLOT {
  S_INSTANCE_SLOT* next = nullptr;
  const void* key = nullptr;
  InstanceSlotList* owner = nullptr;
  u32* counter = nullptr;  // the owner's running counter
  u16 counts[kInstanceSlotCounts] = {};
  u32 starts[kInstanceSlotCounts] = {};
};

struct InstanceSlotList {
  S_INSTANCE_SLOT* head = nullptr;
  u32 counter = 0;

  // Puts the record at the head, keyed by `key`.
  static void Insert(InstanceSlotList* list, const void* key, S_INSTANCE_SLOT* record);
  // Unlinks the record with the key and clears its owner fields; false when none.
  static bool Remove(InstanceSlotList* list, const void* key);
  static S_INSTANCE_SLOT* Find(const InstanceSlotList* list, const void* key);
  // Start k = counter + counts 0..k-1; the counter advances by all sixteen.
  static void AssignStarts(S_INSTANCE_SLOT* record);
};

}  // namespace orgl
