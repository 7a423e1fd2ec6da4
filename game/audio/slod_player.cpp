// The sound layout player: creation, set-up of the layout's records, fades,
// the stop of everything and the area queries.
#include "game/audio/slod_player.h"

#include <algorithm>
#include <new>

#include "engine/core/system.h"
#include "game/audio/se_manager.h"
#include "sound/engine_sound.h"
#include "sound/sound_containers.h"

namespace slodplayer {

// Byte offsets in the chunk's header, read through HeaderInt: for each kind of record the count,
// then the offset of its table.
constexpr u32 kEmitterCountField = 72, kEmitterTableField = 76;
constexpr u32 kAreaCountField = 88, kAreaTableField = 92;
constexpr u32 kZoneCountField = 112, kZoneTableField = 116;
constexpr u32 kMaxBanks = 65535;
// Zone items name sources by a u16: no later one can be reached.
constexpr u32 kMaxSources = 65536;

// The records an offset table can name: its count, bounded by the entries
// that fit in the chunk (each entry is four bytes of it).
u32 TableCount(const CSlodData& layout, u32 countField, u32 tableField) {
  const i32 count = layout.HeaderInt(countField);
  // Taken as unsigned, so a stored 0xFFFFFFF0 is a huge offset that the test below rejects, not a
  // small negative one.
  const u64 table = static_cast<u32>(layout.HeaderInt(tableField));
  const u64 size = static_cast<u64>(std::max<i64>(layout.GetSize(), 0));
  // Ruling out a table past the end also keeps the subtraction on the next line from wrapping.
  if (count <= 0 || table > size) return 0;
  // With a chunk of 1000 bytes, a table at 900 and a stated count of 50, only 100 / 4 = 25 records
  // are kept.
  return static_cast<u32>(std::min<u64>(static_cast<u64>(count), (size - table) / 4));
}

// Zero and negative counts are dealt with before the cast, because -1 as unsigned would come out
// as the maximum.
u32 Clamped(i32 value, u32 max) { return value <= 0 ? 0u : std::min(static_cast<u32>(value), max); }

// Rounds up to the next multiple of 16: 1 gives 16, 16 stays 16 and 17 gives 32.
constexpr u64 Align16(u64 v) { return (v + 15) & ~u64{15}; }

}  // namespace slodplayer

// ---- creation ------------------------------------------------------------------------------------

