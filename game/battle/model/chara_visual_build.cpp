// The visual holder's creation paths and their release: model sets and
// part models from the model pools over the loaded resources, the joint
// map, bounds, rig, springs and figure planes.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/gfx/tex_context.h"
#include "engine/scene/model_object.h"
#include "game/battle/battle_services.h"
#include "game/battle/model/chara_ik_rig.h"
#include "game/battle/model/chara_leg_ik.h"
#include "game/battle/model/chara_model.h"
#include "game/battle/model/chara_visual.h"
#include "game/battle/model/model_pools.h"
#include "game/battle/model/mount_ik.h"
#include "game/data/campaign_services.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/effect/figure_beam.h"
#include "game/rig/rig_frame.h"

namespace {

constexpr u32 kMountModel = 828;
constexpr u32 kModelInfoModel = 829, kModelInfoSecondBody = 830;
// The whole mount number is added, not its distance from 16: mount 16 takes model 1580.
constexpr u32 kMountModelBase = 1564;
constexpr u32 kMount14Model = 839, kMount15Model = 842;
constexpr u32 kModelInfoPartTextureBase = 16;
constexpr u32 kModelInfoPartModelBase = 18;
constexpr u32 kModelInfoAltPartFlag = 0x2000;
// Keeps the low 16 bits, so a named joint of -1 becomes 65535, which is kNoLogicalJoint.
constexpr u16 kNamedJointMask = 0xFFFF;

constexpr u32 kCustomModelBase = 832;
constexpr u32 kAppearancePartModelBase = 431;
constexpr u32 kAppearanceTextureBase = 3062;
// The appearance slots in build order; 1, 3 and 6 carry no model.
constexpr u8 kAppearanceSlotOrder[] = {0, 1, 2, 3, 4, 5, 6, 13, 14, 8, 9, 11, 10, 12, 7, 16};

ICharaModelResources* Resources() { return g_BattleWorldServices.modelResources; }

// Bytes of a parameter entry the appearance build reads by position.
u8 EntryByte(const S_PARAM_ENTRY* entry, u32 offset) {
  // The offsets read here are 12 and 15. They are plain byte positions, so a change to the layout
  // of S_PARAM_ENTRY must keep them or change the callers too.
  assert(offset < sizeof(S_PARAM_ENTRY));
  return reinterpret_cast<const u8*>(entry)[offset];
}

// One word for all visuals: UpdateAlternateMesh tests it, so a single write acts on each of them
// at its next update.
u32 g_alternateMeshFreeze = 0;

IAppearanceCompositor* Compositor() { return g_BattleWorldServices.appearanceCompositor; }

// The texture set of parameter (kind, value) with a variant; null for a
// missing entry or one without a texture.
orgl::CResource* ParameterTexture(ICharaModelResources* res, u32 kind, u32 value, u32 variant) {
  const S_PARAM_ENTRY* entry = g_ParamEntryTable.Find(kind, value);
  if (!res || !entry || entry->partTexture == S_PARAM_ENTRY::kNoResource) return nullptr;
  // A texture word of 40 with variant 2 gives set 3062 + 40 + 2 = 3104.
  return res->GetPartTextures(kAppearanceTextureBase + entry->partTexture + variant);
}

// Appearance slot n's texture set as the record yields its value and variant.
orgl::CResource* SlotTexture(ICharaModelResources* res, const CCharaLookRecord& record, u32 slot) {
  u32 variant = 0;
  const u32 value = GetLookPart(record, slot, &variant, 1);
  return ParameterTexture(res, slot, value, variant);
}

// The composed layer that dresses appearance slots 0, 2, 4 and 5; -1 for
// the others.
constexpr i32 ComposedLayerOfSlot(u32 slot) {
  return slot == 0 ? 0 : slot == 2 ? 1 : slot == 4 ? 2 : slot == 5 ? 3 : -1;
}

}  // namespace

void SetAlternateMeshFreeze(u32 word) { g_alternateMeshFreeze = word; }

// Release comes before the new kind is stored because it reads the old kind to decide whether the
// compositor's entry has to go. On false the callers go through Fail.
bool CCharaVisual::Begin(ESource kind) {
  Release();
  sourceKind = kind;
  if (!g_pModelPoolSet) return false;
  modelSet = g_pModelPoolSet->AcquireModelSet();
  // Marks the set as this visual's own. Release does nothing without this mark, so it has to be
  // set before any later step of the creation can fail.
  ownsModelSet = modelSet != nullptr;
  return modelSet != nullptr;
}

// Until the model adopts them, the copied data and its material table belong to this method, so a
// failure on the way has to free both here.
CGameCharaModel* CCharaVisual::TakePart(orgl::CModelData* data, orgl::CResource* textures, CGameCharaModel* body,
                                        bool perInstanceData) {
  assert(g_pModelPoolSet && data);
  if (!perInstanceData) return g_pModelPoolSet->AcquireModel(data, textures, body);
  // A private copy of the data with its own colour records: the model set's
  // colour pair and tint change them without touching other characters.
  orgl::CModelData* copy = orgl::CModelData::Clone(data);
  if (!copy) return nullptr;
  SCharaMaterialTable* table = CreateCharaMaterialTable(g_pModelPoolSet->GetAllocator(), data->GetParameterSets());
  CGameCharaModel* model = table ? g_pModelPoolSet->AcquireModel(copy, textures, body) : nullptr;
  if (!model) {
    // This path is also taken when the table itself could not be made, so the table may be null
    // here.
    FreeCharaMaterialTable(table);
    orgl::ReleaseResourceRef(copy);
    return nullptr;
  }
  // From here on the copy reads its parameter sets out of the table's lists, so the table has to
  // live as long as the copy. That is why the model adopts both.
  copy->UseParameterSets(table->lists, table->count);
  model->AdoptModelDataCopy();
  model->AdoptMaterialTable(table);
  return model;
}

