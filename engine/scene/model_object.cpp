/*
 * Turns an instance's local bone matrices into world matrices in place, then derives skinning
 * palettes and distance factors from them. RunHierarchy has to come first, because the palette
 * writers and ComputeDistanceFactors read whatever boneMatrices holds at that moment, and a parent
 * object has to be posed before the objects attached to it. These paths share the bone lookups,
 * which fall back to the root matrix at boneMatrices[-1]. CModelObject adds reference ownership on
 * top of the plain functions. InstanceSlotList is separate and hands out consecutive start ranges
 * from a shared counter.
 */
#include "engine/scene/model_object.h"

#include "engine/core/maths.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace orgl {

namespace {

// The runs of the roots: the skeleton's second map part, bounded by what it holds.
struct S_ROOT_RUNS {
  u32 roots;
  const u16* runs;
};
// Bits 1 to 15 of flags hold the number of roots less one: flags 5 gives (5 >> 1) + 1 = 3 roots.
// The run lengths lie behind the mapCountA entries of the id map.
S_ROOT_RUNS RootRuns(const S_MODEL_SKELETON& skeleton) {
  const u32 roots = ((skeleton.flags >> 1) & 0x7FFF) + 1;
  const u32 held = skeleton.mapCountB > 0 ? static_cast<u32>(skeleton.mapCountB) : 0;
  return {std::min(roots, held), skeleton.Map() + skeleton.mapCountA};
}

// Rows 0-2 normalised, their lengths kept in the rows' w.
void Decompose(S_FLOAT_MATRIX44* m) {
  for (int r = 0; r < 3; ++r) {
    f32* row = m->m[r];
    const f32 length = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
    // A row of length zero stays as it is, which avoids a division by zero.
    if (length > 0) {
      row[0] /= length;
      row[1] /= length;
      row[2] /= length;
    }
    row[3] = length;
  }
}

// child ∘ parent of decomposed matrices: rotations multiplied, scales carried
// per axis, the child's translation scaled by the parent's scale.
void ComposeDecomposed(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44& child, const S_FLOAT_MATRIX44& parent) {
  // Built in a local because RunHierarchy passes the same matrix as out and child.
  S_FLOAT_MATRIX44 r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      r.m[i][j] = child.m[i][0] * parent.m[0][j] + child.m[i][1] * parent.m[1][j] + child.m[i][2] * parent.m[2][j];
    r.m[i][3] = child.m[i][3] * parent.m[i][3];
  }
  // A child translation of (1, 0, 0) under a parent x scale of 2 becomes (2, 0, 0) before the
  // parent's rotation and translation are applied.
  const f32 t[3] = {child.m[3][0] * parent.m[0][3], child.m[3][1] * parent.m[1][3], child.m[3][2] * parent.m[2][3]};
  for (int j = 0; j < 3; ++j)
    r.m[3][j] = t[0] * parent.m[0][j] + t[1] * parent.m[1][j] + t[2] * parent.m[2][j] + parent.m[3][j];
  r.m[3][3] = 1;
  *out = r;
}

void Recompose(S_FLOAT_MATRIX44* m) {
  for (int r = 0; r < 3; ++r) {
    const f32 s = m->m[r][3];
    m->m[r][0] *= s;
    m->m[r][1] *= s;
    m->m[r][2] *= s;
    m->m[r][3] = 0;
  }
  m->m[3][3] = 1;
}

// Where a root is placed: a bone of the parent object, or the placement.
const S_FLOAT_MATRIX44& RootPlacement(const S_MODEL_OBJECT& object, const S_MODEL_BONE& root,
                                      const S_FLOAT_MATRIX44& placement) {
  if (!object.parent) return placement;
  const S_MODEL_OBJECT& parent = *object.parent;
  const S_FLOAT_MATRIX44* m;
  // A root's parent of -1 becomes id 0x7FFFFFFF once bit 31 is cleared, which lies beyond the map
  // and so gives the parent's root matrix; 0x80000002 gives bone id 2. A non-negative parent is a
  // local index and skips the map.
  if (object.attachBone >= 0) m = FindBoneMatrix(parent, static_cast<u32>(object.attachBone));
  else if (root.parent < 0) m = FindBoneMatrix(parent, static_cast<u32>(root.parent) & ~kParentBoneBit);
  else m = BoneMatrixAt(parent, static_cast<u32>(root.parent));
  return m ? *m : placement;
}

