#include "game/data/chara_rules.h"

#include <algorithm>

#include "game/data/campaign_services.h"
#include "game/data/game_flags.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"

namespace {

constexpr u32 kCharaLinkedCap = 65;  // the one chara whose rank D goes to 10

}  // namespace

u32 GetCharaGroup(u32 chara) {
  const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
  return record && record->linkedChara < kCharaNone ? record->linkedChara : chara;
}

bool IsSameChara(u32 a, u32 b) {
  if (a > kCustomChara || b > kCustomChara) return false;
  return GetCharaGroup(a) == GetCharaGroup(b);
}

u32 GetCharaOrder(u32 chara) {
  const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
  return record ? record->title : 0;
}

u32 GetCharaFlags(u32 chara) {
  const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
  return record ? record->flags : 0;
}

u32 GetWeaponSlotIndex(u32 owner, u32 slot) { return slot < 2 ? 2 * owner + slot : 3 * owner + 160 + slot; }

u32 GetThreeStepAllowance(u32 level) {
  if (level < g_CharaParamTable.GetThreshold(eTHRESHOLD_THREE_STEP, 0)) return 1;
  if (level < g_CharaParamTable.GetThreshold(eTHRESHOLD_THREE_STEP, 1)) return 2;
  return 3;
}

u32 GetFiveStepAllowance(u32 level) {
  for (u32 k = 5; k > 0; --k) {
    if (level >= g_CharaParamTable.GetThreshold(eTHRESHOLD_FIVE_STEP, k - 1)) return k;
  }
  return 0;
}

u32 GetRankDCap(u32 chara, u32 level) {
  u32 cap = 0;
  for (u32 k = 0; k < 10; ++k) {
    if (g_CharaParamTable.GetThreshold(eTHRESHOLD_RANK_D, k) <= level) cap = k + 1;
  }
  return std::min(cap, chara == kCharaLinkedCap ? 10u : 7u);
}

f32 GetAttributeValue(u32 kind, u32 level) {
  const S_ATTRIBUTE_CURVE* curve = g_CharaParamTable.GetAttributeCurve(kind);
  if (!curve) return 0.0f;
  const u32 top = curve->curveKind == 1 || curve->curveKind == 2 ? 20 : 99;
  if (level == top) return curve->topValue;
  const f32 t = std::min(1.0f, static_cast<f32>(static_cast<i32>(level) - 1) / static_cast<f32>(top - 1));
  return curve->firstValue + (static_cast<f32>(curve->topValue) - curve->firstValue) * t;
}

bool IsCharaSelectable(u32 chara) {
  const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
  if (!record || record->firstChapter == 255) return false;
  if (IsSameChara(chara, GetSceneQueueChara())) return false;
  if (IBattleHost* battle = g_CampaignServices.battle) {
    u32 persons[144];
    const u32 count = std::min<u32>(battle->CollectOfficerPersons(persons, 144), 144);
    for (u32 i = 0; i < count; ++i) {
      if (persons[i] > 99 && persons[i] != kCustomPersonShown) continue;
      const i32 index = g_PersonIndexTable.FindByPerson(persons[i]);
      if (index >= 0 && IsSameChara(chara, g_PersonIndexTable.GetCharaId(static_cast<u32>(index)))) return false;
    }
  }
  const u32 chapter = g_ProgressData.m_chapter;
  const bool postGame = IsGameFlagSet(eFLAG_POST_GAME);
  if (record->lastChapter <= chapter && !postGame) return false;
  // Progress bits that hold charas back.
  if ((chara == 0 || chara == 61 || chara == 65) && g_ProgressData.IsBitSet(100)) return false;
  if ((chara == 57 || chara == 63) && g_ProgressData.IsBitSet(101)) return false;
  if (chara == 58 && g_ProgressData.IsBitSet(102)) return false;
  return record->firstChapter <= chapter || postGame;
}
