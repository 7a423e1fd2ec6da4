/*
 * Keeps a character's continuing effects in step with its state. An update gathers inputs, folds
 * them into condition words and levels held in CCharaEffectState, and re-evaluates the definitions
 * when one of those values changed. Definition k owns handle slot k, so the order of the
 * definition lists ties an effect to its slot between updates. Ending effects usually move to the
 * fading list, which frees the slot for a new effect while the old one runs out. One-shot joint
 * effects take another path: they wait in the character's component until PlayQueuedJointEffects
 * plays them and empties the queue.
 */
#include "game/battle/chara_effect.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "game/battle/state/battle_state.h"
#include "game/battle/action_effects.h"
#include "game/battle/action_tables.h"
#include "game/battle/chara_sound.h"
#include "game/battle/character.h"
#include "game/battle/hit_record_bits.h"
#include "game/data/campaign_services.h"
#include "game/effect/effect_manager.h"

namespace {

constexpr f32 kEffEpsilon = 1.1920929e-5f;
constexpr f32 kEffDegToRad = 0.017453292f;
constexpr f32 kEffHalfPi = 1.5707964f;
constexpr u32 kEffModelDrawn = 0x1;
constexpr u16 kAuraEffect = 128;
constexpr u16 kPartnerIndicatorEffect = 1250;
// Entry i is the bone of aura slot i, so the order matters: a character of type 58 uses just the
// first five entries, joints 3, 4, 5, 6 and 12.
constexpr u32 kAuraJoints[kCharaAuraJointsUsed] = {3, 4, 5, 6, 12, 15, 16, 17, 18, 19, 20};

CEffectManager* EffFx() { return CEffectManager::Get(); }
bool EffAlive(EffectHandle h) { return IsEffectAlive(EffFx(), h) != 0; }
// Takes a bit number, not a mask, unlike the tests that use kEffAuraStatuses.
bool EffStatusBit(const CCharacter& c, u32 bit) { return (c.m_status.flags >> bit) & 1u; }
bool EffIsPlayer(const CCharacter& c) { return (c.m_kindFlags & kCharaKindPlayer) != 0; }
bool EffIsControlled(const CCharacter& c) { return (c.m_kindFlags & kCharaKindControlled) != 0; }
u32 EffCharaType(const CCharacter& c) { return c.m_spawnRecord.type; }

// The definition sequence: list 0, then the character's own list; at most
// one definition per slot.
u32 DefinitionSequence(const CCharacter& c, std::span<const CharaEffectDef> lists[2]) {
  // Cleared before the early return, so a caller gets two empty lists when no definitions are
  // loaded.
  lists[0] = lists[1] = {};
  IBattleWorldTables* tables = g_BattleWorldServices.tables;
  const CCharaEffectDefinitions* defs = tables ? tables->EffectDefinitions() : nullptr;
  if (!defs) return 0;
  lists[0] = defs->GetList(0);
  const i32 own = GetOwnEffectListIndex(EffCharaType(c));
  if (own >= 0) lists[1] = defs->GetList(static_cast<u32>(own));
  // The cap keeps k inside the handle array. With 20 shared and 15 own definitions the sum is 35,
  // so 32 are evaluated and the last three of the character's own list are left out.
  return static_cast<u32>(std::min<size_t>(lists[0].size() + lists[1].size(), kCharaDefinitionSlots));
}

// Treats both lists as one sequence: with 20 shared definitions, k = 23 is entry 3 of the
// character's own list. k must be below the count from DefinitionSequence, as nothing is checked
// here.
const CharaEffectDef& DefinitionAt(std::span<const CharaEffectDef> lists[2], u32 k) {
  return k < lists[0].size() ? lists[0][k] : lists[1][k - lists[0].size()];
}

// One common bit is enough for each mask, and both masks must pass. The values for "any" differ: 0
// for mask A, 65535 for mask B. A mask B of 0 therefore matches nothing.
bool MasksMatch(const CharaEffectDef& d, const CCharaEffectState& s) {
  return (d.maskA == 0 || (s.conditionA & d.maskA) != 0) && (d.maskB == 65535 || (s.actionWord & d.maskB) != 0);
}

bool EffModelShown(const CCharacter& c) {
  const CCharaModelSet* model = c.GetModel();
  return model && (model->flags & kEffModelDrawn) != 0;
}

// Tells whether this character may show the definition at all, whatever its conditions and levels.
// EvaluateDefinition releases a running effect at once when this fails, without an end effect or a
// fade.
bool CheckDefinitionTarget(const CCharacter& c, const CharaEffectDef& d, const CharaEffectInputs& in) {
  if (d.typeFilter >= 0 && static_cast<u32>(d.typeFilter) != EffCharaType(c)) return false;
  if (EffIsPlayer(c)) {
    if (!(d.flags & (EffIsControlled(c) ? kEffectDefPlayerControlled : kEffectDefPlayerUncontrolled))) return false;
  } else if (c.m_stats.rankClass > 2) {
    // In game mode 0 a rank class above 2 is tested like a low one. Rank class 3 needs
    // kEffectDefLowRank in mode 0 and kEffectDefHighRankOtherModes in mode 2.
    if (!(d.flags & (in.gameMode == 0 ? kEffectDefLowRank : kEffectDefHighRankOtherModes))) return false;
  } else if (!(d.flags & kEffectDefLowRank)) {
    return false;
  }
  // The tests from here to the split view read the same facts as condition word B. A new fact
  // tested here needs a bit there too, or its change alone would not trigger an evaluation.
  if ((c.m_stateC & kCharaStateCNoColour) && !(d.flags & kEffectDefAllowedC22)) return false;
  if (!EffModelShown(c)) return false;
  if (in.loadingFlags & kEffLoadingBusy) return false;
  if ((g_BattleGlobals.flags & eBF_SPLIT_VIEW) && EffIsPlayer(c) && in.playerCameraType == 13) return false;
  return true;
}

// Bits 4 to 7 of levelTest allow levels 0 to 3. The range test comes first because level -1 means
// no level and must not reach the shift.
bool LevelAllowed(const CharaEffectDef& d, i32 level) {
  return level >= 0 && level < 4 && (d.levelTest & (0x10u << level)) != 0;
}

// Bits 0 to 2 choose which levels are tested, and all of them share the same four allowed bits. A
// levelTest of 0x61 tests level A alone and accepts levels 1 and 2; with none of the three bits
// set, the definition passes.
bool CheckDefinitionLevels(const CharaEffectDef& d, const CCharaEffectState& s) {
  if ((d.levelTest & 1) && !LevelAllowed(d, s.levelA)) return false;
  if ((d.levelTest & 2) && !LevelAllowed(d, s.levelB)) return false;
  if ((d.levelTest & 4) && !LevelAllowed(d, s.timerLevel)) return false;
  return true;
}

// Plays `effectId` at the definition's joint with its transform; invalid
// when nothing plays.
EffectHandle PlayDefinitionEffect(const CCharacter& c, const CharaEffectDef& d, u32 effectId,
                                  const CharaEffectInputs& in) {
  // Either of the two disabled bits is enough. The id is 32 bits wide here, so an id of 65535 that
  // the alternate step raised to 65536 is still refused instead of wrapping to 0.
  if ((d.flags & kEffectDefDisabled) || !c.m_action.CurrentAction() || d.jointId == 65535 || effectId >= 65535)
    return kInvalidEffectHandle;
  u32 joint = d.jointId;
  // Checked through a copy, because the call takes a pointer; the lookup below keeps using the
  // definition's own id.
  if (!c.GetBoneArray(&joint)) return kInvalidEffectHandle;
  // The clamping lookup: ids past the bone buffer use its last bone.
  const orgl::S_FLOAT_MATRIX44* bone = c.GetBoneMatrix(d.jointId);
  if (!bone) return kInvalidEffectHandle;
  // A size byte of 35 gives scale 1 and 70 gives scale 2. This replaces the character's scale for
  // the effect's size only: the offset is still multiplied by m_scale.
  const f32 scale = (d.flags & kEffectDefModelSize) ? in.modelSizeByte / 35.0f : c.m_scale;
  const f32 lift = (d.flags & kEffectDefLiftByHeight) ? in.bodyHeightWord : 0.0f;
  const orgl::S_FLOAT_MATRIX44 transform = MakeDefinitionMatrix(d, scale, c.m_scale, lift);
  CEffectManager* m = EffFx();
  const EffectHandle h = PlayEffect(m, nullptr, static_cast<i32>(effectId));
  if (!EffAlive(h)) return kInvalidEffectHandle;
  // The bone's matrix is handed over apart from the definition's own, so scale, rotation and
  // offset in the pose do not contain the bone's transform.
  SetEffectMatrixSource(m, h, bone);
  SetEffectPose(m, h, transform);
  return h;
}

// Ends a living effect in one of four ways, chosen by the end effect, the fade flag and the joint
// id. It does not touch the definition slot; the caller must clear it, since the handle may now
// belong to the fading list.
void StopDefinitionEffect(CCharaEffectState* s, const CCharacter& c, const CharaEffectDef& d, EffectHandle h,
                          const CharaEffectInputs& in) {
  CEffectManager* m = EffFx();
  if (d.endEffectId == 65535) {
    if (d.flags & kEffectDefFadeOut) {
      // The file counts the fade in frames at 60 a second: 30 frames become 0.5 seconds.
      SetEffectFloat(m, h, d.fadeFrames / 60.0f);
      AddFadingEffect(s, h);
    } else if (d.jointId < 64) {
      NotifyEffectEmitters(m, h);
      AddFadingEffect(s, h);
    } else {
      // Without an end effect, a fade flag or a joint id below 64, the effect is cut off at once.
      ReleaseEffect(m, h);
    }
    return;
  }
  // The end effect runs out by itself.
  (void)PlayDefinitionEffect(c, d, d.endEffectId, in);
  // The running effect is released even if the end effect could not be played. The end effect's
  // handle is kept nowhere, so a later release of the state does not reach it.
  ReleaseEffect(m, h);
}

// Brings one slot in line with its definition. The tests run from masks to target to levels, and
// the first one that fails decides how a running effect ends: by the definition's own ending, by
// release, or by fading.
void EvaluateDefinition(CCharacter* c, CCharaEffectState* s, const CharaEffectDef& d, EffectHandle* slot,
                        const CharaEffectInputs& in) {
  CEffectManager* m = EffFx();
  const EffectHandle h = *slot;
  if (!MasksMatch(d, *s)) {
    if (!EffAlive(h)) return;
    // On a forced end, definitions with this flag skip both their end effect and their fade.
    if ((c->m_stateB & kCharaStateBForcedEnd) && (d.flags & kEffectDefReleaseOnB24)) {
      ReleaseEffect(m, h);
    } else {
      StopDefinitionEffect(s, *c, d, h, in);
      *slot = kInvalidEffectHandle;
    }
    return;
  }
  u32 effectId = d.effectId;
  // The alternate bit sits in the definition's mask as an opt-in: effect 300 becomes 301 for such
  // a character. Condition word A does not set this bit, so it cannot make a mask match by itself.
  if ((c->m_stats.flags & kCharaStatsAltEffects) && (d.maskA & kEffCondAltEffect)) effectId += 1;
  if (!CheckDefinitionTarget(*c, d, in)) {
    if (EffAlive(h)) ReleaseEffect(m, h);
    return;
  }
  if (CheckDefinitionLevels(d, *s)) {
    // A definition that passes is restarted on each evaluation, even if its effect was already
    // running. That is why evaluation depends on the dirty mark.
    if (EffAlive(h)) ReleaseEffect(m, h);
    *slot = PlayDefinitionEffect(*c, d, effectId, in);
    return;
  }
  // The masks and the target still hold and just the level has left the allowed range, so the
  // effect fades out without its end effect.
  if (EffAlive(h)) {
    NotifyEffectEmitters(m, h);
    AddFadingEffect(s, h);
    // The fading list owns it now; a later stop must not reach it twice.
    *slot = kInvalidEffectHandle;
  }
}

// Repeats the tests of EvaluateDefinition without looking at what was played, so a definition
// whose effect is disabled can still raise the component's flag.
bool CheckDefinitionFlags(const CCharacter& c, const CCharaEffectState& s, const CharaEffectDef& d,
                          const CharaEffectInputs& in) {
  return MasksMatch(d, s) && CheckDefinitionTarget(c, d, in) && CheckDefinitionLevels(d, s) &&
         (d.flags & kEffectDefSetsFlag) != 0;
}

// Stores the value and reports whether it differed, so that the update can collect changes over
// fields of different types.
bool EffSetIfChanged(u32* word, u32 value) {
  if (*word == value) return false;
  *word = value;
  return true;
}
bool EffSetIfChanged(u16* word, u16 value) {
  if (*word == value) return false;
  *word = value;
  return true;
}
bool EffSetIfChanged(i32* word, i32 value) {
  if (*word == value) return false;
  *word = value;
  return true;
}

// Queues two effects behind the character, one to each side. For a facing of (0, 0, 1) they lie
// 150 units back and 50 units to either side in x. They take two of the four queue places, and one
// that finds no room is dropped.
void QueueWeaponTrail(CCharaEffectComponent* comp, const CCharacter& c, u32 effectId) {
  const orgl::S_FLOAT_VECTOR4& p = c.m_groundPosition;
  const orgl::S_FLOAT_VECTOR4& f = c.m_facing;
  for (f32 a : {-kEffHalfPi, kEffHalfPi}) {
    const f32 ca = std::cos(a), sa = std::sin(a);
    CharaJointEffect e;
    e.effectId = static_cast<u16>(effectId);
    e.flags = kJointEffectUsePosition;
    e.position = {p.x - 150.0f * f.x + 50.0f * (f.x * ca + f.z * sa), p.y - 100.0f * f.y,
                  p.z - 150.0f * f.z + 50.0f * (f.z * ca - f.x * sa), p.w - 100.0f * f.w};
    (void)comp->QueueJointEffect(e);
  }
}

void UpdatePartnerIndicator(CCharacter* c, CCharaEffectState* s, const CharaEffectInputs& in) {
  if (!EffIsPlayer(*c)) return;
  CEffectManager* m = EffFx();
  // Offline the sign may appear for any controlled player; online the character's slot must also
  // be the local player's, so it does not appear for the others.
  const bool shows = EffIsControlled(*c) && in.partnerIndicatorOption &&
                     (!(g_BattleGlobals.flags & eBF_ONLINE) || GetPlayerSlot(*c) == in.localPlayerNumber) &&
                     !(g_pBattleWorld && (g_pBattleWorld->m_flags & kWorldFlagEvent)) && !in.playerResourceSetFlagged &&
                     in.hasOtherPlayerPosition;
  if (shows) {
    orgl::S_FLOAT_VECTOR4 diff;
    Vec4Sub(&diff, &in.otherPlayerPosition, &c->m_position);
    // The sign is for partners at least 600 units away. Below that, control falls through to the
    // ending step at the bottom.
    if (Vec3Length(&diff) >= 600.0f) {
      // Started just when no earlier one lives, so later updates move the same effect instead of
      // adding new ones.
      if (!EffAlive(s->partnerIndicator)) s->partnerIndicator = PlayEffect(m, nullptr, kPartnerIndicatorEffect);
      if (EffAlive(s->partnerIndicator)) {
        orgl::S_FLOAT_VECTOR4 at = c->m_position;
        at.y -= 70.0f;
        orgl::S_FLOAT_MATRIX44 look;
        MakeLookRotationMatrix(&look, at, diff);
        SetEffectTransform(m, s->partnerIndicator, look);
      }
      return;
    }
  }
  // The handle is kept while the effect runs out. If the partner moves away again before it has
  // ended, the same effect is used on.
  if (EffAlive(s->partnerIndicator)) NotifyEffectEmitters(m, s->partnerIndicator);
}

// Runs while auraBurstTime is 0 or more. Nothing starts before 0.1 seconds, effects are kept going
// until 0.55, and after that the time returns to -1, which stops further calls.
void UpdateAuraBurst(CCharacter* c, CCharaEffectComponent* comp, CCharaEffectState* s, f32 step) {
  CEffectManager* m = EffFx();
  comp->auraBurstTime += step;
  const u32 joints = EffCharaType(*c) == 58 ? 5 : kCharaAuraJointsUsed;
  // Tested before anything is started, so one long step from 0 to 0.6 ends the burst without
  // playing an effect.
  if (comp->auraBurstTime > 0.55f) {
    comp->auraBurstTime = -1.0f;
    // Goes over all the slots, not just the joints in use, so it needs no knowledge of the
    // character type.
    for (EffectHandle& h : s->aura)
      if (EffAlive(h)) SetEffectFloat(m, h, 0.05f);
    return;
  }
  if (comp->auraBurstTime < 0.1f) return;
  for (u32 i = 0; i < joints; ++i) {
    // A living effect stays as it is; one that ended inside the time window is started again.
    if (EffAlive(s->aura[i])) continue;
    const orgl::S_FLOAT_MATRIX44* bone = c->GetBoneMatrix(kAuraJoints[i]);
    if (!bone) continue;
    s->aura[i] = PlayEffect(m, nullptr, kAuraEffect);
    SetEffectMatrixSource(m, s->aura[i], bone);
  }
}

}  // namespace