CSlodPlayer* CSlodPlayer::Create(orgl::CSoundDevice* device, orgl::CSoundEffectManager* effects, CSlodData* layout,
                                 orgl::IMemoryAllocator* allocator) {
  using namespace slodplayer;
  if (!allocator && orgl::g_pSystem) allocator = orgl::g_pSystem->GetAllocator();
  // The device and the effect manager are kept as plain pointers with no reference taken, so the
  // caller must keep both alive for as long as the player. The layout is different and gets a
  // reference at the end.
  if (!device || !effects || !layout || !allocator) return nullptr;
  const u32 banks = Clamped(layout->GetBankCount(), kMaxBanks);
  const u32 emitters = TableCount(*layout, kEmitterCountField, kEmitterTableField);
  const u32 areas = TableCount(*layout, kAreaCountField, kAreaTableField);
  const u32 zones = TableCount(*layout, kZoneCountField, kZoneTableField);
  const u32 sources = Clamped(layout->GetStreamSourceCount(), kMaxSources);
  const u32 channels = Clamped(layout->GetStreamChannelCount(), kSlodMaxStreamChannels);
  // One slot more than there are channels, so two channels get three slots. Without channels there
  // are no slots, and no stream players are made.
  const u32 slots = channels ? channels + 1 : 0;

  // One block: the object, then each array on a 16-byte boundary.
  u64 at = Align16(sizeof(CSlodPlayer));
  // The offsets are 64-bit and the counts are widened before the multiplication, so large counts
  // cannot wrap the total. When an array is added, its offset here and its placement below must
  // use the same element type and count.
  const u64 bankAt = at;
  at = Align16(at + sizeof(S_SLOD_BANK_ENTRY) * u64{banks});
  const u64 emitterAt = at;
  at = Align16(at + sizeof(S_SLOD_EMITTER_STATE) * u64{emitters});
  const u64 areaAt = at;
  at = Align16(at + sizeof(S_SLOD_AREA_STATE) * u64{areas});
  const u64 sourceAt = at;
  at = Align16(at + sizeof(S_SLOD_STREAM_SOURCE) * u64{sources});
  const u64 channelAt = at;
  at = Align16(at + sizeof(S_SLOD_CHANNEL_STATE) * u64{channels});
  const u64 slotAt = at;
  at = Align16(at + sizeof(S_SLOD_STREAM_SLOT) * u64{slots});
  const u64 zoneAt = at;
  at = Align16(at + sizeof(S_SLOD_ZONE_STATE) * u64{zones});

  static constexpr orgl::S_ALLOCATION_INFO kInfo = orgl::AllocInfo(orgl::kAllocTagSound);
  u8* block = static_cast<u8*>(allocator->AllocAligned(at, 16, &kInfo));
  if (!block) return nullptr;
  auto* p = new (block) CSlodPlayer();
  p->m_allocator = allocator;
  p->m_device = device;
  p->m_effects = effects;
  p->m_layout = layout;
  // The arrays live in the object's own block and are never deleted one by one. An empty array
  // still gets a pointer, which may equal the start of the next array, so code must go by the
  // counts and not test for null.
  p->m_banks = new (block + bankAt) S_SLOD_BANK_ENTRY[banks];
  p->m_bankCount = banks;
  p->m_emitters = new (block + emitterAt) S_SLOD_EMITTER_STATE[emitters];
  p->m_emitterCount = emitters;
  p->m_areas = new (block + areaAt) S_SLOD_AREA_STATE[areas];
  p->m_areaCount = areas;
  p->m_sources = new (block + sourceAt) S_SLOD_STREAM_SOURCE[sources];
  p->m_sourceCount = sources;
  p->m_channels = new (block + channelAt) S_SLOD_CHANNEL_STATE[channels];
  p->m_channelCount = channels;
  p->m_streamSlots = new (block + slotAt) S_SLOD_STREAM_SLOT[slots];
  p->m_slotCount = slots;
  p->m_zones = new (block + zoneAt) S_SLOD_ZONE_STATE[zones];
  p->m_zoneCount = zones;
  // Init has already released any stream players it made, and no reference on the layout is held
  // yet, so the object and its block are all that is left to undo. Release would be wrong here, as
  // it also gives back a layout reference.
  if (!p->Init()) {
    p->~CSlodPlayer();
    allocator->Free(block);
    return nullptr;
  }
  // Counted only once nothing can fail any more. Release gives it back.
  ++layout->m_refCount;
  p->m_refCount = 1;
  return p;
}

