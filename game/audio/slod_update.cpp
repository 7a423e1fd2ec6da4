// The sound layout's frame: the level fade, emitters, areas with the
// ambience slots, zone distances and the stream channels.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "game/audio/se_manager.h"
#include "game/audio/slod_player.h"
#include "sound/engine_sound.h"
#include "sound/sound_containers.h"
#include "sound/stream_player_core.h"

namespace slodupdate {

// Both descriptor plays in this file pass this constant as their last argument; the sound itself
// is named by the bank and wave fields of the descriptor.
constexpr u32 kNoSeId = 65535;
constexpr u8 kNote = 60;
constexpr f32 kDefaultMinDistance = 1.0f, kDefaultMaxDistance = 1000000000.0f;

// A fade step of `ms`; true when it ended this step.
bool FadeStep(f32* level, f32 target, u32* timeLeft, u32 ms) {
  // No fade is running, so the result is false even if the level already rests at its target.
  // Callers can therefore act once, on the very step that ends a fade.
  if (*timeLeft == 0) return false;
  // Taking the whole rest here keeps the division below away from zero and the unsigned
  // subtraction from wrapping. Otherwise the level moves by its share of the remaining gap, which
  // makes the fade linear: from 1 to 0 with 100 ms left, a step of 25 gives 0.75 with 75 ms left,
  // and the next gives 0.5.
  if (ms >= *timeLeft) {
    *level = target;
    *timeLeft = 0;
    return true;
  }
  *level += (target - *level) * static_cast<f32>(ms) / static_cast<f32>(*timeLeft);
  *timeLeft -= ms;
  return false;
}

// The hold timer of an out-of-range (or out-of-area) update; true once it
// has reached the hold time.
bool HoldReached(u32* flags, u32* timer, i32 holdMs, u32 ms) {
  // The first call only arms the timer and does not count its own ms. With a hold of 100 and steps
  // of 40 the timer reads 0, 40, 80, 120, so the fourth call is the first to return true; a hold
  // of 0 is reached on the first call. The caller must clear kSlodStateHolding when the listener
  // comes back, or the next absence carries on from the old count.
  if (*flags & kSlodStateHolding) {
    *timer += ms;
  } else {
    *flags |= kSlodStateHolding;
    *timer = 0;
  }
  // A negative hold counts as zero; cast directly to unsigned it would become an enormous wait.
  return *timer >= static_cast<u32>(std::max(holdMs, 0));
}

inline f32 Distance(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
  const f32 x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return std::sqrt(x * x + y * y + z * z);
}

}  // namespace slodupdate

bool CSlodPlayer::BankUsable(i32 bank, i32 wave) const {
  // The sign tests come before the cast and the range test before the lookups, so m_banks is read
  // only with a valid index. A negative index is how a layout entry says it has no sound.
  return bank >= 0 && static_cast<u32>(bank) < m_bankCount && wave >= 0 && m_banks[bank].kind < kSlodUnassigned &&
         m_banks[bank].slot < kSlodUnassigned;
}

// Reads m_banks without a check of its own, so the caller must have passed the same bank and wave
// through BankUsable first. The result is false when there is no manager or the manager refuses
// the descriptor.
bool CSlodPlayer::Play2d(i32 bank, i32 wave, f32 volume, f32 pitch, u32* voice) {
  if (!g_pSeManager) return false;
  SSePlayParam d{};
  d.common.group = m_banks[bank].kind;
  d.common.bank = m_banks[bank].slot;
  d.common.sound = static_cast<u8>(wave);
  d.common.note = slodupdate::kNote;
  d.common.volume = volume;
  d.common.pitch = pitch;
  return g_pSeManager->PlayDescriptor(d, voice, slodupdate::kNoSeId) != 0;
}

// ---- the frame ---------------------------------------------------------------------------------------