CCharaEffectComponent::CCharaEffectComponent() {
  // The presets start at 0, which is not the value for none. Reset and each update write the none
  // values, 32 and 18.
  std::fill(std::begin(partPresetsA), std::end(partPresetsA), u16{0});
  std::fill(std::begin(partPresetsB), std::end(partPresetsB), u16{0});
  bodyPreset = 0;
}

// Emptying the queue needs just the count, as old entries beyond it are not read. Running effects
// are not ended here: their handles are in CCharaEffectState.
void CCharaEffectComponent::Reset() {
  queueCount = 0;
  std::fill(std::begin(partPresetsA), std::end(partPresetsA), kCharaPartPresetNoneA);
  std::fill(std::begin(partPresetsB), std::end(partPresetsB), kCharaPartPresetNoneB);
  bodyPreset = kCharaPartPresetNoneB;
  definitionFlag = 0;
  auraBurstTime = -1.0f;
}

bool CCharaEffectComponent::QueueJointEffect(const CharaJointEffect& entry) {
  if (queueCount >= kCharaJointQueueCapacity) return false;
  queue[queueCount++] = entry;
  return true;
}

// The handle arrays have no initial values of their own, and the first update already asks whether
// their effects are alive.
CCharaEffectState::CCharaEffectState() {
  std::fill(std::begin(definitions), std::end(definitions), kInvalidEffectHandle);
  std::fill(std::begin(fading), std::end(fading), kInvalidEffectHandle);
  std::fill(std::begin(aura), std::end(aura), kInvalidEffectHandle);
}