// Part 0 is the body and comes first, since the others are acquired with it as their body. Part i
// has its second instance at second[i - 1], so part 3 goes with second[2]; Release walks the same
// pairing when firstDrawnPart is 1.
bool CCharaVisual::BuildModelParts(bool perInstanceData) {
  ICharaModelResources* res = Resources();
  SCharaModelEntry entry;
  // The part count is checked against kParts before it is used as a loop limit. All these tests
  // come before a model is taken.
  if (!res || !res->GetModelEntry(static_cast<u16>(modelId), &entry) || entry.partCount < 1 ||
      entry.partCount > kParts || !entry.parts[0])
    return false;
  orgl::CResource* textures = res->GetModelTextures(static_cast<u16>(textureId));
  if (!textures) return false;
  CCharaModelSet& set = *modelSet;
  // The full count is set before the parts exist. Release skips null entries, so a failure partway
  // gives back what was taken and no more.
  set.partCount = entry.partCount;
  set.secondCount = entry.partCount - 1;
  set.pairFlag = 0;
  set.alternateMesh = 0;
  set.parts[0] = TakePart(entry.parts[0], textures, nullptr, perInstanceData);
  if (!set.parts[0]) return false;
  // Finish takes the body's pose buffer: while the pools have none for its
  // skeleton the set fails there, so the other parts (their cloth) are not
  // built only to be given back. Nothing between here and there takes one.
  const u32 joints = orgl::GetLocalBoneCount(*set.parts[0]);
  if (joints == 0 || !g_pModelPoolSet->HasFreePoseBuffer(joints)) return false;
  for (u32 i = 1; i < entry.partCount; ++i) {
    orgl::CModelData* data = entry.parts[i];
    // A missing part leaves its place empty instead of closing the gap, so a part keeps the number
    // it has in the model entry.
    if (!data) continue;
    set.parts[i] = TakePart(data, textures, set.parts[0], perInstanceData);
    if (!set.parts[i]) return false;
    // The second instance is made from the shared data even when the part itself has a private
    // copy.
    set.second[i - 1] = g_pModelPoolSet->AcquireModel(data, textures, set.parts[0]);
    if (!set.second[i - 1]) return false;
  }
  set.UpdateClothFlag();
  return true;
}

// Fills the set for mounts that use the common model: the body from model 828, the rest from the
// mount's row, laid out like BuildModelParts with second[n - 1] beside parts[n].
bool CCharaVisual::BuildMountParts() {
  ICharaModelResources* res = Resources();
  SCharaModelEntry entry;
  if (!res || !res->GetModelEntry(kMountModel, &entry) || entry.partCount < 1 || !entry.parts[0]) return false;
  orgl::CResource* textures = res->GetPartTextures(mountNumber);
  if (!textures) return false;
  u32 ids[kMountPartSlots];
  const u32 extra = GetMountPartIds(mountNumber, ids);
  CCharaModelSet& set = *modelSet;
  set.pairFlag = 0;
  set.alternateMesh = 0;
  set.parts[0] = g_pModelPoolSet->AcquireModel(entry.parts[0], textures, nullptr);
  if (!set.parts[0]) return false;
  set.partCount = 1;  // counted as they come, so a failure below gives back what was taken
  // The second body part of 828, then one part per id of the mount's row.
  orgl::CModelData* data[2 + kMountPartSlots] = {};
  // Place 1 is kept for the second body part even when model 828 has none, so the row's parts
  // start at 2 either way. A row of 3 ids gives 5 parts and 4 second entries.
  data[1] = entry.partCount > 1 ? entry.parts[1] : nullptr;
  for (u32 i = 0; i < extra; ++i) data[2 + i] = res->GetPartModel(ids[i]);
  const u32 count = 2 + extra;
  for (u32 n = 1; n < count; ++n) {
    set.partCount = n + 1;
    // A part without data is passed over but still counted, so the places after it do not move.
    if (!data[n]) continue;
    set.parts[n] = g_pModelPoolSet->AcquireModel(data[n], textures, set.parts[0]);
    if (!set.parts[n]) return false;
    set.second[n - 1] = g_pModelPoolSet->AcquireModel(data[n], textures, set.parts[0]);
    if (!set.second[n - 1]) return false;
  }
  set.partCount = count;
  set.secondCount = count - 1;
  set.UpdateClothFlag();
  return true;
}

// Lays the set out differently from the other builders: drawing starts at part 0 and second[i]
// goes with parts[i]. Empty slots are closed up, so a part's index is its turn in the build, not
// its slot in the entry.
bool CCharaVisual::BuildModelInfoParts() {
  ICharaModelResources* res = Resources();
  const S_MODEL_ENTRY* info = modelInfoIndex >= 0 ? g_ModelInfoTable.GetEntry(static_cast<u32>(modelInfoIndex)) : nullptr;
  if (!res || !info) return false;
  CCharaModelSet& set = *modelSet;
  set.pairFlag = 0;
  set.alternateMesh = 0;
  // Release tells the two layouts apart by this value, so it has to be set before the first model
  // is taken.
  set.firstDrawnPart = 0;
  u32 built = 0;
  // Stays null when the entry's first slot is empty; the later parts are then acquired without a
  // body.
  CGameCharaModel* body = nullptr;
  for (u32 slot = 0; slot < S_MODEL_ENTRY::kPartSlots && built < kParts; ++slot) {
    const u16 id = info->parts[slot];
    if (id == S_MODEL_ENTRY::kNoPart) continue;
    const S_MODEL_PART_RECORD* part = g_ModelInfoTable.GetPartRecord(id);
    if (!part) return false;
    // With a texture base of 40 and colour 3, a part with variants takes set 16 + 40 + 3 = 59; one
    // without variants takes 56 whatever the colour.
    u32 texture = kModelInfoPartTextureBase + part->textureBase;
    if (part->variants != 0) texture += modelInfoColour;
    // Part id 10 gives part model 28, or 27 when the entry has the alternative-part flag.
    const u32 partModel = id + ((info->flags & kModelInfoAltPartFlag) ? kModelInfoPartModelBase - 1
                                                                       : kModelInfoPartModelBase);
    orgl::CModelData* data = res->GetPartModel(partModel);
    orgl::CResource* textures = res->GetPartTextures(texture);
    // Missing textures refuse the whole visual, while missing data only leaves the part out. The
    // texture test comes first, so it holds for a part without data as well.
    if (!textures) return false;
    if (!data) continue;
    CGameCharaModel* model = g_pModelPoolSet->AcquireModel(data, textures, body);
    if (!model) return false;
    set.parts[built] = model;
    set.partCount = built + 1;  // counted at once, so a failure below gives it back
    // The first part's second entry is the part itself; the others have their own.
    set.second[built] = built == 0 ? model : g_pModelPoolSet->AcquireModel(data, textures, body);
    if (!set.second[built]) return false;
    // Only the first of the seven ids carries the body the others hang from.
    if (built == 0 && slot == 0) body = model;
    ++built;
  }
  set.partCount = built;
  set.secondCount = built;
  set.UpdateClothFlag();
  // An entry that yields no part at all counts as a failure, and the caller then gives the model
  // set back.
  return built > 0;
}