// Local matrices go in and world matrices come out of the same array, so a second run without
// fresh local matrices would apply the parents twice. boneMatrices[-1] is not written here and
// keeps what the caller put there.
void RunHierarchy(S_MODEL_OBJECT* object, const S_FLOAT_MATRIX44* world, const S_FLOAT_VECTOR4* scales) {
  const S_MODEL_SKELETON* skeleton = GetObjectSkeleton(*object);
  S_FLOAT_MATRIX44* bones = object->boneMatrices;
  if (!skeleton || !bones) return;
  const u32 local = skeleton->localBoneCount;
  const S_MODEL_BONE* records = skeleton->bones;
  const bool separate = object->scaleMode == kScaleModeSeparate;
  const S_FLOAT_MATRIX44& placement = world ? *world : object->worldMatrix ? *object->worldMatrix : kIdentityMatrix;

  if (scales)
    for (u32 b = 0; b < local; ++b)
      if (records[b].parent >= 0) {
        // The parent's scale only stretches the child's offset here, before the chain runs: an
        // offset of 3 under a scale of 2 becomes 6. A bone's own scale goes into its rows after
        // the chain, so its children's rows do not inherit it.
        const S_FLOAT_VECTOR4& s = scales[records[b].parent];
        bones[b].m[3][0] *= s.x;
        bones[b].m[3][1] *= s.y;
        bones[b].m[3][2] *= s.z;
      }

  const S_ROOT_RUNS runs = RootRuns(*skeleton);
  u32 b = 0;
  for (u32 r = 0; r < runs.roots && b < local; ++r) {
    // A run length counts the bones after the root: a run of 3 starting at bone 0 covers bones 0
    // to 3 and ends at 4. The clamp keeps a long run within the local bones.
    const u32 end = std::min<u32>(local, b + 1 + runs.runs[r]);
    S_FLOAT_MATRIX44 base = RootPlacement(*object, records[b], placement);
    if (separate) {
      Decompose(&base);
      Decompose(&bones[b]);
      ComposeDecomposed(&bones[b], bones[b], base);
    } else {
      Mat44Multiply(&bones[b], &bones[b], &base);
    }
    for (++b; b < end; ++b) {
      const i32 p = records[b].parent;  // below b: checked at load
      // A bone with a negative parent inside a run hangs from the run's base. Otherwise the parent
      // is already composed and, in separate mode, still decomposed, as ComposeDecomposed needs.
      const S_FLOAT_MATRIX44& up = p >= 0 ? bones[p] : base;
      if (separate) {
        Decompose(&bones[b]);
        ComposeDecomposed(&bones[b], bones[b], up);
      } else {
        Mat44Multiply(&bones[b], &bones[b], &up);
      }
    }
  }
  // Waits for the last run because children read their parents in decomposed form. Bones the runs
  // did not reach were never decomposed, so the loop stops at b.
  if (separate)
    for (u32 k = 0; k < b; ++k) Recompose(&bones[k]);
  if (scales)
    for (u32 k = 0; k < local; ++k) {
      const f32 s[3] = {scales[k].x, scales[k].y, scales[k].z};
      for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 4; ++c) bones[k].m[row][c] *= s[row];
    }
}

// The inverse-bind matrix of a palette entry: bit 31 the parent's model data;
// identity for an index that names none.
const S_FLOAT_MATRIX44& InverseBind(const S_MODEL_OBJECT& object, u32 index) {
  const CModelData* data = object.modelData;
  if (index & kModelExternalIndex) data = object.parent ? object.parent->modelData : nullptr;
  index &= ~kModelExternalIndex;
  if (!data || index >= data->GetInverseBindMatrices().count) return kIdentityMatrix;
  return data->GetInverseBindMatrices().items[index];
}

