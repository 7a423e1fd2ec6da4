/*
 * Starts, steers and ends sounds out of fixed pools carved from one block of memory. A start
 * applies the sound's limits, picks its tracks, steals voices if the free list is short, and moves
 * an instance with its chain of voices onto the active list. Parameter and stop calls mostly just
 * set change bits there; the periodic update turns these into engine calls under one operation
 * set, commits it, and then returns ended instances to the pools. Emptying a bank place cannot
 * wait for that update, so it drives the affected instances itself with immediate commits.
 */
#include "sound/se_core.h"

#include <cstring>
#include <new>

#include "sound/device_core.h"

namespace orsl::impl::se {

namespace {

// Waits for the engine to let go of a bank's voices: slices of at most
// 100 ms, then the voices are destroyed directly (a stalled mixer must not
// hang the caller).
constexpr u32 kDetachWaits = 5;
constexpr u32 kDetachSliceMs = 100;

template <typename T>
u32 RegionBytes(u32 count) {
  // Regions follow one another at rounded offsets, so a type needing stricter alignment than the
  // block's would be misplaced. With 16-byte rounding, three 40-byte objects take 128 bytes, not
  // 120.
  static_assert(alignof(T) <= kOrslBlockAlignment);
  return OrslAlignUp(static_cast<u32>(sizeof(T)) * count);
}

// Builds count objects at the cursor and moves the cursor past their region.
template <typename T>
T* Carve(u8** cursor, u32 count) {
  T* first = reinterpret_cast<T*>(*cursor);
  for (u32 i = 0; i < count; ++i) new (first + i) T();
  *cursor += RegionBytes<T>(count);
  return first;
}

template <typename T>
void Destroy(T* objects, u32 count) {
  for (u32 i = 0; i < count; ++i) objects[i].~T();
}

// Counts the tracks a mask selects. Bits repeat every 32 tracks, so an all-ones mask over 40
// tracks gives 40.
u32 CountTracks(u32 mask, u32 tracks) {
  u32 n = 0;
  for (u32 i = 0; i < tracks; ++i)
    if (mask & (1u << (i % 32))) ++n;
  return n;
}

}  // namespace

bool CSeCore::IsValidConfig(const SSeConfig& c) {
  return c.groups >= 1 && c.groups <= kSeMaxGroups && c.banksPerGroup >= 1 && c.banksPerGroup <= kSeMaxBanks &&
         c.voices >= 1 && c.voices <= kSeMaxVoices;
}

// Must sum the same regions that Init carves: a region added in one place and not the other makes
// Init write past the block.
u32 CSeCore::GetMemorySize(const SSeConfig& c) {
  if (!IsValidConfig(c)) return 0;
  return RegionBytes<CSeInstance>(c.voices) + RegionBytes<CSeVoice>(c.voices) + RegionBytes<SSeGroup>(c.groups) +
         RegionBytes<SSeBankSlot>(c.groups * c.banksPerGroup);
}

// The block's size is not checked here; the caller provides at least GetMemorySize bytes, suitably
// aligned. A refused configuration returns before any member changes.
i32 CSeCore::Init(COrslDeviceCore* device, const SSeConfig& c, void* memory) {
  if (!memory || !IsValidConfig(c)) return kOrslBadArgument;
  m_device = device;
  m_voiceCount = c.voices;
  m_groupCount = c.groups;
  u8* cursor = static_cast<u8*>(memory);
  m_instances = Carve<CSeInstance>(&cursor, c.voices);
  m_voices = Carve<CSeVoice>(&cursor, c.voices);
  m_groups = Carve<SSeGroup>(&cursor, c.groups);
  SSeBankSlot* places = Carve<SSeBankSlot>(&cursor, c.groups * c.banksPerGroup);
  for (u32 i = 0; i < c.voices; ++i) {
    m_freeInstances.PushBack(&m_instances[i]);
    m_freeVoices.PushBack(&m_voices[i]);
  }
  for (u32 g = 0; g < c.groups; ++g) {
    // The places form one array, a row per group: with 4 banks per group, group 2 begins at index
    // 8.
    m_groups[g].banks = places + g * c.banksPerGroup;
    m_groups[g].bankCount = c.banksPerGroup;
  }
  m_random = 1;
  m_fadeDuration = 0;
  m_level = m_fadeFrom = m_fadeTo = 1.0f;
  m_fadeRestart = true;
  return kOrslOk;
}

// Does nothing on a core that is not initialised, so a repeated call is harmless. The voices are
// released before any destructor runs, and the list heads are cleared because their nodes lie in
// the block handed back to the caller.
void CSeCore::Term() {
  if (!m_voices) return;
  for (u32 i = 0; i < m_voiceCount; ++i) m_voices[i].Release();
  Destroy(m_voices, m_voiceCount);
  Destroy(m_instances, m_voiceCount);
  m_freeInstances = {};
  m_active = {};
  m_freeVoices = {};
  m_instances = nullptr;
  m_voices = nullptr;
  m_groups = nullptr;
  m_voiceCount = m_groupCount = 0;
}

// ---- banks ---------------------------------------------------------------------------------

SSeBankSlot* CSeCore::Place(u32 group, u32 bank) const {
  if (group >= m_groupCount || bank >= m_groups[group].bankCount) return nullptr;
  return &m_groups[group].banks[bank];
}

i32 CSeCore::SetBank(u32 group, u32 bank, const SOrslWaveBank* blocks) {
  if (!blocks || !blocks->header || !blocks->data || !Place(group, bank)) return kOrslBadArgument;
  // Detaching comes before validation, so a refused bank still leaves the place empty, and no
  // voice reads the old blocks once they are replaced.
  DetachBank(group, bank);
  const i32 result = OrslWaveBankValidate(*blocks);
  if (result != kOrslOk) return result;
  SSeBankSlot* place = Place(group, bank);
  place->bank = *blocks;
  place->route = OrslWaveBankRoute(OrslWaveBankGetInfo(*blocks).routeCode);
  // Forgets the previous bank's choices. The marker 255 also makes a sequence begin at variation
  // 0, as (255 + 1) % 256 is 0.
  std::memset(place->lastVariation, kSeNoVariation, sizeof(place->lastVariation));
  return kOrslOk;
}

i32 CSeCore::DetachBank(u32 group, u32 bank) {
  SSeBankSlot* place = Place(group, bank);
  if (!place) return kOrslBadArgument;
  u32 live = SilenceOnce(group, bank);
  // Each round waits for a mixer pass and then counts again; five slices of 100 ms bound the whole
  // wait to about half a second.
  for (u32 wait = 0; live != 0 && wait < kDetachWaits; ++wait) {
    OrslDeviceWaitForPass(m_device, OrslDeviceGetPassCount(m_device), kDetachSliceMs);
    live = SilenceOnce(group, bank);
  }
  // Whatever outlasted the waits is freed by force. The successor is read first because Free moves
  // the node to another list.
  for (CSeInstance *i = m_active.head, *next; i; i = next) {
    next = i->next;
    if (i->group == group && i->bank == bank) Free(i);
  }
  place->bank = {};
  place->route = 1;
  return kOrslOk;
}

u32 CSeCore::SilenceOnce(u32 group, u32 bank) {
  const u32 now = OrslDeviceGetTimeMs(m_device);
  for (CSeInstance* i = m_active.head; i; i = i->next) {
    if (i->group != group || i->bank != bank) continue;
    i->changes |= kSeChangeStop;
    i->fadeOutMs = 0;
    // Operates outside the shared operation set: the stop has to take effect now, as the caller is
    // waiting for these voices to fall silent.
    i->Update(m_device, now, nullptr, plat::AUDIO_COMMIT_NOW);
  }
  FreeEnded();
  u32 live = 0;
  for (CSeInstance* i = m_active.head; i; i = i->next)
    if (i->group == group && i->bank == bank) ++live;
  return live;
}

i32 CSeCore::GetBank(u32 group, u32 bank, SOrslWaveBank* out) const {
  const SSeBankSlot* place = Place(group, bank);
  if (!out || !place) return kOrslBadArgument;
  *out = place->bank;
  return kOrslOk;
}

// ---- playing -------------------------------------------------------------------------------

template <typename Match>
bool CSeCore::ApplyLimit(u32 limit, bool keep, Match&& match) {
  // Walks from the newest instance back, so the newest limit - 1 matches survive and the new sound
  // fills the last place. With a limit of 3 and three matches playing, the third from the end, the
  // oldest, is told to stop. The stop is only marked here and carried out by the next update.
  u32 count = 0;
  for (CSeInstance* i = m_active.tail; i; i = i->prev) {
    if (!match(*i) || ++count < limit) continue;
    if (keep) return false;
    for (CSeInstance* older = i; older; older = older->prev)
      if (match(*older)) older->changes |= kSeChangeStop;
    break;
  }
  return true;
}

u32 CSeCore::ChooseTracks(const SOrslWaveBank& bank, u32 entryOffset, const SOrslSoundEntry& e, SSeBankSlot& place,
                          const SSePlayRecord& play) {
  // All ones selects every track: the sound has no variations, or fewer than two to choose from.
  if (!(e.flags & kOrslSoundVariations)) return ~0u;
  // Without a variation count each track is a variation of its own.
  const u32 n = e.variationCount != 0 ? e.variationCount : e.trackCount;
  if (n < 2) return ~0u;
  const u32 sound = play.common.sound;
  const u32 last = sound < kSeVariationMemory ? place.lastVariation[sound] : 0;
  u32 v = 0;
  if (play.flags & kSePlayVariation) {
    // An explicit choice wraps instead of failing: 5 of 3 variations gives 2. It is remembered
    // below like a chosen one, so a later sequence continues from it.
    v = play.common.variation % n;
  } else {
    switch (OrslVariationMode(e.flags)) {
      case kOrslVariationRandom:
        v = OrslRandInt(&m_random, 0, n - 1);
        break;
      case kOrslVariationNoRepeat:
        // Steps at least 1 and at most n - 1 places on from the last choice, so it cannot come up
        // again. With n = 4 and last = 2 the candidates are 3, 4 and 5, which wrap to 3, 0 and 1.
        // With n = 2 the two simply alternate.
        if (last == kSeNoVariation)
          v = OrslRandInt(&m_random, 0, n - 1);
        else
          v = (last + 1 + (n > 2 ? OrslRandInt(&m_random, 0, n - 2) : 0)) % n;
        break;
      case kOrslVariationSequence:
        v = ((last + 1) % 256) % n;
        break;
      default:
        v = 0;
        break;
    }
  }
  if (sound < kSeVariationMemory) place.lastVariation[sound] = static_cast<u8>(v);
  if (e.variationCount == 0) return 1u << (v % 32);
  u32 mask = 0;
  // Several tracks may carry the same variation number and then sound together; if none carries v
  // the mask stays 0 and Play refuses the start.
  for (u32 i = 0; i < e.trackCount; ++i)
    if ((OrslWaveBankGetTrack(bank, entryOffset, e, i).variation & 0x1F) == v) mask |= 1u << (i % 32);
  return mask;
}

i32 CSeCore::Play(const SSePlayRecord& play, bool positioned) {
  const SSePlayCommon& c = play.common;
  SSeBankSlot* place = Place(c.group, c.bank);
  if (!place || !place->bank.header) return kOrslBadArgument;
  SSeSound s{&place->bank, OrslWaveBankGetInfo(place->bank), {}, 0};
  if (!OrslWaveBankGetSound(place->bank, c.sound, &s.entry, &s.entryOffset) || s.entry.trackCount == 0)
    return kOrslBadArgument;
  const SOrslSoundEntry& e = s.entry;
  const bool keep = (e.flags & kOrslSoundKeep) != 0;
  auto sameSound = [&](const CSeInstance& i) { return i.group == c.group && i.bank == c.bank && i.sound == c.sound; };
  auto sameClass = [&](const CSeInstance& i) {
    return i.group == c.group && i.bank == c.bank && i.limitClass == e.limitClass;
  };
  // A limit that refuses the new sound counts as success, since the sound asked for exactly that
  // through its keep flag.
  if (e.instanceLimit != 0 && !ApplyLimit(e.instanceLimit, keep, sameSound)) return kOrslOk;
  if (e.limitClass != 0 && e.classLimit != 0 && !ApplyLimit(e.classLimit, keep, sameClass)) return kOrslOk;
  const u16 priority = static_cast<u16>(e.priority + s.info.priorityOffset);

  const u32 mask = ChooseTracks(place->bank, s.entryOffset, e, *place, play);
  const u32 needed = CountTracks(mask, e.trackCount);
  if (needed == 0) return kOrslDeviceFailure;
  // Stealing: from the oldest, every instance that has ended or does not
  // outrank the new sound (with the keep flag: that it outranks).
  for (CSeInstance *i = m_active.head, *next; i && m_freeVoices.count < needed; i = next) {
    next = i->next;
    // For a new priority of 100, an instance at 100 is taken without the keep flag and spared with
    // it. The loop ends as soon as enough voices are free, so newer instances are reached last.
    if (!i->Live() || (keep ? i->priority < priority : i->priority <= priority)) Free(i);
  }
  // There are as many instances as voices and each active instance holds at least one voice, which
  // is why a start of zero tracks is turned away above.
  if (m_freeVoices.count < needed || !m_freeInstances.head) return kOrslDeviceFailure;

  CSeInstance* instance = m_freeInstances.PopFront();
  // The chain is built in full before Start, so that a failed start can go through Free and give
  // back every voice.
  CSeVoice** link = &instance->voices;
  for (u32 n = 0; n < needed; ++n) {
    CSeVoice* voice = m_freeVoices.PopFront();
    voice->chain = nullptr;
    *link = voice;
    link = &voice->chain;
  }
  m_active.PushBack(instance);
  const u8 route = c.route != 0 ? c.route : place->route;
  // The instance begins with its group's current level, so a sound started during a master fade
  // does not jump when the next update compares the two.
  if (plat::FAILED(instance->Start(&m_random, mask, s, m_groups[c.group].masterLevel, play, positioned, route))) {
    Free(instance);
    return kOrslDeviceFailure;
  }
  if (positioned) {
    const SSe3dParams& p = play.placement;
    std::memcpy(&instance->emitter.position, p.position, sizeof(p.position));
    std::memcpy(&instance->emitter.velocity, p.velocity, sizeof(p.velocity));
    if (play.flags & kSePlayDistances) {
      instance->emitter.minDistance = p.minDistance;
      instance->emitter.maxDistance = p.maxDistance;
      instance->emitter.distancesInPannerUnits = 0;
    }
  }
  // Set last, once the emitter is filled in; the next update acts on it.
  instance->changes |= kSeChangeStart;
  return kOrslOk;
}

void CSeCore::ApplyParams(const SSePlayRecord& play, u32 requests) {
  const SSePlayCommon& c = play.common;
  for (CSeInstance* i = m_active.head; i; i = i->next) {
    if (!i->Matches(play)) continue;
    // Marks a change only when the value differs, so repeating a request causes no further engine
    // work.
    auto copy = [&](auto& to, auto from, u16 change) {
      if (to != from) i->changes |= change;
      to = from;
    };
    if (requests & kSeRequestVolume) copy(i->volume, c.volume, kSeChangeVolume);
    if (requests & kSeRequestPitch) copy(i->pitch, c.pitch, kSeChangePitch);
    if (requests & kSeRequestPan) copy(i->pan, play.pan, kSeChangePan);
    if (requests & kSeRequestPosition)
      std::memcpy(&i->emitter.position, play.placement.position, sizeof(play.placement.position));
    if (requests & kSeRequestVelocity)
      std::memcpy(&i->emitter.velocity, play.placement.velocity, sizeof(play.placement.velocity));
    if ((requests & kSeRequestDistances) == kSeRequestDistances) {
      i->emitter.minDistance = play.placement.minDistance;
      i->emitter.maxDistance = play.placement.maxDistance;
      i->emitter.distancesInPannerUnits = 0;
    }
    if (requests & kSeRequestLowPass) copy(i->lowPassHz, c.lowPassHz, kSeChangeLowPass);
    // Pause and resume cancel each other while pending, so the later request wins. If one call
    // carries both, resume wins because it is handled second.
    if (requests & kSeRequestPause) i->changes = static_cast<u16>((i->changes | kSeChangePause) & ~kSeChangeResume);
    if (requests & kSeRequestResume) i->changes = static_cast<u16>((i->changes | kSeChangeResume) & ~kSeChangePause);
  }
}

void CSeCore::Stop(const SSePlayRecord& play, u32 mode, u32 fadeMs) {
  // Stopping at once is a fade of 0 ms and overrides any fade time given. With neither mode bit,
  // fadeOutMs keeps the value the instance already has.
  if (mode & kSeStopNow) {
    mode |= kSeStopFade;
    fadeMs = 0;
  }
  for (CSeInstance* i = m_active.head; i; i = i->next) {
    if (!i->Matches(play)) continue;
    i->changes |= kSeChangeStop;
    if (mode & kSeStopFade) i->fadeOutMs = fadeMs;
  }
}

// Leaves the active list before joining the free one, and releases the instance while its voices
// are still chained to it. A caller walking the active list must have read the next pointer
// beforehand.
void CSeCore::Free(CSeInstance* instance) {
  m_active.Remove(instance);
  instance->Release();
  for (CSeVoice *v = instance->voices, *next; v; v = next) {
    next = v->chain;
    v->chain = nullptr;
    m_freeVoices.PushBack(v);
  }
  instance->voices = nullptr;
  // Bits left over from this sound would otherwise act on the next one to use the instance.
  instance->changes = 0;
  m_freeInstances.PushBack(instance);
}

void CSeCore::FreeEnded() {
  for (CSeInstance *i = m_active.head, *next; i; i = next) {
    next = i->next;
    if (!i->Live()) Free(i);
  }
}

// ---- master level and the pass ------------------------------------------------------------

void CSeCore::GiveGroupsLevel() {
  for (u32 g = 0; g < m_groupCount; ++g) {
    if (m_groups[g].masterLevel == m_level) continue;
    m_groups[g].masterLevel = m_level;
    m_groups[g].changed = true;
  }
}

void CSeCore::SetMasterLevel(f32 level, u32 fadeMs) {
  // A new fade sets out from the level reached so far, so interrupting one causes no jump. Asking
  // for the current level sets the duration to 0, which also ends a running fade.
  m_fadeFrom = m_level;
  m_fadeTo = level;
  m_fadeDuration = level != m_level ? fadeMs : 0;
  // The start time is taken by the next update, so time spent before that pass does not eat into
  // the fade.
  m_fadeRestart = true;
  if (m_fadeDuration == 0) m_level = level;
  GiveGroupsLevel();
}

void CSeCore::Update() {
  const u32 now = OrslDeviceGetTimeMs(m_device);
  if (m_fadeRestart) {
    m_fadeStart = now;
    m_fadeRestart = false;
  }
  if (m_fadeDuration != 0) {
    // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0 to 0x10
    // is 32 ms. A fade from 1 to 0 over 1000 ms stands at 0.75 after 250 ms, and from 1000 ms on
    // takes the target value exactly.
    const u32 elapsed = now - m_fadeStart;
    f32 level = m_fadeTo;
    if (elapsed < m_fadeDuration)
      level = m_fadeFrom + (m_fadeTo - m_fadeFrom) * static_cast<f32>(elapsed) / static_cast<f32>(m_fadeDuration);
    else
      m_fadeDuration = 0;
    if (level != m_level) {
      m_level = level;
      GiveGroupsLevel();
    }
  }
  // Runs before the instances are stepped, so a new level is heard in this same pass.
  for (u32 g = 0; g < m_groupCount; ++g) {
    SSeGroup& group = m_groups[g];
    if (!group.changed) continue;
    for (CSeInstance* i = m_active.head; i; i = i->next) {
      if (i->group != g || i->masterGain == group.masterLevel) continue;
      i->masterGain = group.masterLevel;
      i->changes |= kSeChangeVolume;
    }
    group.changed = false;
  }
  // All instances record their changes under one set, which a single commit then applies together.
  const u32 operationSet = m_device->NextOperationSet();
  for (CSeInstance* i = m_active.head; i; i = i->next) i->Update(m_device, now, &m_device->m_panner, operationSet);
  // Committed first: no change of the set may outlive the voice it names.
  m_device->m_engine->CommitChanges(operationSet);
  FreeEnded();
}

}  // namespace orsl::impl::se