void ApplyColourRamps(orgl::CResource* textures, const CCharaLookRecord& record) {
  IColourRampStore* store = g_BattleWorldServices.colourRamps;
  // The cast also gives null for a null set, which BuildAppearanceParts passes when a part names
  // no texture.
  auto* set = dynamic_cast<orgl::CDX11TexContext*>(textures);
  if (!store || !set) return;
  const i32 slots = set->GetCount();
  const bool wide = slots == 9 || slots == 13;
  // The last slot written is the first ramp slot plus 3. That is slot 7 in a narrow set, so 8
  // slots are needed; a wide set reaches slot 8 and has at least 9.
  if (slots < 8) return;
  // The ramp slots: L, L + 1 and L + 3.
  const i32 ramp = wide ? 5 : 4;
  const u8 a = record.bytes[CCharaLookRecord::kRampByteA], b = record.bytes[CCharaLookRecord::kRampByteB];
  const SColourRamp* first = store->FindRamp(a, b, record);
  if (!first) return;
  // Null for an index the ramp does not have, and never more than the first two textures.
  auto texture = [](const SColourRamp& r, u32 i) { return i < r.textureCount && i < 2 ? r.textures[i] : nullptr; };
  (void)set->SetSlot(ramp, texture(*first, 0));
  // Bytes 90 and 1 ask for family 1; 91 and 1, or 90 and 0, ask for family 0. Without a family
  // ramp only the first ramp slot has been changed.
  const SColourRamp* family = store->FindFamilyRamp(a < 91 && b != 0 ? 1 : 0);
  if (!family) return;
  (void)set->SetSlot(ramp + 1, first->textureCount >= 2 ? texture(*first, 1) : texture(*family, 0));
  (void)set->SetSlot(ramp + 3, texture(*family, 1));
}

// Builds the body from the model entry, then walks the slot order and adds a part for each slot
// that passes the tests. Parts are packed without gaps, with second[next - 1] beside parts[next].
bool CCharaVisual::BuildAppearanceParts() {
  ICharaModelResources* res = Resources();
  SCharaModelEntry entry;
  if (!res || !customRecord || !res->GetModelEntry(static_cast<u16>(modelId), &entry) || entry.partCount < 1 ||
      !entry.parts[0])
    return false;
  CCharaModelSet& set = *modelSet;
  set.partCount = 1;
  set.secondCount = 0;
  set.pairFlag = 0;
  set.alternateMesh = 0;
  set.parts[0] = g_pModelPoolSet->AcquireModel(entry.parts[0], nullptr, nullptr);
  if (!set.parts[0]) return false;

  // Parts are chosen from a resolved copy. The compositor and the ramps still get the original
  // record, because ComposeAppearance hands its layers over under that one and the lookup has to
  // match.
  CCharaLookRecord record = *customRecord;
  if (ICustomAppearance* custom = g_BattleWorldServices.customAppearance) custom->ResolveParts(&record);

  // Slot 8's part decides over slots 7, 13 and 14, two of them built before it.
  u32 slot8Variant = 0;
  // May be null. Then slot 7 is not held back, and slots 13 and 14 show any entry whose group is
  // not zero.
  const S_PARAM_ENTRY* slot8 = g_ParamEntryTable.Find(8, GetLookPart(record, 8, &slot8Variant, 1));
  u32 next = 1;
  for (const u8 slot : kAppearanceSlotOrder) {
    if (slot == 1 || slot == 3 || slot == 6 || next >= kParts) continue;
    u32 variant = 0;
    // Slots outside 8 to 12 keep variant 0, so their texture is the plain one of the entry.
    const bool withVariant = slot >= 8 && slot <= 12;
    const u32 value = GetLookPart(record, slot, withVariant ? &variant : nullptr, withVariant ? 1 : 0);
    const S_PARAM_ENTRY* part = g_ParamEntryTable.Find(slot, value);
    if (!part || (slot == 7 && slot8 && slot8->pairing == 2)) continue;
    if (slot == 13 || slot == 14) {
      // The group is a bit number in byte 15 of the slot-8 entry: a byte of 0x06 lets groups 1 and
      // 2 through and holds back 3. That byte has 8 bits, so a group of 8 or more never passes
      // when slot 8 has an entry.
      const u8 group = EntryByte(part, 12);
      // Only a slot-8 part that leaves room for this group shows it.
      if (group == 0 || (slot8 && (group >= 8 || !(EntryByte(slot8, 15) & (1u << group))))) continue;
    }
    if (part->partModel == S_PARAM_ENTRY::kNoResource) continue;
    orgl::CModelData* data = res->GetPartModel(part->partModel + kAppearancePartModelBase);
    if (!data) continue;
    orgl::CResource* textures = part->partTexture == S_PARAM_ENTRY::kNoResource
                                    ? nullptr
                                    : res->GetPartTextures(kAppearanceTextureBase + part->partTexture + variant);
    // The body, face and two part slots wear what the compositor made of them.
    if (IAppearanceCompositor* compositor = Compositor(); compositor && ComposedLayerOfSlot(slot) >= 0) {
      const u32 layer = static_cast<u32>(ComposedLayerOfSlot(slot));
      // The part's own textures stay when the compositor has no set for this layer.
      if (orgl::CResource* composedSet = compositor->GetComposedTexture(*customRecord, layer)) textures = composedSet;
    }
    if (slot == 9 || slot == 13) ApplyColourRamps(textures, *customRecord);
    // Data another character uses too gets a private copy: its colours are this record's.
    const bool shared = orgl::ReadResourceRefCount(data) >= 2;
    // ApplyCustomColours later writes through the part's model data. Without the private copy
    // those colours would also appear on whoever else holds the data.
    CGameCharaModel* model = TakePart(data, textures, set.parts[0], shared);
    if (!model) return false;
    set.parts[next] = model;
    set.partCount = next + 1;  // counted at once, so a failure below gives it back
    set.second[next - 1] = g_pModelPoolSet->AcquireModel(data, textures, set.parts[0]);
    if (!set.second[next - 1]) return false;
    // Moves on only when both instances exist. A slot skipped above uses up no place, so the parts
    // stay packed.
    ++next;
  }
  set.partCount = next;
  set.secondCount = next - 1;
  set.UpdateClothFlag();
  return true;
}