// Equal words mean the bone matrix is used alone, without an inverse bind. The bone is
// dereferenced directly, so the object must have bone matrices; the update functions test that
// first.
void EntryMatrix(S_FLOAT_MATRIX44* out, const S_MODEL_OBJECT& object, const S_MODEL_JOINT_ENTRY& entry) {
  const S_FLOAT_MATRIX44* bone = BoneMatrixAt(object, entry.word2);
  if (entry.word1 == entry.word2) *out = *bone;
  else Mat44Multiply(out, &InverseBind(object, entry.matrixIndex), bone);
}

// Columns 0-2 of m as three rows.
void WriteColumns(u8* out, const S_FLOAT_MATRIX44& m) {
  // The translation ends up in the w of the three rows, and an entry takes 3 x 16 = 48 bytes.
  f32 rows[3][4];
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 4; ++r) rows[c][r] = m.m[r][c];
  std::memcpy(out, rows, sizeof rows);
}

// q, (t/2, 0) ⊗ q, then t with its w.
void WriteDualQuaternion(u8* out, const S_FLOAT_MATRIX44& m) {
  S_FLOAT_QUATERNION q[2];
  MatrixToQuaternion(&q[0], &m);
  const S_FLOAT_QUATERNION half = {m.m[3][0] * 0.5f, m.m[3][1] * 0.5f, m.m[3][2] * 0.5f, 0};
  QuatMultiply(&q[1], &half, &q[0]);
  std::memcpy(out, q, sizeof q);
  std::memcpy(out + 32, m.m[3], 16);
}

// Splits the bone into a rigid part and a scale, as a unit dual quaternion cannot hold scale. The
// 96 bytes are two quaternions, the scale as three rows at 32 and the rigid translation at 80.
void WriteScaledEntry(u8* out, const S_MODEL_OBJECT& object, const S_MODEL_JOINT_ENTRY& entry) {
  S_FLOAT_MATRIX44 rigid = *BoneMatrixAt(object, entry.word2);
  Decompose(&rigid);
  S_FLOAT_MATRIX44 scale = kIdentityMatrix;
  for (int r = 0; r < 3; ++r) {
    scale.m[r][r] = rigid.m[r][3];
    rigid.m[r][3] = 0;
  }
  if (entry.word1 != entry.word2) {
    const S_FLOAT_MATRIX44& ib = InverseBind(object, entry.matrixIndex);
    S_FLOAT_MATRIX44 inverse, product;
    // With row vectors, ib x S x inverse(ib) followed by ib x R gives ib x S x R, so the scale
    // still acts between inverse bind and bone though it is stored apart. This relies on an
    // orthonormal inverse bind. The rigid product needs no scale in it, which is why the lengths
    // were moved out above.
    Mat44Multiply(&rigid, &ib, &rigid);
    Mat44InverseOrthonormal(&inverse, &ib);
    Mat44Multiply(&product, &ib, &scale);
    Mat44Multiply(&scale, &product, &inverse);
  }
  S_FLOAT_QUATERNION q[2];
  MatrixToQuaternion(&q[0], &rigid);
  const S_FLOAT_QUATERNION half = {rigid.m[3][0] * 0.5f, rigid.m[3][1] * 0.5f, rigid.m[3][2] * 0.5f, 0};
  QuatMultiply(&q[1], &half, &q[0]);
  std::memcpy(out, q, sizeof q);
  WriteColumns(out + 32, scale);
  std::memcpy(out + 80, rigid.m[3], 16);
}

enum ePaletteForm : u32 { eFORM_MATRIX, eFORM_DUAL, eFORM_DUAL_SCALED };

