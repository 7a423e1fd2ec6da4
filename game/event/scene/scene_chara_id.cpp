/*
 * Turns a 16-bit scene character id into a model id or a visual spec. ResolveEventSceneChara is
 * the scene's entry: it calls ResolveSceneCharaId, which picks a route by id range, and builds a
 * spec only for generic results. Person routes end in GetSceneCharaModelId, which chooses between
 * current and default model. The functions keep no state of their own and read game data through
 * the tables passed in.
 */
#include "game/event/scene/scene_chara_id.h"

#include <algorithm>

#include "game/battle/battle_param_tables.h"

ISceneCharaTables* g_pSceneCharaTables = nullptr;

namespace {

bool IsSpecRange(u32 id) { return (id >= 1000 && id <= 2999) || (id >= 3200 && id <= 3299) || (id >= 5000 && id <= 6999); }

u16 FromRemapped(u32 i, u32 variantFlag, ISceneCharaTables& tables) {
  // 70 means no person, and the index itself is then the model id: id 103 gives index 62, which
  // has no remap, so the result is 62.
  const u32 r = RemapSceneCharaIndex(i);
  return r == 70 ? static_cast<u16>(i) : GetSceneCharaModelId(r, variantFlag, tables);
}

constexpr u32 kNoEquipItem = 363;
constexpr u32 kCharaEquipSlots = 20;
constexpr u32 kPersonGroups = 113;
constexpr u32 kLastEquipGroup = 66;

}  // namespace

u32 RemapSceneCharaIndex(u32 i) {
  // Two blocks of 71 indices fold onto 0-70 before the lookup: 611 becomes 59, which maps to 60.
  if (i >= 552 && i <= 622) i -= 552;
  else if (i >= 628 && i <= 698) i -= 628;
  if (i < 59) return i;
  switch (i) {
    case 59: return 60;
    case 60: return 68;
    case 61: return 59;
    case 64: return 61;
    case 65: return 62;
    case 66: return 63;
    case 67: return 64;
    case 68: return 65;
    case 69: return 66;
    case 70: return 67;
    default: return 70;
  }
}

u16 GetSceneCharaModelId(u32 p, u32 variantFlag, ISceneCharaTables& tables) {
  // The flag gives the two players' persons their current model even while the switch is clear;
  // everyone else follows the switch.
  if (variantFlag && (p == tables.GetPlayerPerson(0) || p == tables.GetPlayerPerson(1))) {
    return tables.GetCurrentModel(p);
  }
  return tables.IsModelSwitchSet() ? tables.GetCurrentModel(p) : tables.GetDefaultModel(p);
}

u32 ResolveGenericOfficerModel(u32 m, u32 variantFlag, ISceneCharaTables& tables) {
  if (m < 388 || m > 827) return m;
  const u16 p = tables.GetOfficerPerson(m);
  // An officer with no person, or with a negative roster variant, keeps the model given.
  if (p == 65535 || tables.GetRosterVariant(p) < 0) return m;
  return GetSceneCharaModelId(p, variantFlag, tables);
}

u32 ResolveEquipModelId(u32 m, u32 variantFlag, ISceneCharaTables& tables) {
  const ModelEntry* entries[ISceneCharaTables::kMaxGroupEntries] = {};
  u32 group = kPersonGroups, slot = 0;
  // The first group with an entry whose first model is m wins. Its entries are copied out because
  // `found` is local to each pass, and setting `group` ends the outer loop.
  for (u32 g = 0; g < kPersonGroups && group == kPersonGroups; ++g) {
    const ModelEntry* found[ISceneCharaTables::kMaxGroupEntries] = {};
    const u32 n = tables.CollectGroupEntries(g, found);
    for (u32 i = 0; i < n && i < ISceneCharaTables::kMaxGroupEntries; ++i) {
      if (found[i] && static_cast<u16>(found[i]->models[0]) == m) {
        group = g, slot = i;
        for (u32 k = 0; k < ISceneCharaTables::kMaxGroupEntries; ++k) entries[k] = found[k];
        break;
      }
    }
  }
  // This also catches a failed search, which leaves `group` at 113.
  if (group > kLastEquipGroup) return m;
  if (variantFlag) {
    bool player = false;
    for (u32 s = 0; s < 2; ++s) {
      const u32 p = tables.GetPlayerPerson(s);
      // Two person values stand for other groups here: 64 also matches group 56, and 65 also
      // matches group 0.
      player |= p == group || (p == 64 && group == 56) || (p == 65 && group == 0);
    }
    if (!player) return m;
  }
  u32 item = kNoEquipItem;
  bool any = false;
  // The search stops at the first real item. If that one has no element, the model is kept,
  // whatever later slots hold.
  for (u32 s = 0; s < kCharaEquipSlots && !any; ++s) {
    any = tables.GetEquipItem(group, s, &item) && item != kNoEquipItem;
  }
  if (!any) return m;
  u32 element = 0;
  if (!tables.GetItemElement(item, &element)) return m;
  const ModelEntry* const* collected = entries;
  const i32 model = GetModelEntryModelId(slot, element, collected);
  return static_cast<u16>(model);
}

