/*
 * Gives a character model private copies of its material parameter lists, sets up its cloth,
 * answers bone matrix lookups and picks the skin palette for a mesh section. Init binds the model
 * data and the body before it creates the cloth set, then clears the matrix pointers and the
 * material table, so both have to be supplied after it. Attachment lookups read the joint matrices
 * stored from outside, and a palette may come from the body's cloth instead of the model's own.
 * ReleaseModelData drains the update system before it frees the table and lets the base release
 * the data.
 */
#include "game/battle/model/chara_model.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/cloth/cloth_object.h"
#include "engine/cloth/ponytail_object.h"
#include "engine/cloth/verlet_cloth_object.h"
#include "engine/core/model_update_system.h"

using orgl::S_FLOAT_MATRIX44;

namespace {

// Shared by all models and read when Init creates a cloth set, so a later change does not reach
// sets that already exist. Init narrows it to 8 bits, where 256 would become 0.
u32 g_clothDoubleBuffered = 1;

// Strips the flag bit, so a joint index with or without it addresses the same matrix.
constexpr u32 JointOf(u32 index) { return index & ~orgl::kParentBoneBit; }

// The private value blocks of one copied list, up to (not including) record `end`.
void FreeColourBlocks(orgl::IMemoryAllocator* allocator, orgl::S_MODEL_PARAMETER_SET* list, u32 end) {
  orgl::S_MODEL_PARAMETER* records = list->Records();
  // Records from `end` on may still point at the source list's data, which this table does not own
  // and must not free.
  for (u32 r = 0; r < end && r < list->count; ++r)
    if (IsPrivateColourRecord(records[r]) && records[r].data) allocator->Free(const_cast<void*>(records[r].data));
}

}  // namespace

// Decides both which records get a block of their own and which blocks are freed, so the type,
// size and name of a copied record must not change while its table lives.
bool IsPrivateColourRecord(const orgl::S_MODEL_PARAMETER& record) {
  // The names compare as 8 bytes with their terminating zero.
  return record.type == SCharaMaterialTable::kColourValueType && record.dataSize > 0 && record.name &&
         (std::strncmp(record.name, "ccrACol", 8) == 0 || std::strncmp(record.name, "ccrMCol", 8) == 0);
}

// Writes through the records' data pointers, so the list should be one copied by
// CreateCharaMaterialTable; on a source list it would recolour the shared model data.
void SetColourControllerRecords(orgl::S_MODEL_PARAMETER_SET* list, const f32 colours[3][4]) {
  if (!list) return;
  orgl::S_MODEL_PARAMETER* records = list->Records();
  for (u32 r = 0; r < list->count; ++r) {
    orgl::S_MODEL_PARAMETER& record = records[r];
    // Three floats are written, so a block under 12 bytes is skipped. In a larger block the bytes
    // after them, such as a fourth component, keep their value.
    if (!IsPrivateColourRecord(record) || !record.data || record.dataSize < 3 * sizeof(f32)) continue;
    const bool accent = std::strncmp(record.name, "ccrACol", 8) == 0;
    std::memcpy(const_cast<void*>(record.data), colours[accent ? 1 : 0], 3 * sizeof(f32));
  }
}