// The file starts with a list count, followed by one 32-bit offset per list. At each offset stands
// the definition count, and the definitions begin 16 bytes after that offset. One bad list rejects
// the whole file.
std::optional<CCharaEffectDefinitions> CCharaEffectDefinitions::Read(std::span<const u8> file) {
  auto u32At = [&](size_t at, u32* out) {
    // The offset is compared before the subtraction, because an unsigned difference would wrap for
    // an offset past the end.
    if (at > file.size() || file.size() - at < 4) return false;
    std::memcpy(out, file.data() + at, 4);
    return true;
  };
  u32 lists = 0;
  // The first read proves that the file has at least 4 bytes, so the subtraction cannot wrap. A
  // file of 40 bytes can hold at most 9 offsets. This also bounds the reserve below.
  if (!u32At(0, &lists) || lists > (file.size() - 4) / 4) return std::nullopt;
  CCharaEffectDefinitions out;
  out.m_lists.reserve(lists);
  for (u32 n = 0; n < lists; ++n) {
    u32 at = 0, count = 0;
    if (!u32At(4 + size_t{n} * 4, &at) || !u32At(at, &count)) return std::nullopt;
    const size_t first = size_t{at} + 16;
    if (first > file.size() || count > (file.size() - first) / sizeof(CharaEffectDef)) return std::nullopt;
    // Lists sharing their bytes could multiply the copy past the file's size.
    if (out.m_defs.size() + count > file.size() / sizeof(CharaEffectDef)) return std::nullopt;
    // Lists are kept as positions, not pointers, because m_defs may move its storage as it grows.
    out.m_lists.push_back({static_cast<u32>(out.m_defs.size()), count});
    for (u32 k = 0; k < count; ++k) {
      CharaEffectDef d;
      // Copied bytewise, since an offset from the file need not be aligned for the struct.
      std::memcpy(&d, file.data() + first + size_t{k} * sizeof d, sizeof d);
      for (f32& a : d.rotation) a *= kEffDegToRad;
      out.m_defs.push_back(d);
    }
  }
  return out;
}