bool CSlodPlayer::Update(u32 ms) {
  // Only a missing layout makes the frame report false. A player that is not running skips its
  // work and still reports true.
  if (!m_layout) return false;
  if (!IsRunning()) return true;
  // Emitters, areas and zones all measure from m_listener, so it has to be refreshed before any of
  // them run.
  RefreshListener();
  // Stream slots whose stream has ended: free ones, and fading ones cut loose.
  for (u32 i = 0; i < m_slotCount; ++i) {
    S_SLOD_STREAM_SLOT& s = m_streamSlots[i];
    if (!s.player || (OrslStreamGetState(s.player->GetLibraryPlayer()) & kOrslStrStarted)) continue;
    // An owned slot is either its channel's current stream or the one being faded out; only the
    // latter may be taken away from the channel here.
    const bool fadingOfOwner = s.owner >= 0 && m_channels[s.owner].fading == static_cast<i32>(i);
    if (s.owner >= 0 && !fadingOfOwner) continue;
    // The slot's reference to the set is given back only now that the stream has ended, and the
    // pointer is cleared so that a later frame does not release it twice.
    if (s.set) orgl::ReleaseResourceRef(s.set);
    s.set = nullptr;
    s.streamIndex = -1;
    // UpdateChannels will not begin another fade on a channel while its fading index is set, so
    // clearing it here is what lets the next change of zone go ahead.
    if (fadingOfOwner) {
      m_channels[s.owner].fading = -1;
      s.owner = -1;
    }
  }
  // Only a level fade that arrives at zero in this step stops everything. A fade to another level
  // goes on to the normal updates, and a level already resting at zero does not stop things again
  // each frame.
  if (slodupdate::FadeStep(&m_fadeLevel, m_fadeTarget, &m_fadeTimeLeft, ms) && m_fadeLevel == 0.0f) {
    StopEverything();
    return true;
  }
  UpdateEmitters(ms);
  UpdateAreas(ms);
  // Has to run before UpdateChannels, which chooses streams by the distances measured here.
  UpdateZones();
  UpdateChannels(ms);
  return true;
}

// ---- emitters ------------------------------------------------------------------------------------------

bool CSlodPlayer::PlaceEmitter(S_SLOD_EMITTER_STATE* e, orgl::S_FLOAT_VECTOR4* position, f32* distance) {
  const S_SLOD_EMITTER& r = *e->record;
  const S_SLOD_PREPARED_SHAPE& s = e->shape;
  const orgl::S_FLOAT_VECTOR4& p = m_listener.position;
  const orgl::S_FLOAT_VECTOR4& top = m_listener.top;
  bool found = false;
  bool ownDistance = false;
  if (s.block.kind == eSLOD_SHAPE_POINT) {
    *position = {s.block.point->x, s.block.point->y, s.block.point->z, 1.0f};
    found = true;
  } else if (r.ringOuter > 0.0f) {
    // A draw advances m_random and lands somewhere new on each call. That is why
    // UpdateEmitterVoice does not call this method for emitters with a ring.
    switch (s.block.kind) {
      case eSLOD_SHAPE_LINE_SET: found = LineSetRandomInRing(s, p, r.ringInner, r.ringOuter, &m_random, position); break;
      case eSLOD_SHAPE_BOX: found = BoxRandomInRing(s, p, r.ringInner, r.ringOuter, &m_random, position); break;
      case eSLOD_SHAPE_PRISM: found = PrismRandomInRing(s, p, r.ringInner, r.ringOuter, &m_random, position); break;
      default: found = false; break;  // a sheet with a ring never starts
    }
  } else if (r.flags & kSlodEmitterNearestPoint) {
    f32 d = -1.0f;
    switch (s.block.kind) {
      case eSLOD_SHAPE_LINE_SET: d = LineSetNearestPoint(s, p, position); break;
      case eSLOD_SHAPE_BOX: d = BoxNearestPoint(s, p, position); break;
      case eSLOD_SHAPE_SHEET: d = SheetNearestPoint(s, p, position); break;
      case eSLOD_SHAPE_PRISM: d = PrismNearestPoint(s, p, position); break;
      default: break;
    }
    // The nearest-point functions return the distance themselves, with a negative value for no
    // result. That value is kept, so the measurement at the end is skipped.
    found = d >= 0.0f;
    ownDistance = true;
    *distance = d;
  } else {
    // Line sets and sheets weigh in the listener's top vector to find a spread point, while boxes
    // and prisms use their nearest point here too.
    switch (s.block.kind) {
      case eSLOD_SHAPE_LINE_SET: found = LineSetSpreadPoint(s, p, top, position); break;
      case eSLOD_SHAPE_BOX: found = BoxNearestPoint(s, p, position) >= 0.0f; break;
      case eSLOD_SHAPE_SHEET: found = SheetSpreadPoint(s, p, top, position); break;
      case eSLOD_SHAPE_PRISM: found = PrismNearestPoint(s, p, position) >= 0.0f; break;
      default: break;
    }
  }
  if (found && !ownDistance) *distance = slodupdate::Distance(p, *position);
  return found;
}