// Walks the palettes in writing order; `write` (may be null) writes one entry.
template <class Write>
u64 WalkPalettes(const S_MODEL_OBJECT& object, u32 form, u8* out, Write write) {
  const S_MODEL_MESH_GROUP* group = GetObjectGroup(object);
  if (!group) return 0;
  const CModelData& data = *object.modelData;
  const u32 entryBytes = form == eFORM_DUAL_SCALED ? kPaletteEntryBytesScaled : kPaletteEntryBytes;
  // With a gap each palette takes twice its size and only the first half is written: 3 matrix
  // entries take 144 bytes, or 288 with the gap.
  const bool gap = form == eFORM_MATRIX ? object.paletteKind == 2 : object.paletteKind != 0;
  const S_MODEL_JOINT_PALETTE* last = nullptr;
  u64 at = 0;
  for (u32 i = 0; i < group->MeshCount(); ++i) {
    const S_MODEL_MESH& mesh = *group->Meshes()[i];
    // Meshes the default paths do not draw have no palette start (see the note in the README).
    if (mesh.kind == 3) continue;
    for (u32 k = 0; k < mesh.submeshCount; ++k) {
      const S_MODEL_SUBMESH& submesh = *data.GetSubmeshes().items[mesh.Submeshes()[k]];
      if (submesh.jointPalette >= data.GetJointPalettes().count) continue;
      const S_MODEL_JOINT_PALETTE* palette = data.GetJointPalettes().items[submesh.jointPalette];
      // Only neighbours are merged, also across meshes: palettes A, A, B, A give three blocks, A,
      // B and A.
      if (palette == last) continue;
      last = palette;
      if (out)
        for (u32 e = 0; e < palette->count; ++e) write(out + at + u64{e} * entryBytes, palette->Entries()[e]);
      at += u64{palette->count} * entryBytes * (gap ? 2 : 1);
    }
  }
  return at;
}

}  // namespace

// ---- lookups ----------------------------------------------------------------

const S_MODEL_MESH_GROUP* GetObjectGroup(const S_MODEL_OBJECT& object) {
  if (!object.modelData) return nullptr;
  const S_MODEL_MESH_GROUPS* groups = object.modelData->GetMeshGroups();
  if (!groups || !groups->firstKind0 || object.group >= groups->kind0) return nullptr;
  // Kind-0 groups need not be consecutive in the file's order.
  u32 seen = 0;
  // The count moves only on kind-0 groups: with kinds 0, 1, 0 from firstKind0 on, group 1 is the
  // third entry.
  for (S_MODEL_MESH_GROUP* const* g = groups->firstKind0; g < groups->groups + groups->count; ++g)
    if ((*g)->kind == 0 && seen++ == object.group) return *g;
  return nullptr;
}

const S_MODEL_SKELETON* GetObjectSkeleton(const S_MODEL_OBJECT& object) {
  const S_MODEL_MESH_GROUP* group = GetObjectGroup(object);
  return group ? group->skeleton : nullptr;
}

u32 GetLocalBoneCount(const S_MODEL_OBJECT& object) {
  const S_MODEL_SKELETON* skeleton = GetObjectSkeleton(object);
  return skeleton ? skeleton->localBoneCount : 0;
}

// Takes a bone id that goes through the skeleton's map, while BoneMatrixAt indexes the matrices
// directly. Clearing bit 31 before the recursion limits it to one level up.
S_FLOAT_MATRIX44* FindBoneMatrix(const S_MODEL_OBJECT& object, u32 boneId) {
  if (boneId & kParentBoneBit) {
    if (object.parent && object.parent->boneMatrices) return FindBoneMatrix(*object.parent, boneId & ~kParentBoneBit);
    boneId = kParentBoneBit;  // beyond any map: the root
  }
  if (!object.boneMatrices) return nullptr;
  const S_MODEL_SKELETON* skeleton = GetObjectSkeleton(object);
  if (!skeleton || boneId >= skeleton->mapCountA) return object.boneMatrices - 1;
  const u16 entry = skeleton->Map()[boneId];
  if (entry == kUnmappedBone || entry >= skeleton->localBoneCount) return object.boneMatrices - 1;
  return object.boneMatrices + entry;
}

S_FLOAT_MATRIX44* BoneMatrixAt(const S_MODEL_OBJECT& object, u32 index) {
  if ((index & kParentBoneBit) && object.parent && object.parent->boneMatrices)
    return BoneMatrixAt(*object.parent, index & ~kParentBoneBit);
  if (!object.boneMatrices) return nullptr;
  if ((index & kParentBoneBit) || index >= GetLocalBoneCount(object)) return object.boneMatrices - 1;
  return object.boneMatrices + index;
}

void BoneRecordMatrix(S_FLOAT_MATRIX44* out, const S_MODEL_SKELETON& skeleton, const S_MODEL_BONE& bone) {
  S_FLOAT_QUATERNION q;
  std::memcpy(&q, bone.rotation, sizeof q);
  const S_FLOAT_VECTOR4 t = {bone.position[0], bone.position[1], bone.position[2], 1};
  if (skeleton.flags & 1) MatrixFromScaleRotTrans(out, bone.scale, &q, &t);
  else QuaternionTranslationToMatrix(out, &q, &t);
}

