// The stream player interface: setters merge into the pending block, the
// device update hands it to the engine.
#include "sound/stream_player.h"

#include <algorithm>

using plat::CriticalSectionLock;

namespace {

// Pending bits that a new play drops: they were asked for before it and must not act on it. A
// pause, resume or stop made after the play sets its bit again.
constexpr u32 kPlayDisplaced = kOrslReqStop | kOrslReqMatrix | kOrslReqPause | kOrslReqResume;

// Runs `f` on the player's pending block under its lock.
template <typename F>
i32 WithPending(COrslStreamPlayer* player, F f) {
  CriticalSectionLock hold(&player->m_lock);
  f(player->m_pending);
  return kOrslOk;
}

// The play block's pair for `layer`, or null.
SOrslLayerLevel* PlayPair(SOrslStrRequest& r, u32 layer) {
  for (u32 i = 0; i < r.play.layerCount; ++i)
    if (r.playLayers[i].layer == layer) return &r.playLayers[i];
  return nullptr;
}

// Overwrites the layer's pair if there is one, else appends. layerCount doubles as the next free
// index, and its bound limits how far playLayers is filled.
void SetPlayPair(SOrslStrRequest& r, u32 layer, f32 level) {
  if (SOrslLayerLevel* pair = PlayPair(r, layer))
    pair->level = level;
  else if (r.play.layerCount < kOrslLayerCount)
    r.playLayers[r.play.layerCount++] = {layer, level};
}

}  // namespace

// ---- the object --------------------------------------------------------------------------

COrslStreamPlayer::COrslStreamPlayer() { plat::InitializeCriticalSection(&m_lock); }

// Release takes m_lock, so the lock must outlive it.
COrslStreamPlayer::~COrslStreamPlayer() {
  Release(false);
  plat::DeleteCriticalSection(&m_lock);
}

// Takes the device lock before the player's, as Release does; the opposite order anywhere could
// deadlock. The core starts before the player registers, so a player whose core failed to start is
// not registered.
i32 COrslStreamPlayer::Init(COrslDeviceCore* device, const SOrslStreamConfig& config) {
  COrslDeviceLock deviceLock(device);
  CriticalSectionLock hold(&m_lock);
  m_device = device;
  OrslClearRequest(&m_pending);
  const i32 started = m_core.Start(device, config);
  if (started != kOrslOk) return started;
  const i32 slot = OrslDeviceRegisterStreamPlayer(device, this);
  if (slot < 0) {
    // No slot was given, so unregistering is skipped. This re-enters m_lock, which a critical
    // section allows its owning thread.
    Release(true);
    return slot;
  }
  m_slot = slot;
  return kOrslOk;
}

void COrslStreamPlayer::Release(bool keepRegistration) {
  if (!keepRegistration) {
    COrslDeviceLock deviceLock(m_device);
    CriticalSectionLock hold(&m_lock);
    if (m_slot >= 0) OrslDeviceUnregisterStreamPlayer(m_device, this);
    m_slot = -1;
  }
  CriticalSectionLock hold(&m_lock);
  // A play not yet posted still owns a file reference; without this the count would never return
  // to 0.
  if ((m_pending.bits & kOrslReqStart) && m_pending.file) m_pending.file->Release();
  OrslClearRequest(&m_pending);
  m_core.Shutdown();
}

// Any result but 0 keeps the block, so later setters merge into it and the next update tries
// again. After 0 it is cleared without releasing the file: the reference taken by OrslStreamPlay
// passes on with the request.
void COrslStreamPlayer::OnDeviceUpdate() {
  CriticalSectionLock hold(&m_lock);
  if (m_core.PostRequestNoEmitter(m_pending, false) == 0) OrslClearRequest(&m_pending);
}

// Makes a play that still waits in the pending block visible in the state, as the core has not
// been given it yet. Call with m_lock held.
u32 COrslStreamPlayer::PendingStartBits() const {
  if (!(m_pending.bits & kOrslReqStart)) return 0;
  return (m_pending.play.flags & kOrslPlayPaused) ? kOrslStrStartPending | kOrslStrPaused : kOrslStrStartPending;
}

void COrslStreamPlayer::SetFilterLowPass(u32 hz) {
  m_pending.filterMask |= 1;
  m_pending.filters[0] = OrslLowPassFilter(hz);
  m_pending.bits |= kOrslReqFilters;
}

