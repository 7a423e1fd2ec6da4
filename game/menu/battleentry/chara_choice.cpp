/*
 * Works out which charas a war or a goal offers for its two slots, stores the pair picked and
 * requests the voice line that goes with a choice. An offer is built from the subject's chara
 * sets, loses the first chara when it is for the second slot, and is then sorted for display. The
 * voice path goes from the partner to a class, from the class to a partner key of the chara, and
 * from the key to a voice number. No state is kept here: it lives in the global tables and records
 * and in the scene queue, which may be absent.
 */
#include "game/menu/battleentry/chara_choice.h"

#include "game/data/campaign_data.h"
#include "game/data/campaign_services.h"
#include "game/data/chara_rules.h"
#include "game/data/chara_selection.h"
#include "game/data/person_data.h"
#include "game/data/suspend_data.h"
#include "game/data/war_records.h"
#include "game/menu/menu_services.h"

namespace {

constexpr u32 kChoiceWarCount = 62;
constexpr u32 kChoiceGoalCount = 32;
constexpr u32 kChoiceNoClass = 111;  // a partner key or person group of 111 names nobody
constexpr u32 kChoiceClassNotSpecial = 31;

// Guards the indexing of m_wars: wars run 0-61 and goals 0-31, and kChoiceNone matches neither
// branch.
bool ChoiceIsSubject(u32 mode, u32 subject) {
  return (mode == kChoiceWar && subject < kChoiceWarCount) || (mode == kChoiceGoal && subject < kChoiceGoalCount);
}

void ChoiceBuildSet(u32 mode, u32 subject, u32 slot, u32 warMode, S_CHARA_SET& out) {
  if (mode == kChoiceWar) {
    if (slot == 0)
      BuildWarCharaSet(subject, out, warMode);
    else
      BuildWarPartnerSet(subject, out, warMode);
  } else if (slot == 0) {
    BuildRowCharaSet(subject, out);
  } else {
    BuildRowPartnerSet(subject, out, false);
  }
}

// The result is at most 70, so StoreChosenCharas can narrow it to a byte without loss; 200 becomes
// 70, not a wrapped id.
u32 ChoiceClampChara(u32 chara) { return chara < kChoiceNoChara ? chara : kChoiceNoChara; }

}  // namespace

void CollectCharaOffer(u32 mode, u32 subject, u32 slot, u32 offerMode, u32 choosableMode, u32 firstChoice,
                       SCharaOffer& out) {
  // Cleared before the checks, so a refused request leaves an empty offer even when the caller
  // reuses one. Entries past count may be left over from an earlier call.
  out.count = 0;
  if (!ChoiceIsSubject(mode, subject) || slot > 1) return;
  S_CHARA_SET offered;
  ChoiceBuildSet(mode, subject, slot, offerMode, offered);
  S_CHARA_SET allowed;
  // Goal mode leaves this set unfilled; the loop at the end tests the mode first and does not
  // consult it.
  if (mode == kChoiceWar) ChoiceBuildSet(mode, subject, slot, choosableMode, allowed);
  u32 order[kChoiceNoChara];
  u32 n = 0;
  // Each id is visited once, so n cannot pass the 70 places of order. Ids rise, so 69 can only be
  // appended last, which the shortened sort below relies on.
  for (u32 c = 0; c < kChoiceNoChara; ++c) {
    if (!offered.Has(c)) continue;
    // Compares identity, not the id alone: with 3 as the first choice, a chara linked to 3 is left
    // out too.
    if (slot == 1 && IsSameChara(c, firstChoice)) continue;
    order[n++] = c;
  }
  // The sort takes at most 69 ids; the custom chara (69) stays last.
  SortCharasByKey(order, n < kCustomChara ? n : kCustomChara);
  for (u32 i = 0; i < n; ++i) {
    out.charas[i] = order[i];
    out.choosable[i] = mode == kChoiceGoal || allowed.Has(order[i]) ? 1 : 0;
  }
  out.count = n;
}

bool IsChoiceSlotChoosable(u32 mode, u32 subject, u32 slot, u32 warMode) {
  if (!ChoiceIsSubject(mode, subject)) return false;
  if (mode == kChoiceWar) return WarAllowsChoice(subject, slot, warMode);
  return RowNeedsPartnerChoice(subject, slot);
}