// Copies every list and then gives each colour record its own block, so one model can be
// recoloured alone. It is all or nothing: a null source list or a failed allocation frees what was
// built and returns null.
SCharaMaterialTable* CreateCharaMaterialTable(orgl::IMemoryAllocator* allocator,
                                              const orgl::TModelTable<orgl::S_MODEL_PARAMETER_SET*>& lists) {
  if (!allocator) return nullptr;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  // Room for one list at least: a model without lists still gets a table.
  const u64 slots = std::max<u64>(lists.count, 1);
  // Header and list pointers share one allocation. Three lists take the header plus three
  // pointers, and none still takes the header plus one.
  const u64 bytes = offsetof(SCharaMaterialTable, lists) + slots * sizeof(orgl::S_MODEL_PARAMETER_SET*);
  auto* table =
      static_cast<SCharaMaterialTable*>(allocator->AllocAlignedZeroed(bytes, alignof(SCharaMaterialTable), &info));
  if (!table) return nullptr;
  table->allocator = allocator;
  table->count = 0;
  for (u32 l = 0; l < lists.count; ++l) {
    const orgl::S_MODEL_PARAMETER_SET* source = lists.items ? lists.items[l] : nullptr;
    orgl::S_MODEL_PARAMETER_SET* copy = source ? orgl::MergeParameterSet(source, allocator, 0, nullptr) : nullptr;
    if (!copy) {
      FreeCharaMaterialTable(table);
      return nullptr;
    }
    // The count grows only with a finished copy, so FreeCharaMaterialTable never meets an entry
    // that was not stored.
    table->lists[table->count++] = copy;
    orgl::S_MODEL_PARAMETER* records = copy->Records();
    for (u32 r = 0; r < copy->count; ++r) {
      orgl::S_MODEL_PARAMETER& record = records[r];
      if (!IsPrivateColourRecord(record)) continue;
      void* block = allocator->AllocAlignedZeroed(record.dataSize, 16, &info);
      if (!block) {
        // This list's blocks so far, then every earlier list whole.
        FreeColourBlocks(allocator, copy, r);
        allocator->Free(copy);
        // The list was already counted and has just been freed by hand. Without this step
        // FreeCharaMaterialTable would free it again, along with source data its later records
        // still point to.
        --table->count;
        FreeCharaMaterialTable(table);
        return nullptr;
      }
      // A record without source data keeps the zeroed block, so its colour reads as zero.
      if (record.data) std::memcpy(block, record.data, record.dataSize);
      record.data = block;
    }
  }
  return table;
}

void FreeCharaMaterialTable(SCharaMaterialTable* table) {
  if (!table) return;
  orgl::IMemoryAllocator* allocator = table->allocator;
  for (u32 l = 0; l < table->count; ++l) {
    orgl::S_MODEL_PARAMETER_SET* list = table->lists[l];
    if (!list) continue;
    // The blocks go before the list, because the pointers to them are stored in the list's
    // records.
    FreeColourBlocks(allocator, list, list->count);
    allocator->Free(list);
  }
  allocator->Free(table);
}

void SetClothDoubleBuffered(u32 value) { g_clothDoubleBuffered = value; }
void ResetClothDoubleBuffered() { g_clothDoubleBuffered = 1; }
u32 GetClothDoubleBuffered() { return g_clothDoubleBuffered; }

// Only models whose set has stored its array are asked (see the callers).
S_FLOAT_MATRIX44* CGameCharaModel::GetAttachMatrix(u32 joint, S_FLOAT_MATRIX44* out) const {
  assert(jointMatrices && "the model set stores its joint matrices before attachments read them");
  *out = jointMatrices[JointOf(joint)];
  return out;
}

S_FLOAT_MATRIX44* CGameCharaModel::GetAttachMatrix2(u32 joint, S_FLOAT_MATRIX44* out) const {
  assert(jointMatrices && "the model set stores its joint matrices before attachments read them");
  // The inverse of what GetAttachMatrix returns for the same joint.
  InverseAffineMatrix(out, &jointMatrices[JointOf(joint)]);
  return out;
}

S_FLOAT_MATRIX44* CGameCharaModel::MultiplyByAttachMatrix(u32 joint, S_FLOAT_MATRIX44* out,
                                                          const S_FLOAT_MATRIX44* m) const {
  // Unlike the two lookups above, missing joint matrices are a normal case here: the result is
  // null and `out` is not written.
  if (!jointMatrices) return nullptr;
  return Mat44Multiply(out, m, &jointMatrices[JointOf(joint)]);
}