// An unknown list looks the same as an empty one. The span points into m_defs and is valid as long
// as this object keeps that storage.
std::span<const CharaEffectDef> CCharaEffectDefinitions::GetList(u32 n) const {
  if (n >= m_lists.size()) return {};
  return std::span<const CharaEffectDef>(m_defs).subspan(m_lists[n].first, m_lists[n].count);
}

i32 GetOwnEffectListIndex(u32 characterType) {
  if (characterType <= 66) return static_cast<i32>(characterType) + 1;
  if (characterType == 79) return 72;
  return -1;
}

CCharaEffectState* GetEffectState(const CCharacter& character) {
  return static_cast<CCharaEffectState*>(character.m_effectStateRecord);
}

namespace {

// -1 without charge, 0 while charging, 1 and 2 at the thresholds. A zero
// threshold is one the action does not have: an empty charge reaches none.
i32 EffChargeLevel(f32 amount, f32 level1, f32 level2) {
  // Written as a negation so that an amount that is not a number also counts as no charge.
  if (!(amount > 0.0f)) return -1;
  // The higher threshold is tested first. With thresholds 0.5 and 1.0, an amount of 0.7 gives 1
  // and 1.2 gives 2; with 0 and 1.0, the 0.7 gives 0.
  if (level2 > 0.0f && amount >= level2) return 2;
  if (level1 > 0.0f && amount >= level1) return 1;
  return 0;
}

}  // namespace

u16 ActionEffectClasses(const CCharaActionEffects& effects, u32 actionId, u32 first, u32 count) {
  u16 classes = 0;
  const ActionEffectTable* table = effects.TableOf(actionId);
  // A range past the table's records names no classes.
  for (u32 k = 0; table && k < count && first + k < table->recordCount; ++k) {
    const EffectParamHeader* header = effects.RecordHeader(actionId, first + k);
    // Records with keys 0 and 3 give 0x9, and a repeated key changes nothing. Keys of 16 and more
    // have no bit in the word and are passed over.
    if (header && header->slotKey < 16) classes = static_cast<u16>(classes | (1u << header->slotKey));
  }
  return classes;
}