// Chooses the textures of each layer and hands them to the compositor under the original record.
// It has to run before BuildAppearanceParts, which asks for the finished layers.
void CCharaVisual::ComposeAppearance(bool now) {
  IAppearanceCompositor* compositor = Compositor();
  ICharaModelResources* res = Resources();
  if (!compositor || !customRecord) return;
  compositor->Prepare(*customRecord);
  CCharaLookRecord record = *customRecord;
  if (ICustomAppearance* custom = g_BattleWorldServices.customAppearance) custom->ResolveParts(&record);
  const u8* bytes = record.bytes;
  // The two base sets: the skin tones of parameters 13 and 14, when their
  // entries belong to no group.
  orgl::CResource* bases[2] = {};
  // Parameter 13 takes its value from byte 12 of the record and parameter 14 from byte 13.
  for (u32 k = 0; k < 2; ++k) {
    const u32 kind = 13 + k, value = bytes[12 + k];
    const S_PARAM_ENTRY* entry = g_ParamEntryTable.Find(kind, value);
    // The same group byte that BuildAppearanceParts tests for slots 13 and 14. Zero makes the
    // entry a base tone here; any other value makes it a candidate for a part of its own there.
    if (entry && EntryByte(entry, 12) == 0) bases[k] = ParameterTexture(res, kind, value, 0);
  }
  const CCharaLookRecord& r = record;
  // Layer 1: slot 2 under up to four overlays (slot 1, parameter 3 of bytes
  // 5 and 6 in byte 4's variant, slot 15), each present entry in the next place.
  {
    orgl::CResource* places[4] = {};
    u32 filled = 0;
    auto candidate = [&](u32 kind, u32 value, u32 variant) {
      // An entry that exists takes a place even when it has no texture, so that place can be null.
      // There are four candidates at most, which is the size of the array.
      if (g_ParamEntryTable.Find(kind, value)) places[filled++] = ParameterTexture(res, kind, value, variant);
    };
    // Slot 1 goes first and slot 15 last, with the two parameter-3 entries between them, so places
    // are filled in the order slot 1, byte 5, byte 6, slot 15.
    for (const u32 slot : {1u, 15u}) {
      u32 variant = 0;
      const u32 value = GetLookPart(r, slot, &variant, 1);
      if (slot == 15) {
        candidate(3, bytes[5], bytes[4]);
        candidate(3, bytes[6], bytes[4]);
      }
      candidate(slot, value, variant);
    }
    // With all four present the compositor gets byte 5's texture, byte 6's, slot 1's and slot
    // 15's. Places go by presence: without slot 1, byte 5's texture sits in places[0] and is
    // handed over third.
    orgl::CResource* const overlays[4] = {places[1], places[2], places[0], places[3]};
    compositor->Compose(*customRecord, 1, now, SlotTexture(res, r, 2), bases, overlays, 4);
  }
  // Layer 3: parameter 5 under parameter 6, both without variant.
  orgl::CResource* const layer3Overlay[1] = {ParameterTexture(res, 6, GetLookPart(r, 6, nullptr, 0), 0)};
  compositor->Compose(*customRecord, 3, now, ParameterTexture(res, 5, GetLookPart(r, 5, nullptr, 0), 0), bases,
                      layer3Overlay, 1);
  compositor->Compose(*customRecord, 2, now, ParameterTexture(res, 4, bytes[9], 0), bases, nullptr, 0);
  compositor->Compose(*customRecord, 0, now, ParameterTexture(res, 0, bytes[0], 0), bases, nullptr, 0);
}

// Goes from each part's mesh groups to the meshes, their submeshes and the parameter set each
// submesh names, and writes the colours there. The parts have to be built first, with private
// copies where the data is shared.
void CCharaVisual::ApplyCustomColours() {
  ICustomAppearance* custom = g_BattleWorldServices.customAppearance;
  if (!custom || !customRecord || !modelSet) return;
  const CCharaModelSet& set = *modelSet;
  for (u32 i = 1; i < set.partCount && i < kParts; ++i) {
    orgl::CModelData* data = set.parts[i] ? set.parts[i]->modelData : nullptr;
    const orgl::S_MODEL_MESH_GROUPS* groups = data ? data->GetMeshGroups() : nullptr;
    if (!groups || !groups->groups) continue;
    const auto& submeshes = data->GetSubmeshes();
    const auto& lists = data->GetParameterSets();
    for (u32 g = 0; g < groups->count; ++g) {
      const orgl::S_MODEL_MESH_GROUP* group = groups->groups[g];
      for (u32 m = 0; group && m < group->MeshCount(); ++m) {
        const orgl::S_MODEL_MESH* mesh = group->Meshes()[m];
        f32 colours[3][4];
        if (!mesh || !custom->ColourRow(*mesh, *customRecord, colours)) continue;
        for (u32 s = 0; s < mesh->submeshCount; ++s) {
          // The mesh holds indices into the model's submesh array, and the submesh holds one into
          // the parameter sets. Both are checked against their counts, and a bad one skips just
          // that submesh.
          const u32 index = mesh->Submeshes()[s];
          const orgl::S_MODEL_SUBMESH* submesh =
              index < submeshes.count && submeshes.items ? submeshes.items[index] : nullptr;
          if (!submesh || submesh->parameterSet >= lists.count || !lists.items) continue;
          SetColourControllerRecords(lists.items[submesh->parameterSet], colours);
        }
      }
    }
  }
}

void CCharaVisual::ComputeBounds() {
  CCharaModelSet& set = *modelSet;
  // Starts as a point at the origin, so the origin is always inside the box. A part reaching from
  // y = 10 to 180 gives 0 to 180, and -50 to 230 with the margin.
  set.boxMin = {0.0f, 0.0f, 0.0f, 1.0f};
  set.boxMax = {0.0f, 0.0f, 0.0f, 1.0f};
  for (u32 i = set.firstDrawnPart; i < set.partCount && i < kParts; ++i) {
    const CGameCharaModel* m = set.parts[i];
    if (!m || !m->modelData) continue;
    const orgl::S_FLOAT_VECTOR4& lo = m->modelData->GetBoundsMin();
    const orgl::S_FLOAT_VECTOR4& hi = m->modelData->GetBoundsMax();
    set.boxMin = {std::min(set.boxMin.x, lo.x), std::min(set.boxMin.y, lo.y), std::min(set.boxMin.z, lo.z), 1.0f};
    set.boxMax = {std::max(set.boxMax.x, hi.x), std::max(set.boxMax.y, hi.y), std::max(set.boxMax.z, hi.z), 1.0f};
  }
  set.boxMin.x -= kBoundsMargin;
  set.boxMin.y -= kBoundsMargin;
  set.boxMin.z -= kBoundsMargin;
  set.boxMax.x += kBoundsMargin;
  set.boxMax.y += kBoundsMargin;
  set.boxMax.z += kBoundsMargin;
}