// Returns false whenever no voice was started. UpdateEmitters then leaves the countdown alone, so
// the start is tried again on the next frame.
bool CSlodPlayer::StartEmitter(S_SLOD_EMITTER_STATE* e, f32 level) {
  const S_SLOD_EMITTER& r = *e->record;
  if (!BankUsable(r.bankIndex, r.waveIndex)) return false;
  if (r.flags & kSlodEmitter2D) return Play2d(r.bankIndex, r.waveIndex, level * r.volume, r.pitch, &e->voice);
  orgl::S_FLOAT_VECTOR4 position;
  f32 distance = 0.0f;
  if (!PlaceEmitter(e, &position, &distance)) return false;
  // The range is tested before the play call, so a sound beyond its audible range takes no voice
  // at all.
  if ((r.flags & kSlodEmitterRangeCut) && distance > r.audibleRange) return false;
  if (!g_pSeManager) return false;
  SSePlayParam3d d{};
  d.common.group = m_banks[r.bankIndex].kind;
  d.common.bank = m_banks[r.bankIndex].slot;
  d.common.sound = static_cast<u8>(r.waveIndex);
  d.common.note = slodupdate::kNote;
  d.common.volume = level * r.volume;
  d.common.pitch = r.pitch;
  d.placement.position[0] = position.x;
  d.placement.position[1] = position.y;
  d.placement.position[2] = position.z;
  d.placement.position[3] = 1.0f;
  // Without its own distances an emitter gets the defaults, and the mode bit that marks the
  // distances as its own stays clear.
  const bool own = (r.flags & kSlodEmitterOwnDistances) != 0;
  d.placement.minDistance = own ? r.minDistance : slodupdate::kDefaultMinDistance;
  d.placement.maxDistance = own ? r.maxDistance : slodupdate::kDefaultMaxDistance;
  const u32 mode = (own ? kSePlayDistances : 0u) | ((r.flags & kSlodEmitterNearestPoint) ? kSePlayNoPan : 0u);
  if (g_pSeManager->PlayDescriptor3d(mode, &d, &e->voice, slodupdate::kNoSeId) == 0) return false;
  // Kept because a ring emitter stays where it was drawn, and later range tests measure to this
  // point.
  e->lastPosition = position;
  return true;
}

// Brings a live voice up to date with the listener and the level. For a placed voice a false
// result means it could not be steered, and UpdateEmitters stops it; outOfRange may be null when
// the caller has no use for it.
bool CSlodPlayer::UpdateEmitterVoice(S_SLOD_EMITTER_STATE* e, u32 voice, f32 level, bool* outOfRange) {
  if (outOfRange) *outOfRange = false;
  if (!e->record || (e->record->flags & kSlodEmitterUnsteered)) return false;
  const S_SLOD_EMITTER& r = *e->record;
  const f32 volume = level * r.volume;
  if (r.flags & kSlodEmitter2D) {
    if (g_pSeManager) (void)g_pSeManager->SetVolumeScaled(voice, volume);
    return true;
  }
  bool out = false;
  // A ring voice keeps its first position, since placing it again would make it jump to a new
  // random point every frame. Only its distance to the listener is checked.
  if (r.ringOuter > 0.0f) {
    out = (r.flags & kSlodEmitterRangeCut) && slodupdate::Distance(m_listener.position, e->lastPosition) > r.audibleRange;
  } else {
    orgl::S_FLOAT_VECTOR4 position;
    f32 distance = 0.0f;
    if (!PlaceEmitter(e, &position, &distance)) return false;
    out = (r.flags & kSlodEmitterRangeCut) && distance > r.audibleRange;
    SSe3dParams params{};
    params.position[0] = position.x;
    params.position[1] = position.y;
    params.position[2] = position.z;
    params.position[3] = 1.0f;
    COrslSeManager* se = m_effects->GetLibraryManager();
    if (!se || OrslSeSet3dParams(se, voice, &params, kSe3dPosition) != kOrslOk) return false;
  }
  if (g_pSeManager) (void)g_pSeManager->SetVolumeScaled(voice, volume);
  if (outOfRange) *outOfRange = out;
  return true;
}