// Starts from the defaults, fills in what the character and the battle globals know, and lets the
// session write last, so its values win over those set here.
void GatherEffectInputs(const CCharacter& c, CharaEffectInputs* out) {
  *out = {};
  out->gameMode = GetGameMode();

  // The running action: phase, charges, time into it.
  const CCharaAction& a = c.m_action;
  out->actionPhase = c.m_frame.actionPhase;
  out->chargeLevel3 = HasChargeLevel3(a);
  // Each charge amount has its own pair of thresholds: amount 0 uses entries 0 and 1, amount 1
  // uses entries 2 and 3.
  out->chargeLevelA = EffChargeLevel(a.chargeAmount[0], a.chargeLevels[0], a.chargeLevels[1]);
  out->chargeLevelB = EffChargeLevel(a.chargeAmount[1], a.chargeLevels[2], a.chargeLevels[3]);
  out->actionTime = c.m_motionTime;
  // The running action's effect records, as its table was bound.
  if (const SActionRecordInfo* info = FindActionRecordInfo(a.CurrentAction())) {
    out->actionFirstEffectRecord = info->firstEffect;
    out->actionEffectRecordCount = info->effectCount;
    out->actionEffectClasses = ActionEffectClasses(c.m_actionEffects, a.CurrentAction()->id, info->firstEffect,
                                                   info->effectCount);
  }
  // The motion time is in seconds, the timer in frames at 60 a second.
  out->actionFrameTimer = c.m_motionTime * 60.0f;
  const ActionRecord* running = a.CurrentAction();
  out->currentActionFlag10000 = running && (running->flags & kAttackKeepsHold);
  out->status22Level = c.m_status.level22;

  // Weapon and element.
  out->weaponType = c.m_weaponKind >= 0 ? static_cast<u32>(c.m_weaponKind) : 0xFFFFFFFFu;
  // Set to none first, so a lookup that writes nothing leaves the weapon without an effect.
  u16 effect = 65535, sound = 65535;
  GetWeaponSoundAndEffect(0, c.m_weaponKind, &effect, &sound);
  out->weaponEffectId = effect;
  out->weaponElement = c.m_execution.chosenElement;
  out->gaugeValue = c.m_stats.gauge2.value;
  out->bodyHeightWord = c.m_height;

  // The views: the model's fade per view and the player's camera.
  if (const CCharaModelSet* model = c.GetModel()) {
    out->viewFade[0] = model->fadeA[0];
    out->viewFade[1] = model->fadeA[1];
  }
  const u32 slot = GetPlayerSlot(c);
  if (IBattleWorldPlayers* players = g_BattleWorldServices.players; slot < 2 && players) {
    const i32 mode = players->CameraMode(slot);
    // A negative camera mode counts as type 0, since the cast alone would turn it into a huge
    // number.
    out->playerCameraType = mode < 0 ? 0u : static_cast<u32>(mode);
  }

  // The players: local number, the two view entries, the other player.
  out->localPlayerNumber = g_BattleGlobals.localPlayer;
  out->battlePlayerNumbers[0] = g_BattleGlobals.viewPlayers[0];
  out->battlePlayerNumbers[1] = g_BattleGlobals.viewPlayers[1];
  if (slot < 2 && g_pBattleWorld) {
    // The exclusive or swaps slots 0 and 1. It relies on the slot test above, because slot 2
    // stands for no player.
    const CCharacter* other = g_pBattleWorld->m_playerCharacters[slot ^ 1u];
    if (other && other != &c) {
      out->hasOtherPlayerPosition = true;
      out->otherPlayerPosition = other->m_position;
    }
  }

  // The resource manager's flag word as the frame saw it (0x300: loading).
  out->loadingFlags = g_BattleGlobals.displayFlags;

  // What the outside holds (the unit record, the player resources, the options).
  if (IBattleWorldSession* session = g_BattleWorldServices.session) session->FillEffectInputs(c, out);
}

// The two matrices take turns as source and target, so no rotation writes over what it reads;
// after three rotations the result is in b. The translation is written last, which keeps it from
// being rotated or scaled.
orgl::S_FLOAT_MATRIX44 MakeScaleYzxMatrix(const f32 scale[3], const f32 angles[3], const f32 translation[3]) {
  orgl::S_FLOAT_MATRIX44 a = orgl::kIdentityMatrix, b;
  for (u32 i = 0; i < 3; ++i) a.m[i][i] = scale[i];
  Mat44RotateY(&b, &a, angles[1]);
  Mat44RotateZ(&a, &b, angles[2]);
  Mat44RotateX(&b, &a, angles[0]);
  b.m[3][0] = translation[0];
  b.m[3][1] = translation[1];
  b.m[3][2] = translation[2];
  b.m[3][3] = 1.0f;
  return b;
}

// The two scales act on different parts: scale on the size, characterScale on the offset. An
// offset of 10 in y with a lift of 20 and a character scale of 2 ends at 60.
orgl::S_FLOAT_MATRIX44 MakeDefinitionMatrix(const CharaEffectDef& def, f32 scale, f32 characterScale, f32 liftY) {
  const f32 s[3] = {def.scale[0] * scale, def.scale[1] * scale, def.scale[2] * scale};
  const f32 t[3] = {def.offset[0] * characterScale, (def.offset[1] + liftY) * characterScale,
                    def.offset[2] * characterScale};
  return MakeScaleYzxMatrix(s, def.rotation, t);
}

bool IsCharaShown(const CCharacter& character) {
  return (character.m_stateA & kCharaStateAActive) && EffModelShown(character);
}

bool IsSpecialState(const CCharacter& character) {
  if (character.m_stats.flags & kCharaStatsBound) return true;
  // Without an action the id is 0xFFFFFFFF, which lies outside the range, so no separate test is
  // needed.
  const u32 id = GetCurrentActionIdOrNone(character);
  return id >= 1010 && id <= 1012;
}

u32 GetPlayerSlot(const CCharacter& character) {
  return character.m_playerSlot < 0 ? 2u : std::min<u32>(static_cast<u32>(character.m_playerSlot), 2u);
}