void CCharaVisual::ClearJointMapRecords(SPoseBuffer* map) {
  if (!map) return;
  // Covers the buffer's whole capacity, not only the joints in use. The product is formed in 64
  // bits so that a large capacity cannot wrap.
  const u64 bytes = u64{map->capacity} * sizeof(PoseJoint);
  std::memset(static_cast<void*>(map->working), 0, bytes);
  std::memset(static_cast<void*>(map->stored), 0, bytes);
}

// Takes a pose buffer sized for the body's skeleton and fills both poses, the parent table and the
// logical joints. Fails for a body without joints as well as for an empty pool.
bool CCharaVisual::BuildJointMap(const SCharaModelEntry* entry) {
  CCharaModelSet& set = *modelSet;
  const CGameCharaModel* body = set.parts[0];
  const orgl::S_MODEL_SKELETON* skeleton = body ? orgl::GetObjectSkeleton(*body) : nullptr;
  const u32 joints = skeleton ? skeleton->localBoneCount : 0;
  SPoseBuffer* map = joints ? g_pModelPoolSet->AcquirePoseBuffer(joints) : nullptr;
  if (!map) return false;
  // Stored in the set at once, so that Release gives the buffer back if a later step of the
  // creation fails.
  set.poseRecord = map;
  SPooledPoseBuffer* pooled = PooledPoseBufferOf(map);
  pooled->jointsInUse = joints;
  for (u32 j = 0; j < joints; ++j) {
    PoseJoint& record = map->working[j];
    record = skeleton->bones[j];
    // Every root after the first hangs from joint 0 in the pose; the shared
    // skeleton keeps its own parents.
    const i32 parent = skeleton->bones[j].parent;
    // A joint 5 whose parent is -1 gets parent 0, while joint 0 keeps its -1. RestoreJointParents
    // later copies from this table.
    pooled->parentTable[j] = static_cast<i16>(j > 0 && parent < 0 ? 0 : parent);
    record.parent = pooled->parentTable[j];
    map->stored[j] = record;
  }
  // Every slot starts as none, so slots past the entry's named joints, or all of them without an
  // entry, give -1 in GetSkeletonJoint.
  std::fill(std::begin(pooled->logicalJoints), std::end(pooled->logicalJoints), kNoLogicalJoint);
  for (u32 n = 0; entry && n < entry->namedJointCount && n < kLogicalJointSlots; ++n)
    pooled->logicalJoints[n] = static_cast<u16>(entry->namedJoints[n] & kNamedJointMask);
  // Only the working pose has its first joint moved to the origin. The stored pose was copied in
  // the loop above and keeps the skeleton's position for it.
  PoseJoint& first = map->working[0];
  first.position[0] = first.position[1] = first.position[2] = first.w = 0.0f;
  return true;
}

// The result is not checked against the number of joints. CreateLegIk and StepSpringJointsAt make
// that test themselves, and a new caller has to do the same.
i32 CCharaVisual::GetSkeletonJoint(u32 logical) const {
  if (!modelSet || !modelSet->poseRecord || logical >= kLogicalJointSlots) return -1;
  const u16 joint = PooledPoseBufferOf(modelSet->poseRecord)->logicalJoints[logical];
  return joint == kNoLogicalJoint ? -1 : joint;
}

void CCharaVisual::RestoreJointParents() {
  SPoseBuffer* map = modelSet ? modelSet->poseRecord : nullptr;
  if (!map) return;
  const SPooledPoseBuffer* pooled = PooledPoseBufferOf(map);
  // Joints past the skeleton's and the pose view's counts are never written
  // after the pools cleared them (parent 0, as the table holds there).
  const SCharaPoseView& view = modelSet->poseView;
  // Takes the largest of the three counts but stays inside the buffer: with 90 joints in use, view
  // counts of 96 and 90 and a capacity of 128, it restores 96.
  const u32 joints = std::min(map->capacity, std::max({pooled->jointsInUse, view.jointCount, view.bindJointCount}));
  for (u32 j = 0; j < joints; ++j) {
    map->working[j].parent = pooled->parentTable[j];
    map->stored[j].parent = pooled->parentTable[j];
  }
}

void CCharaVisual::FlagSkinnedParts() {
  CCharaModelSet& set = *modelSet;
  // Bit i stands for part i. The mask is built anew each time, and parts before the first drawn
  // one never get a bit.
  set.skinnedMask = 0;
  for (u32 i = set.firstDrawnPart; i < set.partCount && i < kParts; ++i)
    if (set.parts[i] && orgl::GetLocalBoneCount(*set.parts[i]) > 0) set.skinnedMask |= 1u << i;
}

// Keeps a rig the set already has. Every way out without a rig is silent, so the creation goes on
// with the model as it is.
void CCharaVisual::SelectRig() {
  CCharaModelSet& set = *modelSet;
  if (set.rig) return;
  const u32 flags = modelParams ? modelParams->flags : 0;
  const i32 index = ChooseSupportJointRigEntry(static_cast<i16>(modelId), flags, GetGameMode());
  if (index < 0) return;
  EvaluateSupportJointRig* evaluator = GetSupportJointRig(index);
  orgl::CResource* params = Resources() ? Resources()->GetRigSet(static_cast<u32>(index)) : nullptr;
  if (evaluator && params) static_cast<void>(set.SetRig(evaluator, params));
}

// Always false, so that a creation path can end with "return Fail()". It is also right when Begin
// got no set, because Release then returns at once.
bool CCharaVisual::Fail() {
  // What the path took goes back at once: a refused creation keeps nothing.
  Release();
  return false;
}

// The shared end of the creation paths, run once the parts exist. The joint map has to be built
// before the leg IK, which looks up its joints there. Where this returns false it has already
// released everything, so callers just pass the false on.
bool CCharaVisual::Finish(const SCharaModelEntry* entry, bool withRig, u32 instanceWord, bool withLegIk) {
  if (withRig) SelectRig();
  ComputeBounds();
  if (!BuildJointMap(entry)) return Fail();
  FlagSkinnedParts();
  modelSet->BindBodyModel();
  // The second instances draw at the level the first drawn part allows.
  modelSet->ChooseSecondLevel();
  // A new model shows every part in both halves until its owner hides some.
  for (SCharaViewBlock& block : modelSet->blocks) block.partMask = kAllPartsShown;
  if (withLegIk && (!CreateLegIk() || !CreateIkRig())) return Fail();
  tintIntensity = 0.0f;
  // Colours and fades live in this object and outlast a model, so a visual that is built again has
  // to be set back to white here.
  ResetPartColours();
  if (sourceKind == eSOURCE_MODEL_ID) StopPulseAll();
  modelSet->drawTag = instanceWord;
  return true;
}