void CSlodPlayer::UpdateEmitters(u32 ms) {
  COrslSeManager* se = m_effects->GetLibraryManager();
  for (u32 i = 0; i < m_emitterCount; ++i) {
    S_SLOD_EMITTER_STATE& e = m_emitters[i];
    if (e.flags & kSlodStateInvalid) continue;
    // Ended voices are collected before the enabled test, so a disabled emitter gives its handle
    // back as well. A voice whose state cannot be read is treated as ended.
    if (e.voice) {
      u32 state = 0;
      if (!se || OrslSeGetVoiceState(se, e.voice, &state) != kOrslOk || state == kSeVoiceEnded) {
        if (se) (void)OrslSeReleaseHandle(se, e.voice);
        e.voice = 0;
      }
    }
    if (!(e.flags & kSlodStateEnabled)) continue;
    // When the emitter's own fade arrives at zero the emitter is switched off, not merely silent,
    // and it stays off until something sets the enabled flag again.
    if (slodupdate::FadeStep(&e.fadeLevel, e.fadeTarget, &e.fadeTimeLeft, ms) && e.fadeLevel == 0.0f) {
      StopVoice(&e.voice, kSeStopNow);
      e.flags &= ~kSlodStateEnabled;
      continue;
    }
    // The two fades multiply: an emitter at 0.5 in a layout at 0.5 plays at 0.25 of its volume.
    const f32 level = e.fadeLevel * m_fadeLevel;
    const S_SLOD_EMITTER& r = *e.record;
    const bool flat = (r.flags & kSlodEmitter2D) != 0;
    const E_SLOD_SHAPE kind = e.shape.block.kind;
    // A placed voice is held or stopped by its distance to the listener. Coming back into range
    // clears the hold, so the next departure has the full hold time again.
    if (e.voice && !flat) {
      bool out = false;
      if (!UpdateEmitterVoice(&e, e.voice, level, &out)) {
        StopVoice(&e.voice, 0);
      } else if (!out) {
        e.flags &= ~kSlodStateHolding;
      } else if (slodupdate::HoldReached(&e.flags, &e.holdTimer, r.holdMs, ms)) {
        StopVoice(&e.voice, 0);
      }
      continue;
    }
    // A 2D voice has no distance, so being inside the shape decides whether it is kept.
    if (e.voice) {
      if (SlodShapeContains(e.shape, m_listener.position)) {
        e.flags &= ~kSlodStateHolding;
      } else if (slodupdate::HoldReached(&e.flags, &e.holdTimer, r.holdMs, ms)) {
        StopVoice(&e.voice, 0);
      }
      // The stop above may have cleared the handle, so it is tested again before the volume is
      // set.
      if (e.voice) (void)UpdateEmitterVoice(&e, e.voice, level, nullptr);
      continue;
    }
    // A 2D emitter starts only while the listener is inside its shape, so points and line sets do
    // not start one. Skipping ahead here also freezes the countdown while the listener is outside.
    if (flat) {
      if (kind == eSLOD_SHAPE_POINT || kind == eSLOD_SHAPE_LINE_SET) continue;
      if (!SlodShapeContains(e.shape, m_listener.position)) continue;
    }
    // Reached only without a voice, so the countdown measures the silence between sounds rather
    // than the time between starts. With no repeat times it is left as it is, and the emitter may
    // start again as soon as its voice has ended.
    if (e.countdown <= ms) {
      if (StartEmitter(&e, level)) {
        e.flags &= ~kSlodStateHolding;
        if (r.repeatMinMs != 0 || r.repeatSpanMs != 0) {
          const u32 span = r.repeatSpanMs;
          // A minimum of 2000 and a span of 500 give a pause of 2000 to 2499 ms. A span of zero
          // must skip the modulo, which would divide by zero.
          e.countdown = r.repeatMinMs + (span ? m_random.Next() % span : 0u);
        }
      }
    } else {
      e.countdown -= ms;
    }
  }
}

// ---- areas and ambience slots -------------------------------------------------------------------------