// Each layer is used as an index and a shift, so callers check the pairs first. A later call for
// the same layer wins. Needs m_lock held.
void COrslStreamPlayer::SetLayerPairs(u32 count, const SOrslLayerLevel* pairs, u32 fadeMs) {
  SOrslStrRequest& r = m_pending;
  for (u32 i = 0; i < count; ++i) {
    const u32 layer = pairs[i].layer;
    r.layerMask |= 1u << layer;
    r.layerLevels[layer] = pairs[i].level;
    r.layerFadeMs[layer] = fadeMs;
    if (fadeMs == 0 && (r.bits & kOrslReqStart)) SetPlayPair(r, layer, pairs[i].level);
  }
  r.bits |= kOrslReqLayers;
}

// ---- the family ---------------------------------------------------------------------------

u32 OrslStreamGetMemorySize(const SOrslStreamConfig*) { return OrslObjectSize<COrslStreamPlayer>(); }

i32 OrslStreamCreate(COrslStreamPlayer** out, COrslDeviceCore* device, const SOrslStreamConfig* config, void* memory,
                     u32 size) {
  return OrslCreateInBlock(out, device && config, memory, size, OrslStreamGetMemorySize(config),
                           [&](COrslStreamPlayer* player, u8*) { return player->Init(device, *config); });
}

void* OrslStreamDestroy(COrslStreamPlayer* player) { return OrslDestroyInBlock(player); }

i32 OrslStreamGetSlot(COrslStreamPlayer* player) {
  if (!player) return -1;
  CriticalSectionLock hold(&player->m_lock);
  return player->m_slot;
}

i32 OrslStreamGetStatus(COrslStreamPlayer* player, SOrslStrStatus* status) {
  if (!player || !status) return kOrslBadArgument;
  CriticalSectionLock hold(&player->m_lock);
  const i32 result = player->m_core.GetStatus(status, nullptr);
  if (result == kOrslOk) {
    status->state |= player->PendingStartBits();
    status->startSample = -1;
  }
  return result;
}

u32 OrslStreamGetState(COrslStreamPlayer* player) {
  if (!player) return 0;
  CriticalSectionLock hold(&player->m_lock);
  return player->PendingStartBits() | player->m_core.GetState();
}

i32 OrslStreamPlay(COrslStreamPlayer* player, COrslStrFile* file, u32 offset, const SOrslStreamPlayBlock* block) {
  if (!player || !file || !OrslCheckStreamPlayBlock(block)) return kOrslBadArgument;
  return WithPending(player, [&](SOrslStrRequest& r) {
    // The waiting play is replaced and will not reach the core, so its file reference is given
    // back here.
    if ((r.bits & kOrslReqStart) && r.file) r.file->Release();
    file->AddRef();
    r.file = file;
    r.offset = offset;
    r.play = *block;
    std::copy(block->layers, block->layers + block->layerCount, r.playLayers);
    r.play.layers = nullptr;  // the pairs travel in playLayers
    r.bits = (r.bits | kOrslReqStart) & ~kPlayDisplaced;

    // Pending changes that take effect at once become part of the play.
    if ((r.bits & kOrslReqPlayVolume) && r.playVolumeFadeMs == 0) {
      if (!(r.play.flags & kOrslPlayVolume)) {
        r.play.volume = r.playVolume;
        r.play.flags |= kOrslPlayVolume;
      }
      r.bits &= ~kOrslReqPlayVolume;
    }
    if ((r.bits & kOrslReqPitch) && r.pitchFadeMs == 0) {
      if (!(r.play.flags & kOrslPlayPitch)) {
        r.play.pitch = r.pitch;
        r.play.flags |= kOrslPlayPitch;
      }
      r.bits &= ~kOrslReqPitch;
    }
    // Layers are folded one by one, and the play's own pair wins. With layer 0 set at once and
    // layer 2 fading over 500 ms, the mask goes from 5 to 4, so the request stays for layer 2
    // only.
    if (r.bits & kOrslReqLayers) {
      for (u32 layer = 0; layer < kOrslLayerCount; ++layer) {
        const u32 bit = 1u << layer;
        if (!(r.layerMask & bit) || r.layerFadeMs[layer] != 0) continue;
        r.layerMask &= ~bit;
        if (!PlayPair(r, layer)) SetPlayPair(r, layer, r.layerLevels[layer]);
      }
      if (r.layerMask == 0) r.bits &= ~kOrslReqLayers;
    }
    if (r.bits & kOrslReqSendLevel) {
      if (!(r.play.flags & kOrslPlaySendLevel)) {
        r.play.sendLevel = r.sendLevel;
        r.play.flags |= kOrslPlaySendLevel;
      }
      r.bits &= ~kOrslReqSendLevel;
    }
    // A low-pass in the play becomes an ordinary filter request, replacing a pending one; clearing
    // the flag keeps it from being carried twice.
    if (r.play.flags & kOrslPlayLowPass) {
      r.play.flags &= ~kOrslPlayLowPass;
      player->SetFilterLowPass(r.play.lowPassHz);
    }
  });
}