void ResolveSceneCharaId(u32* generic, u16* value, u16 id, u32 variantFlag, ISceneCharaTables& tables) {
  *generic = 0;
  *value = kNoSceneChara;
  // The order of the tests matters: IsSpecRange takes 5000-6999 first, so the last branch sees
  // 7000 and up, where 7000 becomes model 73.
  if (id <= 99) {
    i32 k = tables.FindPerson(id);
    if (k < 0) return;
    // List positions from 59 fold back to the start: 70 becomes person 11.
    if (k >= 59) k -= 59;
    *value = GetSceneCharaModelId(static_cast<u32>(k), variantFlag, tables);
  } else if (id <= 199) {
    *value = FromRemapped(id - 41u, variantFlag, tables);
  } else if (id <= 999) {
    *value = FromRemapped(id - 136u, variantFlag, tables);
  } else if (IsSpecRange(id)) {
    const i32 r = tables.FindModelRecord(id);
    *value = r < 0 ? kNoSceneChara : static_cast<u16>(r);
    *generic = 1;
  } else if (id >= 3000 && id <= 3199) {
    const i32 s = tables.FindSpecial(id);
    *value = s < 0 ? kNoSceneChara : static_cast<u16>(s);
    *generic = 1;
  } else if (id >= 3300 && id <= 4999) {
    *value = static_cast<u16>(ResolveGenericOfficerModel(id - 2912u, variantFlag, tables));
  } else {
    *value = static_cast<u16>(ResolveEquipModelId(id - 6927u, variantFlag, tables));
  }
}

void GetSceneCharaVisualSpec(SceneCharaVisualSpec* out, u16 id, u32 recordIndex, i16 variantOverride,
                             ISceneCharaTables& tables) {
  *out = SceneCharaVisualSpec{};
  // -1 means no override and leaves the variant at 0; the scene's 65535 becomes -1 when cast to
  // i16.
  if (variantOverride != -1) out->variant = static_cast<u32>(variantOverride);
  // Special ids (3000-3199) leave here with the empty spec, so their list position is never used
  // as a record index.
  if (!IsSpecRange(id)) return;
  const u32 kind = tables.GetModelRecordKind(recordIndex);
  out->kind = std::min(kind, SceneCharaVisualSpec::kNoKind);
  const i32 v = tables.FindVisual(id);
  out->visual = v < 0 ? SceneCharaVisualSpec::kNoVisual : std::min(static_cast<u32>(v), SceneCharaVisualSpec::kNoVisual);
}

bool HasSceneCharaBoneFollowers(u32 id, ISceneCharaTables& tables) {
  if (id >= 388 && id <= 827) {
    const u16 p = tables.GetOfficerPerson(id);
    if (p == 65535) return false;
    id = p;
  }
  // An officer's person goes through the same ranges as a direct id. Ids 862-1216 map to positions
  // 58-412, so 872 reads position 68.
  if (id <= 58) return tables.GetFollowerKind(id) == 1;
  if (id >= 862 && id <= 1216) return tables.GetFollowerKind(id - 862 + 58) == 1;
  return false;
}

EventResolvedChara ResolveEventSceneChara(u16 id, u16 variant, u32 fromField) {
  EventResolvedChara out;
  if (id == kNoSceneChara) return out;
  if (!g_pSceneCharaTables) {
    out.kind = EventResolvedChara::kModel;
    out.id = id;
    return out;
  }
  u32 generic = 0;
  u16 value = kNoSceneChara;
  ResolveSceneCharaId(&generic, &value, id, fromField, *g_pSceneCharaTables);
  if (value == kNoSceneChara) return out;
  out.id = value;
  if (!generic) {
    out.kind = EventResolvedChara::kModel;
    return out;
  }
  SceneCharaVisualSpec spec;
  GetSceneCharaVisualSpec(&spec, id, value, static_cast<i16>(variant), *g_pSceneCharaTables);
  out.kind = EventResolvedChara::kCharacter;
  out.spec.kind = spec.kind;
  out.spec.model = spec.visual;
  out.spec.variant = spec.variant;
  return out;
}