void CSlodPlayer::UpdateAreas(u32 ms) {
  // Minus one means no area wants the slot. The list needs one entry per slot: if the array grew,
  // the added entries would be zero and name area 0 as the winner.
  i32 winner[kSlodAmbienceSlots] = {-1, -1, -1, -1};
  for (u32 i = 0; i < m_areaCount; ++i) {
    S_SLOD_AREA_STATE& a = m_areas[i];
    if ((a.flags & kSlodStateInvalid) || !(a.flags & kSlodStateEnabled)) continue;
    const S_SLOD_AREA& r = *a.record;
    // An area with neither flag is not tested against its shape, so its active state stays as it
    // was set elsewhere.
    const bool tested = (r.flags & (kSlodAreaInside | kSlodAreaOutside)) != 0;
    const bool inside = tested && SlodShapeContains(a.shape, m_listener.position);
    if (r.flags & kSlodAreaInside) {
      if (inside) {
        a.flags = (a.flags | kSlodStateActive) & ~kSlodStateHolding;
      } else if (slodupdate::HoldReached(&a.flags, &a.holdTimer, r.holdMs, ms)) {
        a.flags &= ~kSlodStateActive;
      }
    } else if (r.flags & kSlodAreaOutside) {
      // The mirror of the case above: being outside activates the area, and the hold time runs
      // while the listener is inside.
      if (!inside) {
        a.flags = (a.flags | kSlodStateActive) & ~kSlodStateHolding;
      } else if (slodupdate::HoldReached(&a.flags, &a.holdTimer, r.holdMs, ms)) {
        a.flags &= ~kSlodStateActive;
      }
    }
    a.flags |= kSlodStateOutside | kSlodStateUpdated;
    if (inside) a.flags &= ~kSlodStateOutside;

    if (a.flags & kSlodStateActive) {
      if (r.role >= 0 && r.role < static_cast<i32>(kSlodAmbienceSlots)) {
        i32& w = winner[r.role];
        // The lower priority number wins, and a tie keeps the earlier area. Priorities 5, 3, 3
        // give the second area.
        if (w < 0 || r.priority < m_areas[w].record->priority) w = static_cast<i32>(i);
      } else if (r.role == 4) {
        if (a.voice) {
          if (g_pSeManager) (void)g_pSeManager->SetVolumeScaled(a.voice, m_fadeLevel);
        } else if (BankUsable(r.bankIndex, r.waveIndex)) {
          (void)Play2d(r.bankIndex, r.waveIndex, m_fadeLevel, 0.0f, &a.voice);
        }
      }
    } else if (a.voice) {
      StopVoice(&a.voice, 0);
    }
  }
  // Slots are settled only after all areas have competed. A slot without a winner is updated too,
  // since that is how it returns to its default sound.
  for (u32 s = 0; s < kSlodAmbienceSlots; ++s) (void)UpdateAmbienceSlot(s, winner[s]);
}

// Makes the slot play the sound of the given area, or its default sound for -1, and restarts the
// voice only when the sound really changes.
bool CSlodPlayer::UpdateAmbienceSlot(u32 s, i32 area) {
  if (s >= kSlodAmbienceSlots) return false;
  if (area < 0 || static_cast<u32>(area) >= m_areaCount) area = -1;
  S_SLOD_AMBIENCE_SLOT& slot = m_slots[s];
  if (slot.area == area && slot.voice) {
    if (g_pSeManager) (void)g_pSeManager->SetVolumeScaled(slot.voice, m_fadeLevel);
    return true;
  }
  i32 bank = slot.defaultBank, wave = slot.defaultWave;
  if (area >= 0) {
    bank = m_areas[area].record->bankIndex;
    wave = m_areas[area].record->waveIndex;
  }
  // Two areas can name the same bank and wave. Walking from one to the other then keeps the voice
  // running and only records the new area, so the sound does not begin again.
  if (bank == slot.bank && wave == slot.wave) {
    if (slot.voice) {
      if (g_pSeManager) (void)g_pSeManager->SetVolumeScaled(slot.voice, m_fadeLevel);
      slot.area = area;
      return true;
    }
    // With no sound named there is nothing to start. Otherwise the slot has a sound but no voice,
    // and the code goes on to try the start again.
    if (slot.bank < 0 || slot.wave < 0) return true;
  } else {
    slot.bank = bank;
    slot.wave = wave;
  }
  StopVoice(&slot.voice, 0);
  if (BankUsable(slot.bank, slot.wave)) (void)Play2d(slot.bank, slot.wave, m_fadeLevel, 0.0f, &slot.voice);
  slot.area = area;
  return true;
}

// ---- zones and stream channels ------------------------------------------------------------------------