// Fails only when a stream player cannot be made. A bad record is marked invalid and keeps its
// place, so indices into the state arrays stay the same as in the layout.
bool CSlodPlayer::Init() {
  // Comes before the emitters, whose first countdowns are drawn from it. Without a system the seed
  // is 0 and the draws are the same each time.
  m_random.seed = orgl::g_pSystem ? static_cast<u32>(orgl::g_pSystem->GetCounter()) : 0u;
  RefreshListener();
  for (u32 i = 0; i < m_bankCount; ++i) m_banks[i] = {};
  for (u32 i = 0; i < m_sourceCount; ++i) m_sources[i] = {};
  for (u32 s = 0; s < kSlodAmbienceSlots; ++s) {
    m_slots[s] = {};
    if (const S_SLOD_SLOT_DEFAULT* d = m_layout->GetSlotDefault(static_cast<i32>(s))) {
      m_slots[s].defaultBank = d->bankIndex;
      m_slots[s].defaultWave = d->waveIndex;
    }
  }
  for (u32 c = 0; c < m_channelCount; ++c) {
    m_channels[c] = {};
    if (const S_SLOD_STREAM_CHANNEL* e = m_layout->GetStreamChannel(static_cast<i32>(c))) {
      m_channels[c].defaultSource = e->defaultSource;
      m_channels[c].defaultGain = e->defaultGain;
      m_channels[c].defaultFadeMs = e->defaultFadeMs;
    }
  }
  for (u32 s = 0; s < m_slotCount; ++s) {
    m_streamSlots[s] = {};
    m_streamSlots[s].player = orgl::CreateSoundStreamPlayer(m_device, nullptr);
    if (!m_streamSlots[s].player) {
      // Slot s has no player, so only the ones before it are released. The pointers are cleared so
      // that nothing can release them twice.
      for (u32 k = 0; k < s; ++k) {
        orgl::ReleaseOwnedResource(m_streamSlots[k].player);
        m_streamSlots[k].player = nullptr;
      }
      return false;
    }
  }
  // Working space for all three loops below. Each shape query fills it and PrepareSlodShape turns
  // it into the record's own prepared shape.
  S_SLOD_SHAPE block;
  for (u32 i = 0; i < m_emitterCount; ++i) {
    S_SLOD_EMITTER_STATE& e = m_emitters[i];
    e.record = m_layout->GetEmitter(static_cast<i32>(i));
    // The order matters: the shape is asked for only if the record exists, and prepared only if
    // the query filled the block.
    if (!e.record || !m_layout->GetEmitterShape(static_cast<i32>(i), &block) || !PrepareSlodShape(block, &e.shape)) {
      e.flags = kSlodStateInvalid;
      continue;
    }
    const bool silent = (e.record->flags & kSlodEmitterSilent) != 0;
    // Level and target start out equal, so no fade is pending. A silent emitter stays disabled at
    // 0 until FadeInEmitter raises its target and enables it.
    e.fadeLevel = e.fadeTarget = silent ? 0.0f : 1.0f;
    e.flags = silent ? 0u : kSlodStateEnabled;
    if (e.shape.translationOnly) e.flags |= kSlodStateTranslationOnly;
    if (e.record->repeatMinMs != 0 || e.record->repeatSpanMs != 0) {
      // A span of 0 adds nothing.
      const u32 span = e.record->repeatSpanMs;
      // A minimum of 100 and a span of 50 give a first wait of 100 to 149 ms, since the remainder
      // never reaches the span. The test of the span also avoids a division by zero.
      e.countdown = e.record->repeatMinMs + (span ? m_random.Next() % span : 0u);
    }
  }
  for (u32 i = 0; i < m_areaCount; ++i) {
    S_SLOD_AREA_STATE& a = m_areas[i];
    a.record = m_layout->GetArea(static_cast<i32>(i));
    if (!a.record || !m_layout->GetAreaShape(static_cast<i32>(i), &block) || !PrepareSlodShape(block, &a.shape)) {
      a.flags = kSlodStateInvalid;
      continue;
    }
    a.flags = (a.record->flags & kSlodAreaDisabled) ? 0u : kSlodStateEnabled;
    if (a.shape.translationOnly) a.flags |= kSlodStateTranslationOnly;
  }
  for (u32 i = 0; i < m_zoneCount; ++i) {
    S_SLOD_ZONE_STATE& z = m_zones[i];
    z.record = m_layout->GetZone(static_cast<i32>(i));
    if (!z.record || !m_layout->GetZoneShape(static_cast<i32>(i), &block) || !PrepareSlodShape(block, &z.shape)) {
      z.flags = kSlodStateInvalid;
      continue;
    }
    z.flags = (z.record->flags & kSlodZoneDisabled) ? 0u : kSlodStateEnabled;
    if (z.shape.translationOnly) z.flags |= kSlodStateTranslationOnly;
  }
  // A new player is stopped and at level 0. FadeIn is what sets it running.
  m_fadeLevel = m_fadeTarget = 0.0f;
  m_fadeTimeLeft = 0;
  m_flags &= ~kRunning;
  return true;
}

// The allocator and the layout are copied out first, because the members are gone once the
// destructor has run. The layout goes last, as the player's states point at its records. Nothing
// may touch the player after this.
void CSlodPlayer::Release() {
  Reset();
  orgl::IMemoryAllocator* allocator = m_allocator;
  CSlodData* layout = m_layout;
  this->~CSlodPlayer();
  allocator->Free(this);
  if (layout) orgl::ReleaseOwnedResource(layout);
}

