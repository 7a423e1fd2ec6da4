/*
 * Plays what a character is heard doing. CCharacter::UpdateEffectsAndSounds drives
 * CCharaSound::Update, which ages the long sounds in the voice record, fires the current action's
 * timed events, picks a spoken line and then empties the one-shot queue. Output goes through
 * g_BattleWorldServices.sound, which may be null, and then nothing is heard. Restart clears the
 * mask of events already fired and asks the next Update to stop the long sounds that
 * FlagAllForStop marked. Projectiles start their flight sound by a separate path that shares the
 * same output.
 */
#include "game/battle/chara_sound.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "game/audio/emitters.h"
#include "game/audio/se_manager.h"
#include "game/audio/se_positioned.h"
#include "game/audio/se_tables.h"
#include "game/audio/sound_system.h"
#include "game/battle/battle_param_tables.h"
#include "game/battle/action_record_info.h"
#include "game/battle/action_effects.h"
#include "game/battle/chara_effect.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/character.h"
#include "game/battle/projectile.h"
#include "game/battle/shot_param.h"
#include "game/effect/effect_manager.h"

namespace {

// Added to the current time before it is compared with an event's time, so float rounding that
// leaves the clock a hair short does not delay the event by an update.
constexpr f32 kSndTolerance = 0.0011920929f;
constexpr u32 kSndResultUndecided = 8;

// Indexed by weapon kind. Event ids are written for base 244 and shifted by the difference, so
// kinds 0 and 1 leave an id as it is and kind 3 (258) adds 14.
constexpr u16 kWeaponSoundBase[16] = {244, 244, 300, 258, 251, 265, 279, 314, 307, 328, 342, 349, 265, 265, 244, 328};
// Indexed by byte 10 of a sound event; levels 6 and 7 are silent.
constexpr f32 kVolumeLevels[8] = {1.0f, 0.841395f, 0.707945f, 0.501187f, 0.354813f, 0.251188f, 0.0f, 0.0f};
// Indexed by the high byte of a projectile's flight sound code; the low byte is added to the
// entry.
constexpr u16 kProjectileSoundGroupBase[6] = {83, 104, 137, 172, 179, 197};

// A view only: whoever hands the table over must keep its bytes alive while voices can be picked.
std::span<const u8> g_voiceChanceTable;

// Event fields are copied out byte by byte because the raw table gives no promise of alignment.
i16 SndReadI16(const u8* p) {
  i16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
u16 SndReadU16(const u8* p) {
  u16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
f32 SndReadF32(const u8* p) {
  f32 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Guards each lookup in the 16-entry base table. The cast turns a kind of -1 into 255, so a
// negative kind fails the same single test.
bool HasWeaponSounds(const CCharacter* c) { return static_cast<u8>(c->m_weaponKind) < 16; }
bool IsStaffWeapon(const CCharacter* c) { return c->m_weaponKind == 9 || c->m_weaponKind == 10; }

// Offline every controlled character counts as local. Online the slot, capped at 2, must match the
// local player, so slots 2 and above all compare as 2.
bool SndIsLocal(const CCharacter* c) {
  if (!(c->m_kindFlags & kCharaKindControlled)) return false;
  return !(g_BattleGlobals.flags & eBF_ONLINE) ||
         static_cast<u32>(std::min<i16>(c->m_playerSlot, 2)) == g_BattleGlobals.localPlayer;
}

// Forwards to the game's managers. Without a sound manager the play calls return handle 0, which
// callers read as nothing to pitch or fade.
class CGameCharaSoundOutput final : public ICharaSoundOutput {
 public:
  u32 Play(u32 id) override {
    u32 handle = 0;
    if (g_pSeManager) (void)g_pSeManager->Play(id, &handle);
    return handle;
  }
  u32 Play3d(u32 id, const orgl::S_FLOAT_VECTOR4& position) override {
    u32 handle = 0;
    if (g_pSeManager) (void)g_pSeManager->Play3d(id, position, &handle);
    return handle;
  }
  void SetPitch(u32 handle, f32 octaves) override {
    if (g_pSeManager) (void)g_pSeManager->SetPitch(handle, octaves);
  }
  void SetVolume(u32 handle, f32 level) override {
    if (g_pSeManager) (void)g_pSeManager->SetVolume(handle, level, true);
  }
  bool IsListed(u32 id) override { return se::IsListedSeId(id); }
  S_SE_EMITTER* AcquireEmitter(const orgl::S_FLOAT_VECTOR4& position) override { return ::AcquireEmitter(position); }
  void EmitterPlay(S_SE_EMITTER* emitter, u32 id, bool unpositioned) override {
    (void)(unpositioned ? ::EmitterPlay(emitter, id) : ::EmitterPlay3d(emitter, id));
  }
  void EmitterStop(S_SE_EMITTER* emitter, u32 fadeFrames) override { (void)::EmitterStop(emitter, fadeFrames); }
  void PlayGroupSe(u32 group, u32 index, u32 variant, f32 pitch) override {
    ::PlayGroupSe(group, index, variant, pitch, nullptr);
  }
  void PlayGroupSe3d(u32 group, u32 index, u32 variant, const CCharacter* character, f32 pitch) override {
    (void)::PlayGroupSe3d(group, index, variant, character->m_position, pitch);
  }
  void PlayCharacterSe(u32 id, const CCharacter* character) override { ::PlayCharacterSe(id, character); }
  // Side effects play through the effect manager (none without one).
  EffectHandle PlayEffect(u32 id) override {
    CEffectManager* m = CEffectManager::Get();
    return m ? ::PlayEffect(m, nullptr, static_cast<i32>(id)) : kInvalidEffectHandle;
  }
  bool IsEffectAlive(EffectHandle handle) override {
    CEffectManager* m = CEffectManager::Get();
    return m && ::IsEffectAlive(m, handle) != 0;
  }
  void SetEffectPosition(EffectHandle handle, const orgl::S_FLOAT_VECTOR4& p) override {
    if (CEffectManager* m = CEffectManager::Get()) ::SetEffectPosition(m, handle, p.x, p.y, p.z);
  }
  u16 GetWeaponEffectId(u32 weaponKind, u32 variant) override {
    return static_cast<u16>(::GetWeaponEffectId(weaponKind, variant));
  }
};

CGameCharaSoundOutput g_gameCharaSoundOutput;

void SndStopEmitter(S_SE_EMITTER* emitter) {
  if (emitter && g_BattleWorldServices.sound) g_BattleWorldServices.sound->EmitterStop(emitter, kSoundFadeFrames);
}

// Queues the effect that goes with a weapon sound; CCharacter::UpdateEffectsAndSounds plays the
// queue after the sounds have been updated. A null dir leaves the facing flag unset, so the
// direction is not used.
void QueueWeaponEffect(CCharacter* c, u32 variant, const orgl::S_FLOAT_VECTOR4& at, const orgl::S_FLOAT_VECTOR4* dir) {
  ICharaSoundOutput* out = g_BattleWorldServices.sound;
  if (!out) return;
  const u16 id = out->GetWeaponEffectId(static_cast<u32>(static_cast<u8>(c->m_weaponKind)), variant);
  if (id == kSoundNone) return;
  CharaJointEffect request;
  request.effectId = id;
  request.position = at;
  request.flags = kJointEffectUsePosition;
  if (dir) {
    request.direction[0] = dir->x;
    request.direction[1] = dir->y;
    request.direction[2] = dir->z;
    request.flags |= kJointEffectFaceDirection;
  }
  (void)c->m_effects.QueueJointEffect(request);  // a full queue drops it
}

}  // namespace

ICharaSoundOutput* GetGameCharaSoundOutput() { return &g_gameCharaSoundOutput; }

void SetCharaVoiceChanceTable(std::span<const u8> table) { g_voiceChanceTable = table; }

// Ids 363-392 form three blocks of ten, one per variant. The place within the block is kept
// whichever block the id came from: 378 with variant 2 gives 363 + 20 + 5 = 388. Ids outside the
// range and variants above 2 come back unchanged.
u16 GetVariantSoundId(u16 id, u8 variant) {
  if (id < 363 || id > 392 || variant > 2) return id;
  return static_cast<u16>(363 + 10 * variant + (id - 363) % 10);
}

// Both outputs are always written. Kind 3 turns id 246 into 246 + 258 - 244 = 260, while kind 12
// plays 437 whatever the id. A kind outside 0-15 gives kSoundNone for both.
void GetWeaponSoundAndEffect(u16 id, i32 weaponKind, u16* outEffect, u16* outSound) {
  if (weaponKind < 0 || weaponKind > 15) {
    *outEffect = *outSound = kSoundNone;
    return;
  }
  const u16 base = kWeaponSoundBase[weaponKind];
  *outSound = weaponKind == 12 ? u16{437} : base == kSoundNone ? kSoundNone : static_cast<u16>(id + base - 244);
  ICharaSoundOutput* out = g_BattleWorldServices.sound;
  *outEffect = out ? out->GetWeaponEffectId(static_cast<u32>(weaponKind), 0) : kSoundNone;
}

// Draws 0-99 from the shared random stream and walks the record's chances. The draw comes before
// the table check, so a missing table still advances the stream, but a category out of range does
// not. Voice set 2, category 5 reads at 16 + (2 * 27 + 5) * 16 = 960.
u32 PickCharaVoice(u8 voiceSet, u32 category, bool local) {
  if (category >= kVoiceCategoryCount) return kVoicePickNone;
  const u32 r = (StepSharedRandom() >> 16) % 100u;
  const size_t at = 16 + (size_t{voiceSet} * kVoiceCategoryCount + category) * 16;
  if (g_voiceChanceTable.size() < at + 16) return kVoicePickNone;
  const u8* record = g_voiceChanceTable.data() + at;
  const u32 column = local ? 0 : 1;
  u32 sum = 0;
  // Each triple holds the local chance, the chance for others and the pick. With local chances 30
  // and 20, a draw of 40 misses the first sum (30) and takes the second pick (50).
  for (u32 k = 0; k < 4; ++k) {
    sum += record[3 * k + column];
    if (r < sum) return record[3 * k + 2];
  }
  // Reached when the four chances add up to no more than the draw; byte 12 is the fallback pick.
  return record[12];
}

// --- voice record ---------------------------------------------------------

CCharaVoiceList::Entry* CCharaVoiceList::Find(u16 id) {
  for (i32 i = 0; i < count; ++i) {
    if (entries[i].id == id) return &entries[i];
  }
  return nullptr;
}

// Fills the gap with the last entry, so the order is not kept and pointers from Find may then
// refer to another sound. It does not stop the emitter; callers do that first.
void CCharaVoiceList::RemoveAt(u32 index) {
  assert(count > 0 && index < static_cast<u32>(count));
  --count;
  entries[index] = entries[count];
  entries[count] = Entry{};
}

// Does not look for an entry with the same id, so callers use Find first. In a full list with 40,
// 10, 25 and 10 left, the entry at index 1 is stopped and replaced, as a tie keeps the lower
// index.
void CCharaVoiceList::Add(f32 duration, S_SE_EMITTER* emitter, u16 id) {
  u32 at = static_cast<u32>(count);
  if (count >= static_cast<i32>(kEntryCount)) {
    at = 0;
    for (u32 i = 1; i < kEntryCount; ++i) {
      if (entries[i].remaining < entries[at].remaining) at = i;
    }
    SndStopEmitter(entries[at].emitter);
  } else {
    ++count;
  }
  entries[at] = Entry{duration, emitter, id, 0};
}

void CCharaVoiceList::Update(f32 step) {
  for (u32 i = 0; i < static_cast<u32>(count);) {
    entries[i].remaining -= step;
    if (entries[i].remaining <= 0.0f) {
      SndStopEmitter(entries[i].emitter);
      RemoveAt(i);  // the last entry moved here is examined next
    } else {
      ++i;
    }
  }
}

// Walks all four entries rather than count; unused ones hold a null emitter, which SndStopEmitter
// skips.
void CCharaVoiceList::StopAll() {
  for (Entry& entry : entries) {
    SndStopEmitter(entry.emitter);
    entry = Entry{};
  }
  count = 0;
}

// Second half of a two-step stop: FlagAllForStop marks, and this ends what is still marked. In
// between, an event that is due with the same id can clear the mark and keep its sound.
void CCharaVoiceList::StopFlagged() {
  for (u32 i = 0; i < static_cast<u32>(count);) {
    if (entries[i].stopFlag == 1) {
      SndStopEmitter(entries[i].emitter);
      RemoveAt(i);
    } else {
      ++i;
    }
  }
}

void CCharaVoiceList::FlagAllForStop() {
  for (i32 i = 0; i < count; ++i) entries[i].stopFlag = 1;
}

// --- sound component ------------------------------------------------------

CCharaSound::QueuedSound* CCharaSound::QueueOneShot(const orgl::S_FLOAT_VECTOR4* position, u16 param, u16 id) {
  if (queueCount >= kQueueCount) return nullptr;
  QueuedSound& entry = queue[queueCount++];
  entry.position = position ? *position : orgl::S_FLOAT_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
  entry.param = param;
  entry.id = id;
  return &entry;
}

// Also lets the defeat voice play again. The event mask and the voice record are left alone;
// Restart and StopAll deal with those.
void CCharaSound::Reset() {
  queueCount = 0;
  for (u32 slot = 0; slot < kSlotCount; ++slot) StopSlot(slot, kSoundFadeFrames);
  defeatVoicePlayed = 0;
}

// Without clearing the mask, a new action's events would count as played wherever their index
// matched one of the old action's.
void CCharaSound::Restart() {
  playedEventMask = 0;
  voiceStopRequest = 1;
}

// Stops the emitter held before, so a slot never leaves one running unowned. Passing the emitter
// already in the slot would stop it too; null just empties the slot.
void CCharaSound::SetSlotEmitter(u32 slot, S_SE_EMITTER* emitter) {
  assert(slot < kSlotCount);
  SndStopEmitter(slots[slot]);
  slots[slot] = emitter;
}

// The pointer is cleared even when there is no sound output to stop it through.
void CCharaSound::StopSlot(u32 slot, u32 fadeFrames) {
  assert(slot < kSlotCount);
  if (slots[slot] && g_BattleWorldServices.sound) g_BattleWorldServices.sound->EmitterStop(slots[slot], fadeFrames);
  slots[slot] = nullptr;
}

// The id is compared as well, since a held emitter alone does not tell which sound is on it.
bool CCharaSound::IsSlotPlaying(u32 slot, u16 id) const {
  return slot < kSlotCount && slots[slot] && slots[slot]->id == id;
}

// Special characters are judged by their leader, so their sounds follow the leader's choice. A
// null character or leader gives false, which means positioned.
bool CCharaSound::PlaysUnpositioned(const CCharacter* character) {
  const CCharacter* c = character;
  if (c && (c->m_kindFlags & kCharaKindSpecial)) c = c->m_leader;
  if (!c || !(c->m_kindFlags & kCharaKindControlled)) return false;
  if (!(g_BattleGlobals.flags & eBF_ONLINE)) return true;
  return static_cast<u32>(std::min<i16>(c->m_playerSlot, 2)) == g_BattleGlobals.localPlayer;
}

// Returns null for several outcomes: not yet due, already played, suppressed, or played as a
// one-shot without an emitter. Callers cannot take null to mean that nothing was heard.
S_SE_EMITTER* CCharaSound::PlayEvent(u32 index, f32 time, CCharacter* character, const u8* event,
                                     const CCharacter* positionSource, bool unpositioned) {
  assert(index < 64);
  const u64 bit = u64{1} << index;
  if ((playedEventMask & bit) || time + kSndTolerance < SndReadF32(event + 4)) return nullptr;
  // Marked before the checks below, so an event that is suppressed or finds no emitter is spent
  // and not tried again on the next update.
  playedEventMask |= bit;
  const CCharaModelSet* model = character->GetModel();
  if (event[11] == 1 && ((model && model->hiddenWord > 0) || (character->m_stats.flags & kCharaStatsSilentVoice)))
    return nullptr;

  i16 bone = SndReadI16(event);
  // A negative value marks a voice event and holds the bone as its complement: -6 means bone 5,
  // and -1 means bone 0, which uses the source's own position.
  if (bone < 0) bone = static_cast<i16>(~bone);
  orgl::S_FLOAT_VECTOR4 at = positionSource->m_position;
  if (bone >= 1) {
    // The fourth row holds the translation. If the bone has no matrix, the position source's place
    // is kept.
    if (const orgl::S_FLOAT_MATRIX44* matrix = character->GetBoneMatrix(static_cast<u32>(bone))) {
      at = {matrix->m[3][0], matrix->m[3][1], matrix->m[3][2], matrix->m[3][3]};
    }
  }
  const f32 groundHeight = character->m_groundPosition.y;
  const u16 c = SndReadU16(event + 2);
  u16 s = c;
  if (c == 184) {
    if (g_BattleGlobals.displayFlags & kDisplayFlagDuelOnly) {
      if (!g_pBattleWorld || g_pBattleWorld->m_duelCharacters[0] != character) return nullptr;
    } else if (!(character->m_kindFlags & kCharaKindControlled)) {
      s = 185;
    }
  } else if (c >= 244 && c <= 362) {
    if (!HasWeaponSounds(character)) return nullptr;
    at.y = groundHeight;
    u16 effect;
    // The effect returned here is not used; QueueWeaponEffect looks it up itself.
    GetWeaponSoundAndEffect(c, character->m_weaponKind, &effect, &s);
    QueueWeaponEffect(character, 0, at, nullptr);
  } else if (c == 404) {
    const CCharacter* leader = character->m_leader;
    if (!(character->m_kindFlags & kCharaKindLarge) || !leader || !(leader->m_kindFlags & kCharaKindControlled)) {
      return nullptr;
    }
    at.y = groundHeight;
    // Takes the leader's variant, not the character's own: variant 1 gives 363 + 10 + 2 = 375.
    s = GetVariantSoundId(365, leader->m_soundVariant);
  } else if ((c >= 393 && c <= 400) || (c >= 405 && c <= 411)) {
    if (!HasWeaponSounds(character)) return nullptr;
    at.y = groundHeight;
    s = static_cast<u16>(c + (IsStaffWeapon(character) ? 4 : 0));
    QueueWeaponEffect(character, 1, at, nullptr);
  } else if (c >= 157 && c <= 160) {
    at.y = groundHeight;
    // Folds the four ids into two pairs by weapon: 160 becomes 158 for most kinds, and 157 + 1 + 2
    // = 160 for a staff.
    s = static_cast<u16>(157 + (c - 157) % 2 + (IsStaffWeapon(character) ? 2 : 0));
    QueueWeaponEffect(character, 8, at, &character->m_facing);
  } else if (c >= 363 && c <= 392) {
    s = GetVariantSoundId(c, character->m_soundVariant);
  }
  ICharaSoundOutput* out = g_BattleWorldServices.sound;
  if (s == kSoundNone || !out) return nullptr;
  // The event stores cents and the output wants octaves: 600 becomes 0.5.
  const f32 pitch = static_cast<f32>(SndReadI16(event + 8)) / 1200.0f;
  const f32 level = event[10] < 8 ? kVolumeLevels[event[10]] : 0.0f;
  // Listed sounds get an emitter that can be stopped later; others are fired off and only their
  // handle is adjusted. Voice events therefore reach the voice record only with a listed id.
  if (out->IsListed(s)) {
    S_SE_EMITTER* emitter = out->AcquireEmitter(at);
    if (!emitter) return nullptr;
    out->EmitterPlay(emitter, s, unpositioned);
    if (emitter->handle) {
      out->SetPitch(emitter->handle, pitch);
      out->SetVolume(emitter->handle, level);
    }
    return emitter;
  }
  const u32 handle = unpositioned ? out->Play(s) : out->Play3d(s, at);
  if (handle) {
    out->SetPitch(handle, pitch);
    out->SetVolume(handle, level);
  }
  return nullptr;
}

// Walks the event list with two entry sizes: a plain event takes one entry, a voice event two. The
// mask bit used is the index of the event's first entry.
void CCharaSound::PlayEvents(CCharacter* character, CCharaVoiceList* voices, f32 time) {
  // The running action's sound slots, bounded when its table was bound;
  // the played mask records no more than 64.
  const SActionRecordInfo* info = FindActionRecordInfo(character->m_action.CurrentAction());
  const std::span<const u8> events = info ? info->SoundEvents() : std::span<const u8>{};
  const u32 count = std::min<u32>(static_cast<u32>(events.size() / kSoundEventSize), 64u);
  const bool unpositioned = PlaysUnpositioned(character);
  for (u32 i = 0; i < count;) {
    const u8* event = events.data() + size_t{i} * kSoundEventSize;
    if (SndReadI16(event) >= 0) {
      (void)PlayEvent(i, time, character, event, character, unpositioned);
      i += 1;
      continue;
    }
    if (i + 1 >= count) break;  // a voice event needs its second entry
    const u64 bit = u64{1} << i;
    if (!(playedEventMask & bit)) {
      const u16 id = SndReadU16(event + 2);
      const f32 duration = SndReadF32(event + kSoundEventSize);
      const bool due = time + kSndTolerance >= SndReadF32(event + 4);
      CCharaVoiceList::Entry* entry = voices ? voices->Find(id) : nullptr;
      // A sound that is already running is extended, not started again, and loses any pending stop
      // mark.
      if (entry) {
        if (due) {
          entry->remaining = duration;
          entry->stopFlag = 0;
        }
        playedEventMask |= bit;
      } else if (S_SE_EMITTER* emitter = PlayEvent(i, time, character, event, character, unpositioned)) {
        if (voices) voices->Add(duration, emitter, id);
      }
    }
    i += 2;
  }
}

// Keeps two effects alive beside the character, restarting either one when it has ended and moving
// both each call.
void CCharaSound::UpdateSideEffects(CCharacter* character) {
  ICharaSoundOutput* out = g_BattleWorldServices.sound;
  if (!out) return;
  const u16 effect = out->GetWeaponEffectId(static_cast<u32>(static_cast<u8>(character->m_weaponKind)), 0);
  const orgl::S_FLOAT_VECTOR4& p = character->m_position;
  const orgl::S_FLOAT_VECTOR4& f = character->m_facing;
  // In the ground plane both places lie 150 behind the character and 50 to either side. At the
  // origin facing +z, x is -50 and 50 and z is -150.
  const orgl::S_FLOAT_VECTOR4 places[2] = {
      {p.x - 150.0f * f.x - 50.0f * f.z, -100.0f * f.y, p.z - 150.0f * f.z + 50.0f * f.x, p.w - 100.0f * f.w},
      {p.x - 150.0f * f.x + 50.0f * f.z, -100.0f * f.y, p.z - 150.0f * f.z - 50.0f * f.x, p.w - 100.0f * f.w}};
  for (u32 k = 0; k < 2; ++k) {
    EffectHandle& handle = sideEffects[k];
    if (!out->IsEffectAlive(handle)) {
      // Without a weapon effect nothing new starts, but an effect that is still alive goes on
      // being moved.
      if (effect == kSoundNone) continue;
      handle = out->PlayEffect(effect);
      if (!out->IsEffectAlive(handle)) continue;
    }
    out->SetEffectPosition(handle, places[k]);
  }
}

namespace {

// Squared distance from the nearest player beyond which a character plays
// no events or voices (2500 units).
constexpr f32 kSoundCutDistanceSq = 6250000.0f;

// Hundredths of an octave from the unit record behind the AI command.
f32 VoicePitch(const CCharacter& c) {
  IAiCommandRecords* records = g_BattleWorldServices.aiRecords;
  if (!c.m_stats.aiCommand || !records) return 0.0f;
  return static_cast<f32>(records->VoicePitch(c.m_stats.aiCommand)) / 100.0f;
}

// Event characters (kind 29) and special ones (kind 17, which play as
// their leader) keep their sounds; so do local players.
bool IsBeyondSoundRange(const CCharacter& c, bool local) {
  // Distance is checked only for other characters that have an AI command; without one, or without
  // the target service, a character counts as in range.
  if (local || (c.m_kindFlags & (kCharaKindEvent | kCharaKindSpecial))) return false;
  IAiCommandTargets* targets = g_BattleWorldServices.aiTargets;
  if (!c.m_stats.aiCommand || !targets) return false;
  return targets->NearestPlayerDistanceSq(c.m_stats.aiCommand) > kSoundCutDistanceSq;
}

}  // namespace

// Needs a current action, which Update has checked before calling. A defeated character speaks its
// defeat line once and then no action lines.
void CCharaSound::UpdateVoices(CCharacter* character, f32 time, bool local) {
  ICharaSoundOutput* out = g_BattleWorldServices.sound;
  if (!out) return;
  const u8 voiceSet = character->m_voiceSet;
  const bool player = (character->m_kindFlags & kCharaKindControlled) != 0;
  if (character->m_stateA & kCharaStateADefeated) {
    if (defeatVoicePlayed) return;
    if (voiceSet != kVoiceSetNone) {
      const u32 pick = PickCharaVoice(voiceSet, 17, local);
      if (pick < kVoicePickNone) {
        if (player) out->PlayGroupSe(voiceSet, pick, 1, 0.0f);
        else out->PlayGroupSe3d(voiceSet, pick, character->m_kindFlags & kCharaKindPlayer, character, 0.0f);
      }
    }
    // Set even when no line was picked, so the chance is drawn only once per defeat; Reset allows
    // it again.
    defeatVoicePlayed = 1;
    return;
  }
  const ActionRecord* record = character->m_action.CurrentAction();
  // Remembering the record keeps a line from being picked again on each update after its voice
  // time has passed.
  if (voiceSet == kVoiceSetNone || record == lastVoiced || time + kSndTolerance < ActionVoiceTime(*record)) return;
  const u32 category = ActionVoiceCategory(*record);
  const u32 pick = PickCharaVoice(voiceSet, category, local);
  if (pick >= kVoicePickNone) {
    // An empty pick counts as spoken; otherwise the chance would be drawn anew each update until a
    // line came up.
    lastVoiced = record;
    return;
  }
  const f32 pitch = VoicePitch(*character);
  CCharaModelSet* model = character->GetModel();
  // Others are normally heard from their position. Categories 7-12 are the exception while
  // voiceByte is set, and then play unpositioned like a local character's.
  if (!local && (category < 7 || category > 12 || g_BattleGlobals.voiceByte == 0)) {
    out->PlayGroupSe3d(voiceSet, pick, character->m_kindFlags & kCharaKindPlayer, character, pitch);
  } else {
    out->PlayGroupSe(voiceSet, pick, 1, pitch);
    if (character->m_voiceDisplay && (character->m_stateC & kCharaStateCHoldCombo) && category == 9 &&
        !(character->m_stats.flags & kCharaStatsLevelled) && !character->m_carrier && model) {
      model->displayMode = 1;
    }
  }
  const i16 modelId = character->m_bodyVisual.modelId;
  const bool talkingModel = modelId >= 59 && modelId <= 61;
  if ((character->m_kindFlags & kCharaKindSpecial23) || (character->m_bodyVisual.parameterFlags & ModelSetParams::kFlagTalks) ||
      talkingModel) {
    // Picks 7 and 11 make the model talk for any character that gets here; pick 8 does so only for
    // models 59-61.
    if (model && (pick == 7 || pick == 11 || (pick == 8 && talkingModel))) model->talk = 1;
  }
  lastVoiced = record;
}

// The order matters: marked sounds are stopped before new events play, and one-shots go out last.
// Long sounds age even when there is no current action or the character is out of range.
void CCharaSound::Update(CCharacter* character, CCharaVoiceList* voices, f32 step) {
  assert(character);
  const ActionRecord* record = character->m_action.CurrentAction();
  if (character->m_requestWord & kCharaRequestActionStart) {
    const ActionRecord* requested = character->m_action.requestedRecord;
    // Waits for a change from action 0 to another one. The request stays set until then, and is
    // cleared even if the weapon has no start sound. Kind 10, base 342, queues 347.
    if (record && record->id == 0 && requested && requested->id != 0) {
      if (HasWeaponSounds(character)) {
        const u16 base = kWeaponSoundBase[character->m_weaponKind];
        if (base == 335 || base == 342 || base == 356) {
          (void)QueueOneShot(&character->m_groundPosition, 0, static_cast<u16>(base + 5));
        }
      }
      character->m_requestWord &= ~kCharaRequestActionStart;
    }
  }
  if (voices) voices->Update(step);
  const bool local = SndIsLocal(character);
  if (!record) return;
  const f32 time = character->m_motionTime + kSndTolerance;
  if (voiceStopRequest) {
    if (voices) voices->StopFlagged();
    voiceStopRequest = 0;
  }
  if (IsBeyondSoundRange(*character, local)) {
    queueCount = 0;  // far away: not kept to play late when it comes near
    return;
  }
  PlayEvents(character, voices, time);
  if ((character->m_kindFlags & kCharaKindWheel) && record->id != 0) UpdateSideEffects(character);
  // Once the battle's result is no longer undecided, only local characters go on speaking.
  if (g_BattleGlobals.result == kSndResultUndecided || local) UpdateVoices(character, time, local);
  const bool unpositioned = PlaysUnpositioned(character);
  for (u32 i = 0; i < queueCount && g_BattleWorldServices.sound; ++i) {
    if (unpositioned) (void)g_BattleWorldServices.sound->Play(queue[i].id);
    else (void)g_BattleWorldServices.sound->Play3d(queue[i].id, queue[i].position);
  }
  // Emptied even without a sound output, so nothing waits there for a later update.
  queueCount = 0;
}

void CCharacter::UpdateEffectsAndSounds(f32 step) {
  constexpr u64 kShown = kCharaStateAVisible | kCharaStateAActive;
  const CCharaModelSet* model = GetModel();
  // Both state bits must be set, and the pose matrices must exist because bone positions are read
  // from them.
  if ((m_stateA & kShown) != kShown || !model || !model->poseView.jointMatrices || (m_kindFlags & kCharaKindMimic)) return;
  // The definitions read the previous pose; a model without one has none to
  // attach to yet.
  if (CCharaEffectState* state = GetEffectState(*this); state && IsPoseReady())
    UpdateEffectComponent(this, state, step);
  if (!(m_kindFlags & kCharaKindNoGroundStep)) m_sounds.Update(this, m_voiceRecord, step);
  // Comes after the sound update so that weapon effects queued by sound events appear in the same
  // update.
  PlayQueuedJointEffects(this);
}

// Code 0x0105 splits into group 1 and offset 5, giving sound 104 + 5 = 109.
void StartProjectileSound(CProjectile* projectile) {
  if ((projectile->soundPlayed & 1) || !projectile->shot || !projectile->owner) return;
  const u16 code = projectile->shot->flightSound;
  if (code == kSoundNone) return;
  // Set before the group and output checks, so a code that cannot be played is not tried again. A
  // shot without a sound returns earlier and leaves the bit clear.
  projectile->soundPlayed |= 1;
  const u32 group = code >> 8;
  if (group >= std::size(kProjectileSoundGroupBase)) return;  // no such group in the table
  const u32 s = (code & 255u) + kProjectileSoundGroupBase[group];
  ICharaSoundOutput* out = g_BattleWorldServices.sound;
  if (!out) return;
  if (out->IsListed(s)) {
    S_SE_EMITTER* emitter = out->AcquireEmitter(projectile->GetPosition());
    if (!emitter) return;
    out->EmitterPlay(emitter, s, false);
    // Held in slot 0 so that the flight sound can be stopped later through the projectile.
    projectile->sound.SetSlotEmitter(0, emitter);
  } else if (s < 52) {
    if (projectile->owner->m_kindFlags & kCharaKindControlled) out->PlayCharacterSe(s, projectile->owner);
    else (void)out->Play3d(s, projectile->GetPosition());
  } else if (s >= 179 && s <= 196) {
    out->PlayCharacterSe(s, projectile->owner);
  } else {
    (void)out->Play3d(s, projectile->GetPosition());
  }
}