u32 CountChoosableSlots(u32 mode, u32 subject, u32 warMode) {
  u32 n = 0;
  for (u32 slot = 0; slot < 2; ++slot) n += IsChoiceSlotChoosable(mode, subject, slot, warMode) ? 1 : 0;
  return n;
}

// The range test comes first, so a subject past the wars does not reach the record.
bool IsChoiceWarCleared(u32 subject) { return subject < kChoiceWarCount && g_WarRecordData.GetWarState(subject) >= eWAR_WON; }

void GetStoredWarPair(u32 war, u32 out[2]) {
  for (u32 k = 0; k < 2; ++k) out[k] = war < kChoiceWarCount ? ChoiceClampChara(g_WarRecordData.m_wars[war].charas[k]) : kChoiceNoChara;
}

void StoreChosenCharas(u32 mode, u32 subject, const u32 charas[2]) {
  if (!ChoiceIsSubject(mode, subject)) return;
  const u32 first = ChoiceClampChara(charas[0]);
  const u32 second = ChoiceClampChara(charas[1]);
  if (mode == kChoiceWar) {
    // Without a queue the pair still goes into the war record.
    if (ISceneRequestQueue* queue = g_CampaignServices.sceneQueue) queue->SetCharaPair(first, second);
    g_WarRecordData.m_wars[subject].charas[0] = static_cast<u8>(first);
    g_WarRecordData.m_wars[subject].charas[1] = static_cast<u8>(second);
  } else {
    g_SelectionState.pair[0] = first;
    g_SelectionState.pair[1] = second;
  }
}

void SetSceneRequestFlag(u64 bits, bool on) {
  if (ISceneRequestQueue* queue = g_CampaignServices.sceneQueue) queue->SetFlags(bits, on);
}

bool IsSceneRequestFlagSet(u64 bits) {
  ISceneRequestQueue* queue = g_CampaignServices.sceneQueue;
  // With several bits asked for, each must be set: flags 5 and bits 3 give 1, which is not 3, so
  // false.
  return queue && (queue->GetFlags() & bits) == bits;
}

u32 GetPartnerClass(u32 partner) {
  if (partner < kCustomChara) {
    // A playable chara's id is its person id.
    const S_PERSON_RECORD* person = g_PersonTable.GetRecord(partner);
    return person ? person->group : kChoiceNoClass;
  }
  if (partner == kCustomChara) {
    const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(kCustomChara);
    // Class 1 becomes 60, the number a partner key has to hold to name the custom chara.
    return record ? record->charaClass + kChoiceCustomClassBase : kChoiceNoClass;
  }
  return 0;
}

u32 GetPairVoice(u32 partner, u32 chara, bool* found) {
  if (found) *found = false;
  if (chara > kChoiceLastVoiced) return kChoiceNoVoice;
  const u32 partnerClass = GetPartnerClass(partner);
  for (u32 k = 0; k < kChoicePartnerKeys; ++k) {
    const u32 key = GetCharaTableByte(chara, k);
    // An unused key must be skipped before the comparison, because a partner without a group also
    // has class 111 and would match it.
    if (key == kChoiceNoClass) continue;
    // Class 31 is shut out of key 200 only; a key of 31 still matches it through the plain
    // comparison.
    const bool anySpecial = key == kChoiceAnySpecialKey && partnerClass != kChoiceClassNotSpecial &&
                            IsSpecialCharaId(partnerClass);
    if (key != partnerClass && !anySpecial) continue;
    // Set before the voice is looked at, so found can be true while the default voice is returned.
    if (found) *found = true;
    const u32 voice = g_CharaParamTable.GetCharaVoice(chara, 1 + k);
    if (voice != kChoiceNoVoice) return voice;
    // The first matching key decides: if its voice is missing, later keys are not tried and the
    // default voice is used.
    break;
  }
  return g_CharaParamTable.GetCharaVoice(chara, 0);
}

bool PlayCharaVoice(u32 kind, u32 a, u32 b) {
  u32 voice = kChoiceNoVoice;
  if (kind == 0)
    voice = a <= kChoiceLastVoiced ? g_CharaParamTable.GetCharaVoice(a, 0) : kChoiceNoVoice;
  else if (kind == 1)
    voice = GetPairVoice(a, b, nullptr);
  if (voice == kChoiceNoVoice) return false;
  // Voice number 100 is requested as 3687. The result is the voice player's own answer.
  return menu::RequestVoice(static_cast<i32>(voice + kChoiceVoiceBase));
}