// Reads the rest pose of the parent model and not this model's joint matrices, so it also works
// before those are stored. Without a parent the result is the identity.
S_FLOAT_MATRIX44* CGameCharaModel::GetBoneWorldMatrix(u32 joint, S_FLOAT_MATRIX44* out) const {
  if (!parent) {
    *out = orgl::kIdentityMatrix;
    return out;
  }
  orgl::GetRestPoseMatrix(*parent, JointOf(joint), out);
  return out;
}

// Points into the stored array itself, so the pointer is good only while that array stays in
// place; null means none has been stored.
const S_FLOAT_MATRIX44* CGameCharaModel::GetMatrixPointer(u32 joint) const {
  return jointMatrices ? &jointMatrices[JointOf(joint)] : nullptr;
}

void CGameCharaModel::ReleaseModelData() {
  // The channel's worker may still step cloth from a block recorded this
  // frame or the last: this model's own, or another's whose colliders read
  // this model's bones.
  if (orgl::g_pModelUpdateSystem) orgl::g_pModelUpdateSystem->Drain();
  if (modelData) {
    // A private copy of shared model data goes with the model: the model's
    // own reference is dropped by the base, the creation reference here.
    if (ownsDataCopy) orgl::ReleaseResourceRef(modelData);
    FreeCharaMaterialTable(materialTable);
    materialTable = nullptr;
  }
  // Cleared so that a second release cannot drop the creation reference twice.
  ownsDataCopy = false;
  orgl::CClothExpressiveModelObject::ReleaseModelData();
}

// Takes ownership of the table and frees the one held before, so the argument must not be the
// table already in place. Null simply drops the current one.
void CGameCharaModel::AdoptMaterialTable(SCharaMaterialTable* table) {
  assert(modelData && "a material table belongs to the model data it was copied from");
  FreeCharaMaterialTable(materialTable);
  materialTable = table;
}

// The section's binding packs a body flag and an index: below kPaletteVerletBase it counts cloth
// objects, from there on verlet objects, so kPaletteVerletBase + 2 means verlet 2. An empty slot
// in either list falls through to the default palette.
void CGameCharaModel::BindSkinPalette(ISkinPaletteBinding* item, const orgl::S_MODEL_MESH& section) const {
  const u16 index = section.binding;
  // The flag counts only when there is a body; otherwise the same index is looked up in this
  // model's own set.
  const CGameCharaModel* owner = (index & kPaletteBodyCloth) && bodyModel ? bodyModel : this;
  const orgl::CClothObjectSet* set = owner->GetClothSet();
  const u32 i = index & ~u32{kPaletteBodyCloth};
  // An index past the set's lists binds as a model without cloth does.
  if (set && i < kPaletteVerletBase && i < set->GetClothCount()) {
    if (const orgl::CClothObject* cloth = set->GetCloth(i)) {
      item->BindClothPalette(cloth->GetOutput(0), cloth->GetPointCount());
      return;
    }
  } else if (set && i >= kPaletteVerletBase && i - kPaletteVerletBase < set->GetVerletCount()) {
    if (const orgl::CVerletClothObject* verlet = set->GetVerlet(i - kPaletteVerletBase)) {
      item->BindClothPalette(verlet->GetOutput(0), verlet->GetPointCount());
      return;
    }
  }
  item->BindDefaultPalette(section);
}