void CSlodPlayer::UpdateZones() {
  const orgl::S_FLOAT_VECTOR4& p = m_listener.position;
  for (u32 i = 0; i < m_zoneCount; ++i) {
    S_SLOD_ZONE_STATE& z = m_zones[i];
    // A negative distance marks a zone that was not measured this frame, and UpdateChannels passes
    // over it. Resetting it first keeps a disabled zone from competing with an old distance.
    z.distance = -1.0f;
    if ((z.flags & kSlodStateInvalid) || !(z.flags & kSlodStateEnabled)) continue;
    const S_SLOD_PREPARED_SHAPE& s = z.shape;
    switch (s.block.kind) {
      case eSLOD_SHAPE_POINT: {
        const orgl::S_FLOAT_VECTOR4 point{s.block.point->x, s.block.point->y, s.block.point->z, 1.0f};
        z.distance = slodupdate::Distance(p, point);
        break;
      }
      case eSLOD_SHAPE_LINE_SET: z.distance = LineSetDistance(s, p); break;
      case eSLOD_SHAPE_BOX: z.distance = BoxDistance(s, p); break;
      case eSLOD_SHAPE_SHEET: z.distance = SheetDistance(s, p); break;
      case eSLOD_SHAPE_PRISM: z.distance = PrismDistance(s, p); break;
    }
  }
}

// Searches in layout order and returns the first item for the channel, so later items of the same
// zone and channel have no effect here. The zone must be negative or a valid index.
const S_SLOD_ZONE_ITEM* CSlodPlayer::FirstItem(i32 zone, u32 channel) const {
  if (zone < 0) return nullptr;
  const S_SLOD_ZONE& r = *m_zones[zone].record;
  for (u32 n = 0; n < r.itemCount; ++n) {
    const S_SLOD_ZONE_ITEM* item = m_layout->GetZoneItem(zone, n);
    if (!item) return nullptr;  // the rest lies outside the chunk
    if (item->channel == channel) return item;
  }
  return nullptr;
}

// The volume factor a zone gives a stream on this channel; no zone means the channel's default
// gain. With falloff the factor drops linearly and the item's gain is not used: a falloff of 10 at
// distance 4 gives 0.6, and from 10 onwards 0.
f32 CSlodPlayer::ItemFactor(i32 zone, u32 channel, const S_SLOD_CHANNEL_STATE& c) const {
  if (zone < 0) return c.defaultGain;
  const S_SLOD_ZONE_ITEM* item = FirstItem(zone, channel);
  if (!item) return 0.0f;
  const S_SLOD_ZONE_STATE& z = m_zones[zone];
  const f32 falloff = z.record->falloff;
  if ((item->flags & kSlodItemFalloff) && falloff > 0.0f)
    return z.distance < falloff ? (falloff - z.distance) / falloff : 0.0f;
  return item->gain;
}

void CSlodPlayer::SetSlotVolume(i32 slot, f32 volume) {
  if (slot < 0 || !m_streamSlots[slot].player) return;
  (void)OrslStreamSetPlayVolume(m_streamSlots[slot].player->GetLibraryPlayer(), volume, 0);
}