bool CCharaVisual::CreateFromModelId(u32 id, bool withRig, bool perInstanceData, u32 instanceWord, bool withLegIk) {
  if (!Begin(eSOURCE_MODEL_ID)) return Fail();
  modelId = static_cast<i16>(id);
  textureId = static_cast<i16>(id);
  commonRecord = g_pBattleParamTables ? g_pBattleParamTables->GetCommonRecord() : nullptr;
  modelParams = g_pBattleParamTables ? g_pBattleParamTables->GetModelSetParams(id) : nullptr;
  if (!BuildModelParts(perInstanceData)) return Fail();
  SCharaModelEntry entry;
  // Resources() cannot be null at this point: BuildModelParts has just succeeded, and it fails
  // without them.
  const bool named = Resources()->GetModelEntry(id, &entry);
  springs[0] = springs[1] = nullptr;
  return Finish(named ? &entry : nullptr, withRig, instanceWord, withLegIk);
}

bool CCharaVisual::CreateMount(u32 number, u32 instanceWord) {
  if (!Begin(eSOURCE_MOUNT)) return Fail();
  mountNumber = number;
  // Mount 3 gives model 828, mount 14 gives 839, mount 15 gives 842 and mount 20 gives 1584.
  const u32 model = number >= kFirstNumberedMount ? number + kMountModelBase
                    : number == 14                ? kMount14Model
                    : number == 15                ? kMount15Model
                                                  : kMountModel;
  modelId = static_cast<i16>(model);
  // The common mount model has no texture id here because BuildMountParts takes its textures by
  // mount number. The other mounts use the model's own number.
  textureId = static_cast<i16>(model == kMountModel ? 0 : model);
  commonRecord = g_pBattleParamTables ? g_pBattleParamTables->GetCommonRecord() : nullptr;
  modelParams = g_pBattleParamTables ? g_pBattleParamTables->GetModelSetParams(0) : nullptr;
  if (!(model == kMountModel ? BuildMountParts() : BuildModelParts(false))) return Fail();
  SCharaModelEntry entry;
  const bool named = Resources()->GetModelEntry(model, &entry);
  if (!Finish(named ? &entry : nullptr, false, instanceWord)) return false;
  // Comes after Finish because it works on the finished model set. Mounts 13 to 15, 22 and 23 get
  // none; for the rest a failure here refuses the whole mount.
  if (HasMountIk(number) && !CreateMountIk()) return Fail();
  return true;
}

bool CCharaVisual::CreateFromModelInfo(u8 group, u32 id, u8 colour, u8 index, bool secondBody, u32 instanceWord) {
  if (!Begin(eSOURCE_MODEL_INFO)) return Fail();
  modelInfoGroup = group;
  modelInfoId = id;
  modelInfoColour = colour;
  modelInfoIndexByte = index;
  // This number does not choose the parts; BuildModelInfoParts takes those from the entry found
  // below.
  modelId = static_cast<i16>(secondBody ? kModelInfoSecondBody : kModelInfoModel);
  textureId = 0;
  // The byte is added to the id before the lookup, so id 200 with index 3 looks for 203. A
  // negative result makes BuildModelInfoParts fail.
  modelInfoIndex = g_ModelInfoTable.FindIndex(id + index);
  const S_MODEL_ENTRY* info = modelInfoIndex >= 0 ? g_ModelInfoTable.GetEntry(static_cast<u32>(modelInfoIndex)) : nullptr;
  modelInfoExtra = info ? info->flags : 0;
  commonRecord = g_pBattleParamTables ? g_pBattleParamTables->GetCommonRecord() : nullptr;
  modelParams = g_pBattleParamTables ? g_pBattleParamTables->GetModelSetParams(0) : nullptr;
  if (!BuildModelInfoParts()) return Fail();
  // Without a model entry every logical joint stays at none, so nothing can be looked up by
  // logical slot on such a model.
  return Finish(nullptr, false, instanceWord);
}

bool CCharaVisual::CreateFromCustomRecord(const CCharaLookRecord* record, bool composeNow,
                                          u32 instanceWord) {
  // Begin runs before the record is tested, so a null record still ends whatever was built before,
  // and Fail gives the new set back.
  if (!Begin(eSOURCE_CUSTOM) || !record) return Fail();
  customRecord = record;
  // The pool is optional: without one the character is built with no body shape. A pool that has
  // none to give refuses the creation.
  if (IBodyShapePool* pool = g_BattleWorldServices.bodyShapes) {
    appearance = pool->Take(*record);
    if (!appearance) return Fail();
    modelSet->bodyShape = appearance;
  }
  if (IAppearanceCompositor* compositor = Compositor()) {
    // Has to come before BuildAppearanceParts, which swaps in the composed textures. A record the
    // compositor already holds is not composed again, but counts as composed just the same.
    if (!compositor->Holds(*record)) ComposeAppearance(composeNow);
    composed = 1;
  }
  modelId = static_cast<i16>(kCustomModelBase + record->bytes[0]);
  textureId = 0;
  commonRecord = g_pBattleParamTables ? g_pBattleParamTables->GetCommonRecord() : nullptr;
  modelParams = g_pBattleParamTables ? g_pBattleParamTables->GetModelSetParams(0) : nullptr;
  if (!BuildAppearanceParts()) return Fail();
  SCharaModelEntry entry;
  const bool named = Resources()->GetModelEntry(static_cast<u16>(modelId), &entry);
  if (!Finish(named ? &entry : nullptr, true, instanceWord)) return false;
  // Needs the parts that BuildAppearanceParts made, and their private copies, so it cannot run any
  // earlier.
  ApplyCustomColours();
  // Without springs the character only loses its swinging parts.
  if (record->bytes[CCharaLookRecord::kBodyType] != 1 || !CreateSpringJoints()) springs[0] = springs[1] = nullptr;
  return true;
}

bool CCharaVisual::CreateSpringJoints() {
  orgl::IMemoryAllocator* heap = g_pModelPoolSet ? g_pModelPoolSet->GetAllocator() : nullptr;
  return heap && CreateCharaSwingPoints(heap, springs);
}

void CCharaVisual::ReleaseSpringJoints() {
  for (CSwingPoint*& s : springs)
    if (s) ReleaseSwingPoint(&s);
}

void CCharaVisual::UpdateSpringJoints(u32 logicalA, u32 logicalB, [[maybe_unused]] f32 seconds) {
  // Logical joint 0 means none here, so it is turned into -1 without a lookup.
  StepSpringJointsAt(logicalA > 0 ? GetSkeletonJoint(logicalA) : -1, logicalB > 0 ? GetSkeletonJoint(logicalB) : -1);
}