// Reads bone records only, so the result does not depend on ApplyPose, worldMatrix or attachBone.
void GetRestPoseMatrix(const S_MODEL_OBJECT& object, u32 boneId, S_FLOAT_MATRIX44* out) {
  *out = kIdentityMatrix;
  if (boneId & kParentBoneBit) {
    if (object.parent) GetRestPoseMatrix(*object.parent, boneId & ~kParentBoneBit, out);
    return;
  }
  const S_MODEL_SKELETON* skeleton = GetObjectSkeleton(object);
  if (!skeleton || boneId >= skeleton->mapCountA) return;
  u32 bone = skeleton->Map()[boneId];
  // Tested against boneCount rather than localBoneCount, as records are read here and not
  // matrices.
  if (bone == kUnmappedBone || bone >= skeleton->boneCount) return;
  BoneRecordMatrix(out, *skeleton, skeleton->bones[bone]);
  // Parents come before their children (checked at load), so the walk ends.
  while (skeleton->bones[bone].parent >= 0) {
    bone = static_cast<u32>(skeleton->bones[bone].parent);
    S_FLOAT_MATRIX44 up;
    BoneRecordMatrix(&up, *skeleton, skeleton->bones[bone]);
    Mat44Multiply(out, out, &up);
  }
  const i32 last = skeleton->bones[bone].parent;
  // An index of -1 ends the chain in this object, while 0x80000002 goes on with bone id 2 of the
  // parent object, whose own chain the recursive call walks.
  if (last != -1 && object.parent) {
    // The index reads as the attached hierarchy reads it: bit 31 and a bone
    // id of the parent's skeleton.
    S_FLOAT_MATRIX44 up;
    GetRestPoseMatrix(*object.parent, static_cast<u32>(last) & ~kParentBoneBit, &up);
    Mat44Multiply(out, out, &up);
  }
}

// ---- hierarchy and palettes ----------------------------------------------------

void ApplyPose(S_MODEL_OBJECT* object, const S_FLOAT_MATRIX44* world) { RunHierarchy(object, world, nullptr); }

void ApplyPoseBlended(S_MODEL_OBJECT* object, const S_FLOAT_MATRIX44* world, const S_FLOAT_VECTOR4* scales) {
  RunHierarchy(object, world, scales);
}

void UpdateBoneMatricesMode0(const S_MODEL_OBJECT& object) {
  if (!object.boneMatrices) return;
  WalkPalettes(object, eFORM_MATRIX, static_cast<u8*>(object.paletteOutput),
               [&](u8* out, const S_MODEL_JOINT_ENTRY& entry) {
                 S_FLOAT_MATRIX44 m;
                 EntryMatrix(&m, object, entry);
                 WriteColumns(out, m);
               });
}

void UpdateBoneMatricesMode1(const S_MODEL_OBJECT& object) {
  if (!object.boneMatrices) return;
  WalkPalettes(object, eFORM_DUAL, static_cast<u8*>(object.paletteOutput),
               [&](u8* out, const S_MODEL_JOINT_ENTRY& entry) {
                 S_FLOAT_MATRIX44 m;
                 EntryMatrix(&m, object, entry);
                 WriteDualQuaternion(out, m);
               });
}

void UpdateBoneMatricesMode1Ex(const S_MODEL_OBJECT& object) {
  if (!object.boneMatrices) return;
  WalkPalettes(object, eFORM_DUAL_SCALED, static_cast<u8*>(object.paletteOutput),
               [&](u8* out, const S_MODEL_JOINT_ENTRY& entry) { WriteScaledEntry(out, object, entry); });
}

// Runs the same walk as the update functions, so the size agrees with the offsets they write. It
// needs neither bone matrices nor an output buffer.
u64 MeasurePalette(const S_MODEL_OBJECT& object, u32 mode) {
  return WalkPalettes(object, mode, nullptr, [](u8*, const S_MODEL_JOINT_ENTRY&) {});
}