// Returns the position in the array, not the number itself: with entries {1, 0}, player 1 is found
// at index 0.
u32 FindLocalPlayerIndex(u32 playerNumber, const u32 battlePlayers[2]) {
  if (playerNumber >= 2) return 2;
  for (u32 i = 0; i < 2; ++i)
    if (battlePlayers[i] == playerNumber) return i;
  return 2;
}

u32 GetCurrentActionIdOrNone(const CCharacter& character) {
  const ActionRecord* record = character.m_action.CurrentAction();
  return record ? record->id : 0xFFFFFFFFu;
}

bool IsCharaVisibleForEffects(const CCharacter& character, bool twoViews, const CharaEffectInputs& inputs) {
  const u64 both = kCharaStateAVisible | kCharaStateAActive;
  if ((character.m_stateA & both) != both) return false;
  if (!character.GetModel()) return false;
  // Culled for both views in the half being written.
  if (character.IsModelDisplayFlagSet(0) && character.IsModelDisplayFlagSet(1)) return false;
  // The second view's fade counts only when there are two views. The comparison is strict, so a
  // fade of exactly 0.1 is not visible.
  return inputs.viewFade[0] > 0.1f || (twoViews && inputs.viewFade[1] > 0.1f);
}

// The link flag in m_stateC lifts the visibility test alone; the model and its previous joint
// matrices are still needed.
bool AreEffectsSuppressed(const CCharacter& character, bool twoViews, const CharaEffectInputs& inputs) {
  if (!IsCharaVisibleForEffects(character, twoViews, inputs) && !(character.m_stateC & kCharaStateCLinkForFigure))
    return true;
  if ((character.m_stateA & kCharaStateAActive) && !EffModelShown(character)) return true;
  const CCharaModelSet* model = character.GetModel();
  return !model || !model->poseView.previousJointMatrices;
}

// Builds the word in an order that matters: some later steps take back bits that earlier ones set.
// Most status and buff bits are for players, so for other characters the word mostly reflects
// gauge, unit record and linked entry.
u32 ComputeConditionWordA(const CCharacter& c, const CharaEffectInputs& in) {
  // For such a character the word holds this single bit or nothing; none of the steps below apply.
  if (c.m_kindFlags & kCharaKindNoGroundStep) return EffModelShown(c) ? kEffCondLinked36 : 0u;
  const u64 stats = c.m_stats.flags;
  const u32 buff = c.m_figureBuff.buffWord;
  const bool hold56 = (stats & kCharaStatsLevelled) != 0;
  const bool fieldSpecial = in.gameMode == 3 && in.fieldSpecialMode;
  u32 w = kEffCondPlain;
  // The test for a maximum above 0 is needed because a character without this gauge has 0 of 0,
  // which would count as full.
  if (c.m_stats.gauge2.value == c.m_stats.gauge2.max && c.m_stats.gauge2.max > 0.0f && !hold56 && in.gameMode != 0 &&
      !fieldSpecial)
    w |= kEffCondGauge2Full;
  if (hold56) w |= kEffCondLevelled;
  if (in.hasUnitRecord) {
    // Stages 0 and 1 set neither stage bit, and the two bits exclude each other.
    if (in.unitStage >= 2 && in.unitStage <= 3) w |= kEffCondUnitStageMid;
    if (in.unitStage >= 4) w |= kEffCondUnitStageHigh;
    if (in.unitTimer > kEffEpsilon) w |= kEffCondUnitTimer;
  }
  if (IsSpecialState(c)) w |= kEffCondSpecialState;
  if (EffIsPlayer(c) && !fieldSpecial) {
    if (c.m_stateA & kCharaStateACharging) w |= kEffCondCharging;
    // A level-3 charge hides phase 3, so definitions for the two do not run together.
    if (in.chargeLevel3) w |= kEffCondChargeLevel3;
    else if (in.actionPhase == 3) w |= kEffCondPhase3;
    if ((c.m_status.flags & kEffAuraStatuses) || (buff & kCharaBuffUnknownBit10)) w |= kEffCondStatusAura;
    // These two steps come after the bit is set, and the last one wins: a companion removes the
    // aura, but type 21 with the attack property gets it back.
    if (EffStatusBit(c, eSTATUS_COMPANION)) w &= ~kEffCondStatusAura;
    if (EffStatusBit(c, eSTATUS_ATTACK_PROPERTY) && EffCharaType(c) == 21) w |= kEffCondStatusAura;
    if (EffStatusBit(c, eSTATUS_TRANSLUCENT)) w |= kEffCondTranslucent;
    if ((buff & (kCharaBuffPowerTenth | kCharaBuffPowerFifth | kCharaBuffKind12)) || EffStatusBit(c, eSTATUS_ATTACK_PROPERTY)) w |= kEffCondPowerBuff;
    if (buff & kCharaBuffKind13) w |= kEffCondKind13Buff;
    if (EffStatusBit(c, eSTATUS_COMPANION)) w |= kEffCondCompanion;
    if (EffStatusBit(c, eSTATUS_GUARD_POINTS)) w |= kEffCondGuardPoints;
  }
  // The no-lock-on state takes away the type 35 bits, unless the running action carries its hold
  // flag.
  const bool type35 = EffCharaType(c) == 35 && !((c.m_stateC & kCharaStateCNoLockOnMark) && !in.currentActionFlag10000);
  if (type35) {
    const u32 id = GetCurrentActionIdOrNone(c);
    if (!(id >= 1072 && id <= 1073) && c.m_actionKind != 24) w |= kEffCondType35;
    // Three bits sit below the linked-entry bits.
    if (EffStatusBit(c, eSTATUS_LEVEL_22))
      for (u32 i = 0; i <= std::min<u32>(in.status22Level, 2); ++i) w |= kEffCondType35Level0 << i;
  }
  if (in.linkedEntryLinksBack) {
    if (in.linkedEntryFlags & kLinkedEntryUnknownBit36) w |= kEffCondLinked36;
    if (in.linkedEntryFlags & kLinkedEntryUnknownBit35) w |= kEffCondLinked35;
    if (in.linkedEntryFlags & kLinkedEntryUnknownBit37) w |= kEffCondLinked37;
  }
  if (c.m_stateA & kCharaStateAGuardRestore) w |= kEffCondGuardRestore;
  if (buff & kCharaBuffNoNearGround) w |= kEffCondNoNearGround;
  if (buff & kCharaBuffUnknownBit0) w |= kEffCondBuffBit0;
  // Done last because it needs the final state of both buff bits: a power look replaces the plain
  // one.
  if (w & (kEffCondPowerBuff | kEffCondKind13Buff)) w &= ~kEffCondPlain;
  return w;
}