i32 OrslStreamPlaySimple(COrslStreamPlayer* player, COrslStrFile* file, u32 offset, u8 loop, u32 fadeInMs,
                         u32 fadeInCurve) {
  SOrslStreamPlayBlock block{};
  // The send level and low-pass are flagged with the zeros of `block{}`, so they replace pending
  // settings of both. The volume is not flagged, so a pending play volume without a fade replaces
  // the 1.0.
  block.flags = kOrslPlaySendLevel | kOrslPlayLowPass;
  block.fadeInMs = fadeInMs;
  block.fadeInCurve = fadeInCurve;
  block.volume = 1.0f;
  block.loopCount = loop ? -1 : 0;
  return OrslStreamPlay(player, file, offset, &block);
}

i32 OrslStreamStop(COrslStreamPlayer* player, const SOrslStreamStopBlock* stop) {
  if (!player || !stop || !OrslIsFade(stop->fadeMs)) return kOrslBadArgument;
  return WithPending(player, [&](SOrslStrRequest& r) {
    if (r.bits & kOrslReqStart) {
      // The play never starts; what it would have set happens at once.
      if (r.file) r.file->Release();
      r.file = nullptr;
      const SOrslStreamPlayBlock& play = r.play;
      // The play's values become plain requests without a fade, unless the block already holds a
      // request for the same value, which wins.
      if ((play.flags & kOrslPlayVolume) && !(r.bits & kOrslReqPlayVolume)) {
        r.playVolume = play.volume;
        r.playVolumeFadeMs = 0;
        r.bits |= kOrslReqPlayVolume;
      }
      if ((play.flags & kOrslPlayPitch) && !(r.bits & kOrslReqPitch)) {
        r.pitch = play.pitch;
        r.pitchFadeMs = 0;
        r.bits |= kOrslReqPitch;
      }
      if ((play.flags & kOrslPlaySendLevel) && !(r.bits & kOrslReqSendLevel)) {
        r.sendLevel = play.sendLevel;
        r.bits |= kOrslReqSendLevel;
      }
      for (u32 i = 0; i < play.layerCount; ++i) {
        const u32 layer = r.playLayers[i].layer;
        if (r.layerMask & (1u << layer)) continue;
        r.layerMask |= 1u << layer;
        r.layerLevels[layer] = r.playLayers[i].level;
        r.layerFadeMs[layer] = 0;
        r.bits |= kOrslReqLayers;
      }
      // The stop is still sent, since an earlier play may be running in the core; only its mode is
      // kept, so it has no fade.
      r.bits = (r.bits & ~kOrslReqStart) | kOrslReqStop;
      r.stop = {stop->mode, 0, 0};
      return;
    }
    // A new stop without a fade skips this and replaces the old one; a pending one without a fade
    // is kept. Otherwise the low two bits of the mode choose: 1 keeps the longer fade, 2 the
    // shorter, 3 the pending one, 0 takes the new one. With 500 ms pending and 200 new, mode 1
    // keeps 500 and mode 2 takes 200.
    if (stop->fadeMs != 0 && (r.bits & kOrslReqStop)) {
      const u32 pending = r.stop.fadeMs;
      if (pending == 0) return;
      switch (stop->mode & 3) {
        case 1:
          if (pending > stop->fadeMs) return;
          break;
        case 2:
          if (pending < stop->fadeMs) return;
          break;
        case 3:
          return;
        default:
          break;
      }
    }
    r.stop = *stop;
    r.bits |= kOrslReqStop;
  });
}

i32 OrslStreamPause(COrslStreamPlayer* player, u32 fadeMs) {
  if (!player || !OrslIsFade(fadeMs)) return kOrslBadArgument;
  return WithPending(player, [&](SOrslStrRequest& r) {
    r.pauseFadeMs = fadeMs;
    if (fadeMs == 0) r.play.flags |= kOrslPlayPaused;  // a pending play starts paused
    // Pause and resume cancel each other, so the block holds only the later of the two.
    r.bits = (r.bits | kOrslReqPause) & ~kOrslReqResume;
  });
}