// Output i belongs to record i: a record whose bones do not resolve is skipped, and its slot keeps
// its former value.
void ComputeDistanceFactors(const S_MODEL_OBJECT& object) {
  if (!object.distanceOutput || !object.modelData || !object.boneMatrices) return;
  const S_MODEL_EXTRA_TABLE* extra = object.modelData->GetExtra();
  if (!extra || extra->count == 0) return;
  if (extra->flag && !object.parent) return;
  // A bone the record names must lie in the skeleton it names.
  auto names = [&](u32 id) {
    // FindBoneMatrix would answer an unknown id with the root matrix, so ids are tested before
    // place uses it.
    const S_MODEL_OBJECT* owner = &object;
    if (id & kParentBoneBit) {
      owner = object.parent;
      id &= ~kParentBoneBit;
    }
    const S_MODEL_SKELETON* skeleton = owner ? GetObjectSkeleton(*owner) : nullptr;
    return skeleton && owner->boneMatrices && id < skeleton->mapCountA;
  };
  auto place = [&](u32 id, const f32* p, S_FLOAT_VECTOR4* out) {
    const S_FLOAT_VECTOR4 point = {p[0], p[1], p[2], 1};
    Vec4Transform(out, FindBoneMatrix(object, id), &point);
    if (out->w != 0) Vec3Scale(out, out, 1 / out->w);
  };
  for (u32 i = 0; i < extra->count; ++i) {
    f32 record[12];
    // Copying the 48 bytes puts no demand on the alignment of the records. The first two words are
    // bone ids and are copied out again as bits.
    std::memcpy(record, extra->records + 48 * u64{i}, sizeof record);
    u32 a, b;
    std::memcpy(&a, &record[0], 4);
    std::memcpy(&b, &record[1], 4);
    if (!names(a) || !names(b)) continue;
    S_FLOAT_VECTOR4 pa, pb, d;
    place(a, &record[2], &pa);
    place(b, &record[5], &pb);
    Vec4Sub(&d, &pa, &pb);
    const f32 distance = Vec3Length(&d), far = record[8], near = record[9];
    const f32 range = far - near;
    f32 factor;
    // Fades from 1 at near to 0 at far: near 10, far 30 and distance 15 give (20 - 5) / 20 = 0.75.
    if (range > 0) factor = (range - std::clamp(distance - near, 0.0f, range)) / range;
    else factor = distance <= near ? 1.0f : 0.0f;  // no band: a step at the near distance
    object.distanceOutput[i] = {factor, 0, 0, 0};
  }
}

// ---- CModelObject ---------------------------------------------------------------

S_FLOAT_MATRIX44* CModelObject::GetAttachMatrix(u32 index, S_FLOAT_MATRIX44* out) const {
  const S_FLOAT_MATRIX44* m = orgl::FindBoneMatrix(*this, index);
  *out = m ? *m : kIdentityMatrix;
  return out;
}

S_FLOAT_MATRIX44* CModelObject::GetAttachMatrix2(u32 index, S_FLOAT_MATRIX44* out) const {
  S_FLOAT_MATRIX44 m;
  GetAttachMatrix(index, &m);
  // A matrix that cannot be inverted gives the identity.
  if (!InverseAffineMatrix(out, &m)) *out = kIdentityMatrix;
  return out;
}

S_FLOAT_MATRIX44* CModelObject::MultiplyByAttachMatrix(u32 index, S_FLOAT_MATRIX44* out,
                                                       const S_FLOAT_MATRIX44* in) const {
  S_FLOAT_MATRIX44 m;
  GetAttachMatrix(index, &m);
  return Mat44Multiply(out, in, &m);
}

// Composed from the bone records and not from boneMatrices, so the current pose has no effect.
S_FLOAT_MATRIX44* CModelObject::GetBoneWorldMatrix(u32 index, S_FLOAT_MATRIX44* out) const {
  GetRestPoseMatrix(*this, index, out);
  return out;
}

// Points into the live bone matrices, so the content changes with the next pose.
const S_FLOAT_MATRIX44* CModelObject::GetMatrixPointer(u32 index) const { return orgl::FindBoneMatrix(*this, index); }