void CSlodPlayer::RefreshListener() {
  // Without a device the last known listener stays in place.
  if (COrslDeviceCore* device = m_device ? m_device->GetLibraryDevice() : nullptr)
    (void)OrslDeviceGetListener(device, &m_listener);
}

// ---- stopping -------------------------------------------------------------------------------------

void CSlodPlayer::StopVoice(u32* voice, u32 mode) {
  // Zero stands for no voice. The handle is set back to zero after the stop, so a second call does
  // nothing.
  if (*voice == 0) return;
  if (COrslSeManager* se = m_effects->GetLibraryManager()) {
    (void)OrslSeStopVoice(se, *voice, mode, 0);
    (void)OrslSeReleaseHandle(se, *voice);
  }
  *voice = 0;
}

// Empties the slot but keeps its stream player for later use, while Reset gives the player up too.
// The stream is stopped before the reference on its set is dropped, so the set is not let go while
// it still plays.
void CSlodPlayer::StopStreamSlot(S_SLOD_STREAM_SLOT* slot) {
  if (slot->player) {
    const SOrslStreamStopBlock stop{0, 0, 0};
    (void)OrslStreamStop(slot->player->GetLibraryPlayer(), &stop);
  }
  slot->owner = -1;
  slot->zone = -1;
  if (slot->set) orgl::ReleaseResourceRef(slot->set);
  slot->set = nullptr;
  slot->streamIndex = -1;
}

// Silences the player but leaves its stream players and the sources' sets in place, so a later
// FadeIn can run it again.
void CSlodPlayer::StopEverything() {
  for (u32 i = 0; i < m_emitterCount; ++i) StopVoice(&m_emitters[i].voice, kSeStopNow);
  for (u32 i = 0; i < m_areaCount; ++i) StopVoice(&m_areas[i].voice, kSeStopNow);
  for (S_SLOD_AMBIENCE_SLOT& s : m_slots) {
    // A slot without a voice keeps its bank and wave. They are cleared only where a sound was
    // really cut off.
    if (s.voice == 0) continue;
    StopVoice(&s.voice, kSeStopNow);
    s.bank = s.wave = -1;  // the next update starts the slot's sound afresh
  }
  for (u32 i = 0; i < m_slotCount; ++i) StopStreamSlot(&m_streamSlots[i]);
  for (u32 c = 0; c < m_channelCount; ++c) {
    m_channels[c].zone = -1;
    m_channels[c].holdTimer = 0;
    m_channels[c].current = m_channels[c].fading = -1;
  }
  m_fadeLevel = m_fadeTarget = 0.0f;
  m_fadeTimeLeft = 0;
  m_flags &= ~kRunning;
}

// Gives up everything held outside the player's own block. Afterwards the stream slots have no
// players, and since only Init makes them, this is not a way to restart.
void CSlodPlayer::Reset() {
  for (u32 i = 0; i < m_emitterCount; ++i) StopVoice(&m_emitters[i].voice, kSeStopNow);
  for (u32 i = 0; i < m_areaCount; ++i) StopVoice(&m_areas[i].voice, kSeStopNow);
  for (S_SLOD_AMBIENCE_SLOT& s : m_slots) {
    if (s.voice == 0) continue;
    StopVoice(&s.voice, kSeStopNow);
    s.bank = s.wave = -1;
  }
  for (u32 i = 0; i < m_slotCount; ++i) {
    S_SLOD_STREAM_SLOT& slot = m_streamSlots[i];
    // The player goes before the set it may still be playing from.
    if (slot.player) orgl::ReleaseOwnedResource(slot.player);
    slot.player = nullptr;
    if (slot.set) orgl::ReleaseResourceRef(slot.set);
    slot.set = nullptr;
    slot.streamIndex = -1;
  }
  for (u32 c = 0; c < m_channelCount; ++c) m_channels[c].zone = -1;
  // A source holds its own reference on its set, apart from the one a slot holds, so both have to
  // be dropped.
  for (u32 i = 0; i < m_sourceCount; ++i) {
    if (m_sources[i].set) orgl::ReleaseResourceRef(m_sources[i].set);
    m_sources[i].set = nullptr;
  }
  m_flags &= ~kRunning;
}