i32 OrslStreamResume(COrslStreamPlayer* player, u32 fadeMs) {
  if (!player || !OrslIsFade(fadeMs)) return kOrslBadArgument;
  return WithPending(player, [&](SOrslStrRequest& r) {
    r.resumeFadeMs = fadeMs;
    if (fadeMs == 0) r.play.flags &= ~kOrslPlayPaused;
    r.bits = (r.bits | kOrslReqResume) & ~kOrslReqPause;
  });
}

i32 OrslStreamSetVolume(COrslStreamPlayer* player, f32 volume, u32 fadeMs) {
  if (!player || !OrslIsLevel(volume) || !OrslIsFade(fadeMs)) return kOrslBadArgument;
  // Kept apart from the play volume: OrslStreamPlay does not fold this request, so it stays
  // pending beside a new play.
  return WithPending(player, [&](SOrslStrRequest& r) {
    r.volume = volume;
    r.volumeFadeMs = fadeMs;
    r.bits |= kOrslReqVolume;
  });
}

i32 OrslStreamSetPlayVolume(COrslStreamPlayer* player, f32 volume, u32 fadeMs) {
  if (!player || !OrslIsLevel(volume) || !OrslIsFade(fadeMs)) return kOrslBadArgument;
  return WithPending(player, [&](SOrslStrRequest& r) {
    r.playVolume = volume;
    r.playVolumeFadeMs = fadeMs;
    if (fadeMs == 0) r.play.volume = volume;
    r.bits |= kOrslReqPlayVolume;
  });
}

i32 OrslStreamSetPitch(COrslStreamPlayer* player, f32 octaves, u32 fadeMs) {
  if (!player || !OrslIsPitch(octaves) || !OrslIsFade(fadeMs)) return kOrslBadArgument;
  return WithPending(player, [&](SOrslStrRequest& r) {
    r.pitch = octaves;
    r.pitchFadeMs = fadeMs;
    if (fadeMs == 0) r.play.pitch = octaves;
    r.bits |= kOrslReqPitch;
  });
}

i32 OrslStreamSetSendLevel(COrslStreamPlayer* player, f32 level) {
  if (!player || !OrslIsLevel(level)) return kOrslBadArgument;
  return WithPending(player, [&](SOrslStrRequest& r) {
    r.sendLevel = level;
    r.play.sendLevel = level;
    r.bits |= kOrslReqSendLevel;
  });
}

i32 OrslStreamSetLowPass(COrslStreamPlayer* player, u32 hz) {
  if (!player || !OrslIsLowPass(hz)) return kOrslBadArgument;
  return WithPending(player, [&](SOrslStrRequest&) { player->SetFilterLowPass(hz); });
}

i32 OrslStreamSetLoopCount(COrslStreamPlayer* player, i32 count) {
  if (!player) return kOrslBadArgument;
  return WithPending(player, [&](SOrslStrRequest& r) {
    // A waiting play takes the count in its own block. Without one it is sent as a request, cast
    // to unsigned, so -1 travels as 0xFFFFFFFF.
    if (r.bits & kOrslReqStart) {
      r.play.loopCount = count;
      return;
    }
    r.loopCount = static_cast<u32>(count);
    r.bits |= kOrslReqLoopCount;
  });
}

i32 OrslStreamSetLoop(COrslStreamPlayer* player, u8 on) { return OrslStreamSetLoopCount(player, on ? -1 : 0); }

i32 OrslStreamSetLayerLevel(COrslStreamPlayer* player, u32 layer, f32 level, u32 fadeMs) {
  const SOrslLayerLevel pair{layer, level};
  if (!player || !OrslCheckLayerLevels(&pair, 1, false) || !OrslIsFade(fadeMs)) return kOrslBadArgument;
  return WithPending(player, [&](SOrslStrRequest&) { player->SetLayerPairs(1, &pair, fadeMs); });
}

i32 OrslStreamSetLayerLevels(COrslStreamPlayer* player, const f32* levels, u32 fadeMs) {
  if (!player || !levels || !OrslIsFade(fadeMs)) return kOrslBadArgument;
  SOrslLayerLevel pairs[kOrslLayerCount];
  // `levels` must hold kOrslLayerCount values, with the index as the layer. The whole set is
  // checked before the lock is taken, so a refused set leaves the pending block unchanged.
  for (u32 i = 0; i < kOrslLayerCount; ++i) pairs[i] = {i, levels[i]};
  if (!OrslCheckLayerLevels(pairs, kOrslLayerCount, false)) return kOrslBadArgument;
  return WithPending(player, [&](SOrslStrRequest&) { player->SetLayerPairs(kOrslLayerCount, pairs, fadeMs); });
}