// No definition mask tests this word. It is compared with its last value, so that a change in what
// CheckDefinitionTarget reads causes an evaluation.
u32 ComputeConditionWordB(const CCharacter& c, const CharaEffectInputs& in) {
  u32 w = 0;
  if (c.m_stateC & kCharaStateCNoColour) w |= kEffCondBNoColour;
  if (EffModelShown(c)) w |= kEffCondBModelShown;
  if (in.loadingFlags & kEffLoadingBusy) w |= kEffCondBLoading;
  if ((g_BattleGlobals.flags & eBF_SPLIT_VIEW) && EffIsPlayer(c) && in.playerCameraType == 13) w |= kEffCondBSplitCamera;
  return w;
}

// Marks the state dirty only if a word was set. A character whose effects become suppressed is
// thus evaluated once with empty words, and not again while they stay empty. The three levels keep
// their values.
void ClearConditionWords(CCharaEffectState* state) {
  const bool any = state->conditionA || state->spareWord || state->spareHalf || state->actionWord ||
                   state->conditionB || state->groupWord;
  state->conditionA = state->spareWord = state->conditionB = state->groupWord = 0;
  state->spareHalf = state->actionWord = 0;
  if (any) state->dirty = 1;
}

// Effect handles are left as they are; DetachAllStateEffects and ReleaseAllStateEffects deal with
// those.
void ResetEffectState(CCharaEffectState* state) {
  ClearConditionWords(state);
  state->dirty = 1;
}

void AddFadingEffect(CCharaEffectState* state, EffectHandle handle) {
  for (EffectHandle& slot : state->fading) {
    // A slot whose effect has ended counts as free, even before the sweep at the end of the update
    // has cleared it.
    if (EffAlive(slot)) continue;
    slot = handle;
    return;
  }
  DetachEffect(EffFx(), handle);
}

// Lets definition and fading effects run on without an owner, while the partner sign and the aura
// are released. The condition words stay, unlike in ReleaseAllStateEffects.
void DetachAllStateEffects(CCharaEffectComponent* component, CCharaEffectState* state) {
  (void)component;
  CEffectManager* m = EffFx();
  for (EffectHandle& h : state->definitions) {
    if (EffAlive(h)) {
      DetachEffect(m, h);
      NotifyEffectEmitters(m, h);
    }
    // Left to end by itself: a later release of this state must not cut it short.
    h = kInvalidEffectHandle;
  }
  for (EffectHandle& h : state->fading) {
    if (EffAlive(h)) DetachEffect(m, h);
    h = kInvalidEffectHandle;
  }
  if (EffAlive(state->partnerIndicator)) ReleaseEffect(m, state->partnerIndicator);
  state->partnerIndicator = kInvalidEffectHandle;
  for (EffectHandle& h : state->aura) {
    if (EffAlive(h)) ReleaseEffect(m, h);
    h = kInvalidEffectHandle;
  }
}

// Releases what the state still holds and empties each slot, so a second call finds nothing left
// to release.
void ReleaseAllStateEffects(CCharaEffectState* state) {
  CEffectManager* m = EffFx();
  for (EffectHandle& h : state->definitions) {
    if (EffAlive(h)) ReleaseEffect(m, h);
    h = kInvalidEffectHandle;
  }
  for (EffectHandle& h : state->fading) {
    if (EffAlive(h)) {
      DetachEffect(m, h);
      ReleaseEffect(m, h);
    }
    h = kInvalidEffectHandle;
  }
  if (EffAlive(state->partnerIndicator)) ReleaseEffect(m, state->partnerIndicator);
  state->partnerIndicator = kInvalidEffectHandle;
  for (EffectHandle& h : state->aura) {
    if (EffAlive(h)) ReleaseEffect(m, h);
    h = kInvalidEffectHandle;
  }
  ClearConditionWords(state);
}

// Gathers the inputs itself; the other overload takes inputs that the caller has prepared.
void UpdateEffectComponent(CCharacter* character, CCharaEffectState* state, f32 step) {
  CharaEffectInputs inputs;
  GatherEffectInputs(*character, &inputs);
  UpdateEffectComponent(character, state, step, inputs);
}