void CSlodPlayer::UpdateChannels(u32 ms) {
  // One starting value is listed for each channel. If the array grew, the added channels would
  // start with gain 0 and zone 0 instead of 1 and -1.
  f32 gain[kSlodMaxStreamChannels] = {1.0f, 1.0f, 1.0f};
  i32 chosen[kSlodMaxStreamChannels] = {-1, -1, -1};
  for (u32 zi = 0; zi < m_zoneCount; ++zi) {
    const S_SLOD_ZONE_STATE& z = m_zones[zi];
    if (z.distance < 0.0f) continue;
    const S_SLOD_ZONE& r = *z.record;
    for (u32 n = 0; n < r.itemCount; ++n) {
      const S_SLOD_ZONE_ITEM* item = m_layout->GetZoneItem(static_cast<i32>(zi), n);
      if (!item) break;
      const u32 ch = item->channel;
      if (ch >= m_channelCount) continue;
      const bool falloff = (item->flags & kSlodItemFalloff) && r.falloff > 0.0f;
      // Attenuators only scale the channel's gain and do not compete to be its zone. Several of
      // them multiply together.
      if (item->flags & kSlodItemAttenuator) {
        if (falloff) {
          // The gain moves from the item's value at the zone to 1 at the edge of the falloff. With
          // falloff 10 and item gain 0.2, distance 5 gives 0.5 * 0.8 + 0.2 = 0.6.
          if (r.falloff >= z.distance) gain[ch] *= (z.distance / r.falloff) * (1.0f - item->gain) + item->gain;
        } else if (std::fabs(z.distance) <= orgl::kMathsEpsilon) {
          gain[ch] *= item->gain;
        }
        continue;
      }
      // The lower priority number wins as it does for areas. Between equals the nearer zone wins,
      // and at equal distance the earlier one stays.
      if (chosen[ch] >= 0) {
        const S_SLOD_ZONE_STATE& other = m_zones[chosen[ch]];
        if (other.record->priority < r.priority ||
            (other.record->priority == r.priority && other.distance <= z.distance))
          continue;
      }
      // Without falloff the reach is zero, so the listener has to be in the zone itself.
      const f32 reach = (item->flags & kSlodItemFalloff) ? r.falloff : 0.0f;
      S_SLOD_CHANNEL_STATE& c = m_channels[ch];
      if (z.distance <= reach) {
        chosen[ch] = static_cast<i32>(zi);
        if (c.zone == static_cast<i32>(zi)) c.holdTimer = 0;
      } else if (c.zone == static_cast<i32>(zi)) {
        c.holdTimer += ms;
        if (c.holdTimer <= r.holdMs) chosen[ch] = static_cast<i32>(zi);
      }
    }
  }
  for (u32 ch = 0; ch < m_channelCount; ++ch) {
    m_lastGain[ch] = gain[ch];
    m_lastChosen[ch] = chosen[ch];
    S_SLOD_CHANNEL_STATE& c = m_channels[ch];
    const i32 z = chosen[ch];
    const f32 g = gain[ch];
    if (z == c.zone && c.current >= 0) {
      // The factor comes from the zone stored in the slot, so a stream that is fading out keeps
      // following its own old zone.
      SetSlotVolume(c.current, m_fadeLevel * g * ItemFactor(m_streamSlots[c.current].zone, ch, c));
      if (c.fading >= 0) SetSlotVolume(c.fading, m_fadeLevel * g * ItemFactor(m_streamSlots[c.fading].zone, ch, c));
      continue;
    }
    // The zone has not changed and has no stream, so there is nothing to do. A channel without a
    // zone goes on, because its default source may still apply.
    if (z == c.zone && c.current < 0 && c.zone >= 0) continue;
    const S_SLOD_ZONE_ITEM* item = FirstItem(z, ch);
    const i32 source = z >= 0 ? (item ? item->source : -1) : c.defaultSource;
    if (source >= 0 && static_cast<u32>(source) < m_sourceCount) {
      // Nothing attaches a stream set to a source, so a named source has
      // nothing to start: the channel stays as it is.
      assert(m_sources[source].set == nullptr);
      continue;
    }
    // Nothing to play for z: the current stream fades out.
    if (c.fading >= 0) continue;
    // The fading place is free at this point, since a channel with a fade still running was
    // skipped above. A channel fades one stream at a time.
    c.fading = c.current;
    c.current = -1;
    // With no stream to fade, the new zone is taken over at once.
    if (c.fading < 0 || !m_streamSlots[c.fading].player) {
      c.zone = z;
      c.holdTimer = 0;
      continue;
    }
    S_SLOD_STREAM_SLOT& fading = m_streamSlots[c.fading];
    SetSlotVolume(c.fading, m_fadeLevel * g * ItemFactor(fading.zone, ch, c));
    // The new zone's fade-in time decides how fast the old stream leaves. Without an item there,
    // the old zone's fade-out time is used, and failing that the channel default.
    u32 fadeMs = c.defaultFadeMs;
    if (item) {
      fadeMs = item->fadeInMs;
    } else if (const S_SLOD_ZONE_ITEM* old = FirstItem(fading.zone, ch)) {
      fadeMs = old->fadeOutMs;
    }
    const SOrslStreamStopBlock stop{0, fadeMs, 0};
    (void)OrslStreamStop(fading.player->GetLibraryPlayer(), &stop);
    // The zone changes only once the fade has begun. Until then the channel still differs from the
    // chosen zone, and the change is tried again every frame.
    c.zone = z;
    c.holdTimer = 0;
  }
}