void CCharaVisual::StepSpringJointsAt(i32 jointA, i32 jointB) {
  // Leaving here keeps springStepCount, so sub-steps asked for meanwhile wait until springs are
  // enabled and there are matrices.
  if (!springEnabled || !modelSet || !modelSet->poseView.jointMatrices) return;
  orgl::S_FLOAT_MATRIX44* joints = modelSet->poseView.jointMatrices;
  const i32 chosen[2] = {jointA, jointB};
  const u32 flag = sourceKind != eSOURCE_CUSTOM ? 1 : 0;
  for (u32 side = 0; side < 2; ++side) {
    const i32 joint = chosen[side];
    // Joint 0 is refused along with negative ones. The sign is tested first, so the cast to
    // unsigned below compares a true index.
    if (joint <= 0 || !springs[side] || static_cast<u32>(joint) >= modelSet->poseView.jointCount) continue;
    // One step, then one more for each sub-step the frame asked for.
    StepSwingPoint(springs[side], &joints[joint], flag, springStepCount);
  }
  // Cleared only after the loop, so that both sides step with the same count and the next frame
  // starts without it.
  if (springStepCount >= 1) {
    springStepSeconds = 0.0f;
    springStepCount = 0;
  }
}

// True does not mean that there is a leg IK: skeletons without the eight joints and legs that
// cannot be configured also end in true with legIk null. Users have to test the pointer, as
// UpdateLegIk does.
bool CCharaVisual::CreateLegIk() {
  ReleaseLegIk();
  orgl::IMemoryAllocator* heap = g_pModelPoolSet ? g_pModelPoolSet->GetAllocator() : nullptr;
  const SPoseBuffer* record = modelSet ? modelSet->poseRecord : nullptr;
  // The smaller of the two counts, so that a joint below it lies inside both the pose view and the
  // pose buffer.
  const u32 joints = record ? std::min(modelSet->poseView.jointCount, record->capacity) : 0;
  static constexpr u32 kLegSlots[2][4] = {{3, 5, 7, 25}, {4, 6, 8, 26}};
  u32 legJoints[2][4];
  for (u32 k = 0; k < 2; ++k) {
    for (u32 j = 0; j < 4; ++j) {
      const i32 joint = GetSkeletonJoint(kLegSlots[k][j]);
      // A skeleton without legs stands as its motion has it.
      if (joint < 0 || static_cast<u32>(joint) >= joints) return true;
      legJoints[k][j] = static_cast<u32>(joint);
    }
  }
  // Tested only after the legs were found, so a skeleton without legs succeeds even when there is
  // no allocator.
  if (!heap) return false;
  legIk = CCharaLegIk::Create(heap, joints);
  if (!legIk) return false;
  if (legIk->Configure(MakeCharaLegIkConfig(legJoints[0], legJoints[1]))) {
    legIk->EnableFootSolver(CommonRecordTurnsFeet());
    return true;
  }
  // Legs the solver cannot bend (joints not in a chain) get no IK.
  ReleaseLegIk();
  return true;
}

bool CCharaVisual::CommonRecordTurnsFeet() const {
  u32 size = 0;
  // Fetches the record again to learn its size. If the tables now give another record than the one
  // kept at creation, the answer is false. With no record both pointers are null and equal, and
  // the size of 0 ends it.
  const u8* record = g_pBattleParamTables && commonRecord ? g_pBattleParamTables->GetCommonRecord(&size) : nullptr;
  if (record != commonRecord || size < sizeof(u32)) return false;
  u32 word;
  // Copied out because the record is a plain byte pointer, with no promise that it is aligned for
  // a u32.
  std::memcpy(&word, record, sizeof word);
  return (word & kCommonFootSolverBit) != 0;
}

// Also called when no leg IK exists, from CreateLegIk and from Release, so Destroy has to accept
// null.
void CCharaVisual::ReleaseLegIk() {
  CCharaLegIk::Destroy(legIk);
  legIk = nullptr;
}

bool CCharaVisual::UpdateLegIk(const orgl::S_FLOAT_MATRIX44& world, u32 mode, const CStage* stage) {
  if (!legIk || !modelSet || !modelSet->poseView.previousJointMatrices || mode == eLEG_IK_NONE) return false;
  SPoseBuffer* record = modelSet->poseRecord;
  if (!record || !record->working || !record->parents) return false;
  const std::span<PoseJoint> pose{record->working, record->capacity};
  // The solver takes the pose first, solves it, and writes it back last. Each step can refuse, and
  // the working pose is then not written back.
  if (!legIk->SetPose(pose, record->parents, world)) return false;
  // The reference point sits on the character's ground, below the root joint.
  const f32 reference = -record->working[0].position[1];
  // A root joint at height 95 gives a reference of -95.
  if (!legIk->Solve(mode, reference, stage)) return false;
  return legIk->WriteBack(pose);
}

bool CCharaVisual::CreateIkRig() {
  ReleaseIkRig();
  orgl::IMemoryAllocator* heap = g_pModelPoolSet ? g_pModelPoolSet->GetAllocator() : nullptr;
  const SPoseBuffer* record = modelSet ? modelSet->poseRecord : nullptr;
  // Counts the bind pose's joints, not the current pose's as CreateLegIk does, because the rig is
  // made from the bind pose. The count must be above the rig's last joint index for that joint to
  // exist.
  const u32 joints = record ? std::min(modelSet->poseView.bindJointCount, record->capacity) : 0;
  // A skeleton too short for the rig's body stands as its motion has it.
  if (!modelSet || !modelSet->poseView.bindPose || joints <= orgl::kIkRigLastJoint) return true;
  // A missing allocator is the one case that answers false. After it the result is true even when
  // ikRig is null, so users have to test the pointer.
  if (!heap) return false;
  ikRig = CCharaIkRig::Create(heap, {modelSet->poseView.bindPose, joints});
  // Null also for limbs that are no chains: such a body gets no rig.
  return true;
}

void CCharaVisual::ReleaseIkRig() {
  CCharaIkRig::Destroy(ikRig);
  ikRig = nullptr;
}

bool CCharaVisual::UpdateIkRig(const orgl::S_FLOAT_MATRIX44& world, const orgl::S_FLOAT_VECTOR4& facing, f32 seconds,
                               const CStage* stage) {
  if (!ikRig || !modelSet || !modelSet->poseView.previousJointMatrices) return false;
  SPoseBuffer* record = modelSet->poseRecord;
  if (!record || !record->working) return false;
  return ikRig->Update({record->working, record->capacity}, world, facing, seconds, stage);
}