void UpdateEffectComponent(CCharacter* c, CCharaEffectState* s, f32 step, const CharaEffectInputs& in) {
  assert(c && s);
  CCharaEffectComponent* comp = &c->m_effects;
  const bool suppressed = AreEffectsSuppressed(*c, (g_BattleGlobals.flags & eBF_TWO_PLAYERS) != 0, in);
  // Presets and the definition flag hold for one update, so they return to none before anything
  // can request them again.
  std::fill(std::begin(comp->partPresetsA), std::end(comp->partPresetsA), kCharaPartPresetNoneA);
  std::fill(std::begin(comp->partPresetsB), std::end(comp->partPresetsB), kCharaPartPresetNoneB);
  comp->bodyPreset = kCharaPartPresetNoneB;
  comp->definitionFlag = 0;
  // From here on, dirty describes this update alone.
  s->dirty = 0;

  if (!suppressed) {
    // Changes are collected with |= so that each call runs. A short-circuiting "or" would skip the
    // later ones and leave old values in the state.
    bool changed = EffSetIfChanged(&s->conditionA, ComputeConditionWordA(*c, in));
    changed |= EffSetIfChanged(&s->actionWord, in.actionEffectClasses);
    changed |= EffSetIfChanged(&s->levelA, in.chargeLevelA);
    changed |= EffSetIfChanged(&s->levelB, in.chargeLevelB);
    // The level is the number of whole seconds. The small addition makes up for rounding: 119.999
    // frames already count as 2. From 240 frames on the level is 4, which LevelAllowed refuses.
    changed |= EffSetIfChanged(&s->timerLevel, static_cast<i32>((in.actionFrameTimer + 0.0011920929f) / 60.0f));
    changed |= EffSetIfChanged(&s->groupWord, in.effectGroupWord);
    changed |= EffSetIfChanged(&s->conditionB, ComputeConditionWordB(*c, in));
    // A forced end asks for an evaluation even without a change, since the way effects stop
    // depends on it.
    if (changed || (c->m_stateB & kCharaStateBForcedEnd)) s->dirty = 1;
  } else {
    ClearConditionWords(s);
  }

  u32 evaluated = 0;
  if (s->dirty) {
    std::span<const CharaEffectDef> lists[2];
    const u32 count = DefinitionSequence(*c, lists);
    evaluated = count;
    for (u32 k = 0; k < count; ++k) {
      const CharaEffectDef& d = DefinitionAt(lists, k);
      EvaluateDefinition(c, s, d, &s->definitions[k], in);
      // One passing definition is enough to raise the flag for the whole update.
      if (CheckDefinitionFlags(*c, *s, d, in)) comp->definitionFlag = 1;
    }
  }

  const ActionRecord* action = c->m_action.CurrentAction();
  // Trails are queued on each update in which the action runs, whether or not the definitions were
  // evaluated.
  if (action && (c->m_actionKind == 36 || c->m_actionKind == 37) && action->id != 0 &&
      in.weaponEffectId < 65535)
    QueueWeaponTrail(comp, *c, in.weaponEffectId);

  // Outside the dirty test, because it advances by the time step on each update of a player.
  if (EffIsPlayer(*c)) c->m_actionEffects.Update(c, s, step, in);

  // The definitions' part colour requests go to the character.
  if (s->dirty && evaluated)
    for (u32 i = 0; i < std::size(comp->partPresetsA); ++i)
      c->m_partColourRequested[i] = static_cast<u8>(std::min<u16>(comp->partPresetsA[i], kCharaPartPresetNoneA));

  UpdatePartnerIndicator(c, s, in);
  if (comp->auraBurstTime >= 0.0f && !(c->m_kindFlags & kCharaKindNoGroundStep)) UpdateAuraBurst(c, comp, s, step);
  // Done last, so handles of effects that have ended by now are dropped from the list.
  for (EffectHandle& h : s->fading)
    if (!EffAlive(h)) h = kInvalidEffectHandle;
}

// Builds one matrix per entry in a fixed order: the joint's matrix or identity, then the facing,
// the offset and the absolute position. Each step changes what the earlier ones left.
void PlayQueuedJointEffects(CCharacter* c) {
  CCharaEffectComponent* comp = &c->m_effects;
  CharaEffectInputs in;
  GatherEffectInputs(*c, &in);
  if (comp->queueCount && IsCharaVisibleForEffects(*c, (g_BattleGlobals.flags & eBF_TWO_PLAYERS) != 0, in)) {
    CEffectManager* m = EffFx();
    const u32 count = std::min(comp->queueCount, kCharaJointQueueCapacity);
    for (u32 n = 0; n < count; ++n) {
      const CharaJointEffect& e = comp->queue[n];
      if (e.effectId >= 65535) continue;
      orgl::S_FLOAT_MATRIX44 t = orgl::kIdentityMatrix;
      if (e.jointId < 65535) {
        const orgl::S_FLOAT_MATRIX44* bone = c->GetBoneMatrix(e.jointId);
        // An entry whose joint has no bone is dropped, not played at the origin.
        if (!bone) continue;
        t = *bone;
      }
      if (e.flags & kJointEffectFaceDirection) {
        // Only the position is carried over. The new matrix replaces the joint's rotation and
        // scale, so this must come before the offset is added.
        const orgl::S_FLOAT_VECTOR4 at{t.m[3][0], t.m[3][1], t.m[3][2], 1.0f};
        MakeLookRotationMatrix(&t, at, {e.direction[0], e.direction[1], e.direction[2], 0.0f});
      }
      if (e.flags & kJointEffectAddOffset) {
        // Added to the translation directly, so the offset is not turned by the joint: a joint at
        // (10, 0, 0) with offset (0, 5, 0) gives (10, 5, 0).
        t.m[3][0] += e.offset[0];
        t.m[3][1] += e.offset[1];
        t.m[3][2] += e.offset[2];
      }
      if (e.flags & kJointEffectUsePosition) {
        // Replaces joint position and offset but keeps the rotation. Weapon trails use this
        // without a joint, so their rotation is identity.
        t.m[3][0] = e.position.x;
        t.m[3][1] = e.position.y;
        t.m[3][2] = e.position.z;
        t.m[3][3] = e.position.w;
      }
      EffectHandle h = kInvalidEffectHandle;
      PlayEffectLimited(m, &h, e.effectId, e.effectId >= 500 ? 1u : 0u, t);
      if (!EffAlive(h)) continue;
      SetEffectPose(m, h, orgl::kIdentityMatrix);
      SetEffectTransform(m, h, t);
    }
  }
  // Emptied even if the character was not visible, so old entries do not appear late when it is
  // seen again.
  comp->queueCount = 0;
}