namespace {
template <class T>
void Drop(T*& held) {
  if (held) ReleaseResourceRef(held);
  held = nullptr;
}
// Overwrites the slot without releasing it, so the slot must be empty; SetModelData calls
// ReleaseModelData first for this reason.
template <class T>
void Take(T*& slot, T* value) {
  if (value) AddResourceRef(value);
  slot = value;
}
}  // namespace

void CModelObject::ReleaseModelData() {
  Drop(modelData);
  Drop(textureContext);
  Drop(auxiliary);
  Drop(instanceStreams);
  if (referenceTable) {
    S_MODEL_REFERENCE_ENTRY* entries = referenceTable->Entries();
    // The objects are dropped while the table still exists, and the table is freed before
    // attachedAllocator is cleared.
    for (u32 i = 0; i < referenceTable->count; ++i) Drop(entries[i].object);
    if (attachedAllocator) attachedAllocator->Free(referenceTable);
    referenceTable = nullptr;
  }
  Drop(attachedResource);
  attachedAllocator = nullptr;
  // Neither pointer is owned, so both are only forgotten. boneMatrices and the output pointers
  // stay set.
  worldMatrix = nullptr;
  parent = nullptr;
}

// Also clears parent, worldMatrix and the attached resource, so those have to be set after this
// call.
void CModelObject::SetModelData(CModelData* data, CResource* context, CResource* aux, CResource* streams) {
  ReleaseModelData();
  Take(modelData, data);
  Take(textureContext, context);
  Take(auxiliary, aux);
  Take(instanceStreams, streams);
}

void CModelObject::SetTextureContext(CResource* context) {
  // Referenced before the old one is dropped, so passing the context already held does not destroy
  // it.
  if (context) AddResourceRef(context);
  Drop(textureContext);
  textureContext = context;
}

// Takes over the caller's reference without adding one. A table needs its allocator because
// ReleaseModelData frees it through that.
void CModelObject::SetAttachedResource(CResource* resource, IMemoryAllocator* allocator,
                                       S_MODEL_REFERENCE_TABLE* table) {
  assert(!table || allocator);
  attachedResource = resource;
  attachedAllocator = allocator;
  referenceTable = table;
}

// ---- instance slots ------------------------------------------------------------------

void InstanceSlotList::Insert(InstanceSlotList* list, const void* key, S_INSTANCE_SLOT* record) {
  // The list links the caller's record and allocates nothing, so the record must stay alive while
  // linked. Keys are not compared: of two records with one key, Find and Remove reach the newer
  // first.
  record->key = key;
  record->owner = list;
  record->counter = &list->counter;
  record->next = list->head;
  list->head = record;
}

bool InstanceSlotList::Remove(InstanceSlotList* list, const void* key) {
  // Walking by the address of the link lets the head be unlinked like any other record.
  for (S_INSTANCE_SLOT** link = &list->head; *link; link = &(*link)->next) {
    S_INSTANCE_SLOT* record = *link;
    if (record->key != key) continue;
    *link = record->next;
    record->next = nullptr;
    record->owner = nullptr;
    record->counter = nullptr;
    return true;
  }
  return false;
}

S_INSTANCE_SLOT* InstanceSlotList::Find(const InstanceSlotList* list, const void* key) {
  for (S_INSTANCE_SLOT* record = list->head; record; record = record->next)
    if (record->key == key) return record;
  return nullptr;
}

// Counter 10 and counts 2, 0, 3 give starts 10, 12, 12 and, with the rest 0, a counter of 15. The
// record must be in a list, as Remove clears its counter pointer.
void InstanceSlotList::AssignStarts(S_INSTANCE_SLOT* record) {
  assert(record->counter);
  u32 running = *record->counter;
  for (u32 k = 0; k < kInstanceSlotCounts; ++k) {
    record->starts[k] = running;
    running += record->counts[k];
  }
  *record->counter = running;
}

}  // namespace orgl

namespace orgl {

void ComputeJointEntryMatrix(S_FLOAT_MATRIX44* out, const S_MODEL_OBJECT& object, const S_MODEL_JOINT_ENTRY& entry) {
  EntryMatrix(out, object, entry);
}

void WriteMatrixColumns(u8* out, const S_FLOAT_MATRIX44& m) { WriteColumns(out, m); }

}  // namespace orgl