// ---- operations -----------------------------------------------------------------------------------

bool CSlodPlayer::SetBank(i32 bank, u8 kind, u8 slot) {
  // The sign is tested before the cast, which would turn a negative index into a large one.
  if (bank < 0 || static_cast<u32>(bank) >= m_bankCount) return false;
  m_banks[bank] = {kind, slot};
  return true;
}

// With a time given, only the target changes and the level stays where it is, so a call in the
// middle of a fade-out goes on from the current level and does not jump.
bool CSlodPlayer::FadeIn(u32 ms) {
  if (!m_layout) return false;
  m_fadeTarget = 1.0f;
  m_fadeTimeLeft = ms;
  if (ms == 0) m_fadeLevel = 1.0f;
  m_flags |= kRunning;
  return true;
}

bool CSlodPlayer::FadeOut(u32 ms) {
  if (!m_layout) return false;
  // A stopped player is already silent, so the call succeeds without setting up a fade.
  if (!IsRunning()) return true;
  if (ms == 0) {
    StopEverything();
    return true;
  }
  // The running flag stays set here: a timed fade is only begun, and unlike a fade of 0 ms it has
  // stopped nothing when the call returns.
  m_fadeTarget = 0.0f;
  m_fadeTimeLeft = ms;
  return true;
}

// Also turns on an emitter that the layout marked silent, since it sets the enabled flag along
// with the target.
bool CSlodPlayer::FadeInEmitter(i32 emitter, u32 ms) {
  if (emitter < 0 || static_cast<u32>(emitter) >= m_emitterCount) return false;
  S_SLOD_EMITTER_STATE& e = m_emitters[emitter];
  e.fadeTarget = 1.0f;
  e.fadeTimeLeft = ms;
  if (ms == 0) e.fadeLevel = 1.0f;
  e.flags |= kSlodStateEnabled;
  return true;
}

bool CSlodPlayer::AreaContains(i32 area, const orgl::S_FLOAT_VECTOR4& position) const {
  if (area < 0 || static_cast<u32>(area) >= m_areaCount) return false;
  const S_SLOD_AREA_STATE& a = m_areas[area];
  // Tests the given position against the shape itself, so the answer needs no update and is the
  // same for a disabled area.
  return (a.flags & kSlodStateInvalid) == 0 && SlodShapeContains(a.shape, position);
}

u32 CSlodPlayer::GetAreaStatus(i32 area) const {
  if (area < 0 || static_cast<u32>(area) >= m_areaCount) return kSlodAreaStatusBad;
  const S_SLOD_AREA_STATE& a = m_areas[area];
  if (a.flags & kSlodStateInvalid) return kSlodAreaStatusBad;
  if (!(a.flags & kSlodStateEnabled)) return 0;
  u32 status = kSlodAreaStatusEnabled;
  // The state stores being outside, so an enabled area counts as inside until that flag is set.
  // That includes the time right after Init.
  if (!(a.flags & kSlodStateOutside)) status |= kSlodAreaStatusInside;
  // This status bit is set while the area has not been updated. It is the state flag inverted and
  // moved up two places, so renumbering the flag would move the status bit as well.
  status |= (~a.flags & kSlodStateUpdated) << 2;
  bool sounding = false;
  const i32 role = a.record->role;
  // An area with role 4 owns its voice. Roles 0 to 3 share the ambience slot of that number, so
  // the slot's voice counts only if this area is the one holding the slot. Other roles rely on the
  // active flag alone.
  if (role == 4) sounding = a.voice != 0;
  else if (role >= 0 && role < 4) sounding = m_slots[role].area == area && m_slots[role].voice != 0;
  if ((a.flags & kSlodStateActive) || sounding) status |= kSlodAreaStatusSounding;
  return status;
}

const S_SLOD_ONE_SHOT* CSlodPlayer::GetAreaOneShots(i32 area, u32* count) const {
  // Cleared first, so a bad index leaves a count of 0 beside the null result.
  if (count) *count = 0;
  if (area < 0 || static_cast<u32>(area) >= m_areaCount) return nullptr;
  return m_layout->GetAreaOneShots(area, count);
}