bool CCharaVisual::CreateMountIk() {
  ReleaseMountIk();
  orgl::IMemoryAllocator* heap = g_pModelPoolSet ? g_pModelPoolSet->GetAllocator() : nullptr;
  mountIk = heap && modelSet ? CMountIk::Create(heap, *modelSet) : nullptr;
  // Unlike the leg IK and the rig, a null result is a failure here. CreateMount asks only for
  // mounts that HasMountIk accepts.
  return mountIk != nullptr;
}

void CCharaVisual::ReleaseMountIk() {
  CMountIk::Destroy(mountIk);
  mountIk = nullptr;
}

bool CCharaVisual::UpdateMountIk(f32 seconds, u32 mode, const orgl::S_FLOAT_MATRIX44& world,
                                 const orgl::S_FLOAT_VECTOR4 (&ground)[2], f32 weight) {
  if (!mountIk || !modelSet) return false;
  return mountIk->Update(*modelSet, mode, world, seconds, ground, weight);
}

void CCharaVisual::AcquireFigurePlanes() {
  CFigurePool* pool = CFigurePool::Get();
  if (!pool) return;
  for (CFigureBeam*& plane : figurePlanes) {
    // Planes already held are kept, so a second call only fills the gaps. An empty pool leaves the
    // slot null, which HasFigurePlane reports.
    if (plane) continue;
    plane = pool->Take();
    if (plane) plane->m_inUse = 1;
  }
}

// Decides one word for the whole set from one or two views. The first view found beyond its limit
// settles it at 0, even if the view before it asked for 1. When every view checked is faded, the
// word keeps its last value.
void CCharaVisual::UpdateAlternateMesh(f32 cameraDistance, bool twoViews) {
  CCharaModelSet& set = *modelSet;
  const CGameCharaModel* first = set.firstDrawnPart < kParts ? set.parts[set.firstDrawnPart] : nullptr;
  const orgl::S_MODEL_MESH_GROUPS* groups = first && first->modelData ? first->modelData->GetMeshGroups() : nullptr;
  const orgl::S_MODEL_MESH_GROUP* group = groups && groups->firstKind0 ? *groups->firstKind0 : nullptr;
  if (!group || group->MeshCount() < 2) {
    set.alternateMesh = 0;
    return;
  }
  const SCharaViewBlock& back = set.DrawBlock();
  for (u32 view = 0; view < (twoViews ? 2u : 1u); ++view) {
    // Comes before the fade and distance tests, so the freeze holds the word at 1 at any distance.
    // A model with fewer than two meshes has already left with 0.
    if (g_alternateMeshFreeze) {
      set.alternateMesh = 1;
      return;
    }
    if (back.state & ViewFaded(view)) continue;
    // A view with its kViewStateHideSecond bit set skips the distance test and asks for 1.
    // Otherwise, with a limit of 3000, a camera at 3500 gives 0 and one at exactly 3000 still
    // gives 1.
    if (!(back.state & (kViewStateHideSecond << view)) && cameraDistance > back.distanceLimit[view]) {
      set.alternateMesh = 0;
      return;
    }
    set.alternateMesh = 1;
  }
}

// Takes the visual apart while it still holds the model set, which goes back to the pools at the
// end because the steps before it read from it. A second call finds modelSet null and returns.
void CCharaVisual::Release() {
  if (!modelSet || !ownsModelSet) return;
  // The battle's teardown may have destroyed the pool, and its beams with
  // it, before the characters go.
  const CFigurePool* pool = CFigurePool::Get();
  for (CFigureBeam*& plane : figurePlanes) {
    if (plane && pool && pool->Holds(plane)) {
      plane->m_inUse = 0;
      plane->m_visible = 0;
    }
    plane = nullptr;
  }
  ReleaseSpringJoints();
  if (appearance) {
    assert(g_BattleWorldServices.bodyShapes && "a taken appearance record goes back where it came from");
    // The set lets go of the shape before it is returned, so it does not point at one that the
    // pool may hand to another character.
    if (modelSet->bodyShape == appearance) modelSet->bodyShape = nullptr;
    if (g_BattleWorldServices.bodyShapes) g_BattleWorldServices.bodyShapes->Return(appearance);
    appearance = nullptr;
  }
  // Needs both the old kind and the record, so it runs before customRecord is cleared and before
  // Begin stores a new kind.
  if (sourceKind == eSOURCE_CUSTOM && customRecord) {
    if (IAppearanceCompositor* compositor = Compositor()) compositor->Remove(*customRecord);
    composed = 0;
  }
  CCharaModelSet& set = *modelSet;
  set.ReleaseRig();
  ReleaseMountIk();
  ReleaseIkRig();
  ReleaseLegIk();
  assert(g_pModelPoolSet && "the model set goes back to the pools it came from");
  // The two branches follow the two layouts of the builders. Taking the wrong one would pair the
  // second entries with the wrong parts.
  if (set.firstDrawnPart != 1) {
    // Built from model-info parts: second entry 0 is part 0 itself.
    for (u32 i = 0; i < set.partCount && i < kParts; ++i) {
      // Entry 0 is skipped because it is the same model as part 0; releasing both would give one
      // model back twice. The loose pointer is cleared after the loop.
      if (i > 0 && set.second[i]) g_pModelPoolSet->ReleaseModel(&set.second[i]);
      if (set.parts[i]) g_pModelPoolSet->ReleaseModel(&set.parts[i]);
    }
    set.second[0] = nullptr;
  } else {
    if (set.parts[0]) g_pModelPoolSet->ReleaseModel(&set.parts[0]);
    for (u32 i = 1; i < set.partCount && i < kParts; ++i) {
      if (set.parts[i]) g_pModelPoolSet->ReleaseModel(&set.parts[i]);
      if (set.second[i - 1]) g_pModelPoolSet->ReleaseModel(&set.second[i - 1]);
    }
  }
  if (set.poseRecord) g_pModelPoolSet->ReleasePoseBuffer(&set.poseRecord);
  // The overrides point into this object's colour array. They are cleared before the set returns
  // to the pools, or its next user would read colours from this visual.
  for (u32 i = 0; i < kParts; ++i) set.partOverrides[i] = nullptr;
  g_pModelPoolSet->ReleaseModelSet(&modelSet);
  ownsModelSet = false;
  modelId = textureId = -1;
  customRecord = nullptr;
  commonRecord = nullptr;
  modelParams = nullptr;
}