u32 CGameCharaModel::Init(orgl::CModelData* data, orgl::CResource* second, orgl::IMemoryAllocator* clothAllocator,
                          CGameCharaModel* body) {
  SetModelData(data, second, nullptr, nullptr);
  bodyModel = body;
  // Without a body, attachBone and parent are left as they are.
  if (body) {
    attachBone = -1;
    parent = body;
  }
  // The set binds to this model, which already hangs from the body.
  CreateClothSet(clothAllocator, 0, static_cast<u8>(g_clothDoubleBuffered), 1);

  lockFlags = 0;
  // Null until the model set stores its array; until then GetMatrixPointer and
  // MultiplyByAttachMatrix return null.
  jointMatrices = nullptr;
  boneMatrices = nullptr;
  tintScale = 1.0f;
  rmIndex = tintIndex = savedTintIndex = drawOption = 0;
  partFactor = 1.0f;
  colourPair = 0;
  // The pointer is cleared here without a free, so AdoptMaterialTable has to come after Init.
  materialTable = nullptr;

  if (orgl::CClothObjectSet* set = GetClothSet()) {
    // One limit serves the whole set: a single verlet cloth in it selects the verlet limit for the
    // other cloth too.
    const f32 linear = set->GetVerletCount() > 0 ? kClothLinearLimitVerlet : kClothLinearLimit;
    for (u32 i = 0; i < set->GetPonytailCount(); ++i) {
      orgl::CPonytailObject* ponytail = set->GetPonytail(i);
      if (!ponytail) continue;
      // The cloth worker may be stepping a double-buffered ponytail.
      orgl::CClothBaseObject::Guard guard(ponytail);
      ponytail->SetSolverMode(kCharaPonytailMode);
    }
    ApplyCharaClothTiming(set);
    set->SetWarpCheckAll(true);
    set->SetWarpLimitsAll(linear, kClothAngularLimit);
  }
  group = 0;
  return 1;
}

// Replaces the limits Init chose, for all cloth of the set, and turns the warp check on again so
// that they apply.
void CGameCharaModel::SetClothMoveLimits(f32 linear, f32 angular) {
  if (orgl::CClothObjectSet* set = GetClothSet()) {
    set->SetWarpCheckAll(true);
    set->SetWarpLimitsAll(linear, angular);
  }
}

void CGameCharaModel::ResetCloth(f32 settleSeconds) {
  orgl::CClothObjectSet* set = GetClothSet();
  if (!set) return;
  // Any negative time is passed on as exactly -1: -0.25 becomes -1, while 0 stays 0 and counts as
  // a real settle time.
  set->RequestSnapAll(settleSeconds >= 0.0f ? settleSeconds : -1.0f);
  set->RequestResetAll();
}

// The set must not be null here, unlike in the two parameter functions below; Init calls it only
// after finding one.
void ApplyCharaClothTiming(orgl::CClothObjectSet* set) {
  for (u32 i = 0; i < set->GetVerletCount(); ++i) {
    orgl::CVerletClothObject* v = set->GetVerlet(i);
    if (!v) continue;
    v->SetRate(60.0f);
    v->SetSettle(0.5f, 1.0f / 60.0f);
  }
}

void OverrideCharaClothParams(orgl::CClothObjectSet* set, f32 a, f32 b, u32 w) {
  if (!set) return;
  for (u32 i = 0; i < set->GetVerletCount(); ++i) {
    orgl::CVerletClothObject* v = set->GetVerlet(i);
    if (!v) continue;
    // Starts from the current parameters, so everything but the three overridden values is kept.
    // The iteration count is narrowed to 8 bits, so 256 would become 0.
    orgl::VerletClothParams p = v->GetParams();
    p.settleTime = a;
    p.settleStep = b;
    p.iterations = static_cast<u8>(w);
    v->SetParameters(p);
  }
}

// Puts back the whole source parameter set, not just the three values OverrideCharaClothParams
// changes, so calling it without an earlier override is allowed.
void RestoreCharaClothParams(orgl::CClothObjectSet* set) {
  if (!set) return;
  for (u32 i = 0; i < set->GetVerletCount(); ++i)
    if (orgl::CVerletClothObject* v = set->GetVerlet(i)) v->SetParameters(v->GetSourceParams());
}

// A model without cloth passes null, which both helpers accept and ignore.
void CGameCharaModel::OverrideClothParams(f32 a, f32 b, u32 w) { OverrideCharaClothParams(GetClothSet(), a, b, w); }
void CGameCharaModel::RestoreClothParams() { RestoreCharaClothParams(GetClothSet()); }
