// The stream set's channels and the two device steps.
#include "sound/stream_set_core.h"

#include <cstring>
#include <new>

std::atomic<u32> g_orslStrSetSerial{0};

namespace {

// Added to each start's flags in Apply, so the player takes the record's volume, pitch and send
// level whatever flags the record carries.
constexpr u32 kPlayGiven = kOrslPlayVolume | kOrslPlayPitch | kOrslPlaySendLevel;

// Sizing and layout both use this value, so they agree on the distance between buffers. A size of
// 5000 becomes 5008, and 0 becomes 131072.
u32 BufferBytes(const SOrslStrSetConfig& config) {
  return OrslAlignUp(config.bufferSize ? config.bufferSize : kOrslStrSetDefaultBuffer);
}

// The shift drops the counter's top 8 bits, so the loop tests the low 24 for zero. When the
// counter reaches 0x1000000 that value is skipped and 0x1000001 gives serial 1. Channel 2 with
// serial 5 gives 0x502. The atomic counter is shared by all sets, whose locks do not exclude each
// other.
u32 NextId(u32 channel) {
  u32 serial;
  do {
    serial = g_orslStrSetSerial.fetch_add(1) + 1;
  } while ((serial & 0xFFFFFF) == 0);
  return (channel & 0xFF) | (serial << 8);
}

// The start's pending-start bits as a record shows them.
u32 StartBits(const SOrslStrSetRequest& r) {
  return kOrslStrStartPending | ((r.play.flags & kOrslPlayPaused) ? kOrslStrPaused : 0);
}

// Inputs outside the mask keep their old values: mask 0x5 copies the position and the minimum
// distance and leaves the other two.
void CopyEmitter(SOrslStrSetEmitter* to, const SOrslStrSetEmitter& from, u32 mask) {
  if (mask & kOrslSetEmitterPosition) std::memcpy(to->position, from.position, sizeof to->position);
  if (mask & kOrslSetEmitterVelocity) std::memcpy(to->velocity, from.velocity, sizeof to->velocity);
  if (mask & kOrslSetEmitterMinDistance) to->minDistance = from.minDistance;
  if (mask & kOrslSetEmitterMaxDistance) to->maxDistance = from.maxDistance;
}

OrslEmitter ToEmitter(const SOrslStrSetEmitter& e) {
  OrslEmitter out;
  // Gives the emitter fields that the set does not carry their initial values.
  OrslEmitterInit(&out);
  out.position = {e.position[0], e.position[1], e.position[2], e.position[3]};
  out.velocity = {e.velocity[0], e.velocity[1], e.velocity[2], e.velocity[3]};
  out.minDistance = e.minDistance;
  out.maxDistance = e.maxDistance;
  return out;
}

// Starts a record's play: file, parameters, filters, status and a new id.
void BeginPlay(SOrslStrSetRequest* r, COrslStrFile* file, u32 offset, const SOrslStrSetPlayParams& play) {
  OrslStrSetSetFile(r, file);
  r->offset = offset;
  r->play = play;
  // The other flags are kept here; the callers settle pan against emitter, and FinishPlay drops
  // the requests meant for the earlier play.
  r->flags |= kOrslSetReqStart;
}

void FinishPlay(SOrslStrSetRequest* r) {
  // A stop, volume or pause asked before this start is dropped.
  r->flags &= ~(kOrslSetReqStop | kOrslSetReqVolume | kOrslSetReqPause);
  // Both filter slots are sent, so the second is reset along with the new low-pass in the first.
  r->filterMask = 0x3;
  r->filters[0] = OrslLowPassFilter(r->play.lowPassHz);
  r->filters[1] = {};
  r->flags |= kOrslSetReqFilters;
  // Marks the channel as taken at once, before any device step, so the next ChooseChannel sees it
  // as busy.
  r->status |= StartBits(*r);
  r->id = NextId(r->channel);
}

// Hands the channel's pending request to its player; it stays pending while
// the player has not taken the last one.
void PostChannel(SOrslStrSetChannel& ch, bool wait) {
  // With no request pending, a moved emitter goes straight to the player. With one pending, it
  // travels in the posted block below.
  if (ch.pending.bits == 0) {
    if (ch.emitterChanged && ch.positioned) ch.player.Update3D(ToEmitter(ch.emitter));
    ch.emitterChanged = 0;
    return;
  }
  const OrslEmitter emitter = ToEmitter(ch.emitter);
  // Zero means the player took the request, and the file reference of a start with it. Otherwise
  // the bits stay set, and the next attempt builds the emitter again from ch.emitter, so clearing
  // emitterChanged loses nothing.
  if (ch.player.PostRequest(ch.pending, ch.positioned ? &emitter : nullptr, wait) == 0)
    OrslClearRequest(&ch.pending);
  ch.emitterChanged = 0;
}

// Moves a record's requests into its channel's (empty) pending request.
void Apply(SOrslStrSetRequest* record, SOrslStrSetChannel& ch) {
  // The copy is taken first because the lines below empty the record. The file pointer is nulled
  // without a Release: the record's reference now belongs to the pending request.
  const SOrslStrSetRequest r = *record;
  record->flags = 0;
  record->file = nullptr;  // the reference goes with the pending request
  record->play.flags = 0;
  record->emitterMask = 0;
  record->filterMask = 0;

  SOrslStrRequest& p = ch.pending;
  if (r.flags & kOrslSetReqStart) {
    p.file = r.file;
    p.offset = r.offset;
    p.play = {};
    // The low-pass flag is removed because the cutoff travels as a filter, which FinishPlay put in
    // the record.
    p.play.flags = (r.play.flags & ~kOrslPlayLowPass) | kPlayGiven;
    p.play.route = static_cast<u8>(r.play.route);
    p.play.startPosition = r.play.startPosition;
    p.play.fadeInMs = r.play.fadeInMs;
    p.play.fadeInCurve = r.play.fadeInCurve;
    p.play.volume = r.play.volume;
    p.play.pitch = r.play.pitch;
    p.play.sendLevel = r.play.sendLevel;
    p.play.loopCount = 0;
    p.bits |= kOrslReqStart;
    // This has to be settled before the pan and emitter tests below, which go by the new start's
    // kind. A plain start on a channel that was positioned thus gets its pan.
    ch.positioned = (r.flags & kOrslSetReqPositioned) ? 1 : 0;
    if (ch.positioned) CopyEmitter(&ch.emitter, r.emitter, kOrslSetEmitterAll);
  }
  if (r.flags & kOrslSetReqStop) {
    p.stop = {0, r.stopFadeMs, r.stopCurve};  // replaces a running stop fade
    p.bits |= kOrslReqStop;
  }
  if (r.flags & kOrslSetReqPause) {
    // A record has one slot for pause and resume, so the later call wins; it becomes one of two
    // separate request bits.
    if (r.pause) {
      p.pauseFadeMs = r.pauseFadeMs;
      p.bits |= kOrslReqPause;
    } else {
      p.resumeFadeMs = r.pauseFadeMs;
      p.bits |= kOrslReqResume;
    }
  }
  // The volume asked after a start has its own field beside the start's play.volume, so both can
  // travel in one request.
  if (r.flags & kOrslSetReqVolume) {
    p.playVolume = r.volume;
    p.playVolumeFadeMs = r.volumeFadeMs;
    p.bits |= kOrslReqPlayVolume;
  }
  if ((r.flags & kOrslSetReqPan) && !ch.positioned) {
    p.pan = r.pan;
    p.bits |= kOrslReqPan;
  }
  if ((r.flags & kOrslSetReqEmitter) && ch.positioned) {
    CopyEmitter(&ch.emitter, r.emitter, r.emitterMask);
    ch.emitterChanged = 1;
  }
  if (r.flags & kOrslSetReqFilters) {
    p.filterMask = r.filterMask;
    p.filters[0] = r.filters[0];
    p.filters[1] = r.filters[1];
    p.bits |= kOrslReqFilters;
  }
}

}  // namespace

// ---- the core -------------------------------------------------------------------------------

u32 OrslStrSetGetChannelMemory(const SOrslStrSetConfig* config) {
  if (!config) return 0;
  // Two channels with a buffer size of 5000 need the rounded channel array plus 2 * 5008 = 10016
  // bytes.
  return OrslAlignUp(static_cast<u32>(sizeof(SOrslStrSetChannel)) * config->channels) +
         config->channels * BufferBytes(*config);
}

i32 OrslStrSetCoreInit(OrslStrSetCore* core, COrslDeviceCore* device, const SOrslStrSetConfig* config, void* memory) {
  core->device = device;
  core->channels = static_cast<SOrslStrSetChannel*>(memory);
  core->count = 0;
  // The same rounding as in OrslStrSetGetChannelMemory; a difference would push the last buffer
  // past the block.
  u8* buffer = static_cast<u8*>(memory) + OrslAlignUp(static_cast<u32>(sizeof(SOrslStrSetChannel)) * config->channels);
  const u32 bytes = BufferBytes(*config);
  for (u32 i = 0; i < config->channels; ++i, buffer += bytes) {
    SOrslStrSetChannel* ch = new (&core->channels[i]) SOrslStrSetChannel();
    ch->index = i;
    // Counted before the player starts, so a channel whose start fails is also shut down and
    // destroyed by OrslStrSetCoreTerm.
    ++core->count;
    const SOrslStreamConfig playerConfig{config->reserved, bytes, buffer, config->route};
    const i32 started = ch->player.Start(device, playerConfig);
    if (started != kOrslOk) return started;
  }
  return kOrslOk;
}

void OrslStrSetCoreTerm(OrslStrSetCore* core) {
  for (u32 i = 0; i < core->count; ++i) {
    SOrslStrSetChannel& ch = core->channels[i];
    ch.player.Shutdown();
    // A start that never reached the player still holds its file.
    if ((ch.pending.bits & kOrslReqStart) && ch.pending.file) ch.pending.file->Release();
    // The channel was built by placement new in the caller's memory, so it is destroyed by hand
    // and nothing is freed.
    ch.~SOrslStrSetChannel();
  }
  core->channels = nullptr;
  core->count = 0;
}

// ---- records ------------------------------------------------------------------------------------

void OrslStrSetSetFile(SOrslStrSetRequest* record, COrslStrFile* file) {
  // The new reference is taken before the old one is dropped, so setting the same file again
  // cannot let its count reach zero in between.
  if (file) file->AddRef();
  if (record->file) record->file->Release();
  record->file = file;
}

// Leaves the id, the last read state and the list links alone; taking the record out of the list
// is up to the set.
void OrslStrSetClearRecord(SOrslStrSetRequest* record) {
  OrslStrSetSetFile(record, nullptr);
  record->flags = 0;
  record->play.flags = 0;
  record->emitterMask = 0;
  record->filterMask = 0;
  record->status = 0;
}

void OrslStrSetRequestPlay(SOrslStrSetRequest* record, COrslStrFile* file, u32 offset,
                           const SOrslStrSetPlayParams& play, f32 pan) {
  BeginPlay(record, file, offset, play);
  record->pan = pan;
  // A positioned start may still be waiting in this record. Its flags are removed, or Apply would
  // treat the plain start as positioned.
  record->flags = (record->flags | kOrslSetReqPan) & ~(kOrslSetReqPositioned | kOrslSetReqEmitter);
  record->positioned = 0;
  FinishPlay(record);
}

void OrslStrSetRequestPlay3d(SOrslStrSetRequest* record, COrslStrFile* file, u32 offset,
                             const SOrslStrSetPlayParams& play, const SOrslStrSetEmitter& emitter) {
  BeginPlay(record, file, offset, play);
  CopyEmitter(&record->emitter, emitter, kOrslSetEmitterAll);
  record->emitterMask = kOrslSetEmitterAll;
  // The reverse of the plain start: a pan left by an earlier request is dropped, since the emitter
  // now places the sound.
  record->flags = (record->flags | kOrslSetReqPositioned | kOrslSetReqEmitter) & ~kOrslSetReqPan;
  record->positioned = 1;
  FinishPlay(record);
}

void OrslStrSetRequestPause(SOrslStrSetRequest* record, u8 pause, u32 fadeMs) {
  record->pause = pause;
  record->pauseFadeMs = fadeMs;
  record->flags |= kOrslSetReqPause;
}

void OrslStrSetRequestVolume(SOrslStrSetRequest* record, f32 volume, u32 fadeMs) {
  record->volume = volume;
  record->volumeFadeMs = fadeMs;
  record->flags |= kOrslSetReqVolume;
}

void OrslStrSetRequestStop(SOrslStrSetRequest* record, u32 fadeMs, u32 curve) {
  OrslStrSetSetFile(record, nullptr);
  record->flags &= ~(kOrslSetReqStart | kOrslSetReqPositioned);
  // With its start cancelled, the record shows the channel as last read.
  record->status = record->state;
  // With a last read state of 0, the cancelled start was all the record held, so it is cleared and
  // no stop is sent. If an earlier play is running, the stop below goes to that play.
  if (!(record->status & kOrslStrStarted)) {
    OrslStrSetClearRecord(record);
    return;
  }
  record->stopFadeMs = fadeMs;
  record->stopCurve = curve;
  record->flags |= kOrslSetReqStop;
}

void OrslStrSetUpdateRecord(SOrslStrSetRequest* record, u32 state) {
  record->state = state;
  record->status = state;
  // A waiting start keeps the record alive although the channel itself reads 0; without these bits
  // the next line would clear the start and release its file.
  if (record->flags & kOrslSetReqStart) record->status |= StartBits(*record);
  if (!(record->status & kOrslStrStarted)) OrslStrSetClearRecord(record);
}

// ---- status and steps --------------------------------------------------------------------------------

u32 OrslStrSetGetChannelStatus(OrslStrSetCore* core, u32 channel, SOrslStrSetStatus* status, f32* level) {
  if (level) *level = 0.0f;
  if (channel >= core->count) {
    if (status) *status = {};
    return 0;
  }
  SOrslStrSetChannel& ch = core->channels[channel];
  SOrslStrStatus s{};
  ch.player.GetStatus(&s, level);
  if (status) {
    status->status = s.state;
    status->playVolume = s.playVolume;
    status->pitch = s.pitch;
    status->progress = s.progress;
    status->info = s.info;
    status->samplesPlayed = s.samplesPlayed;
  }
  // A start not yet taken by the player is added here, so the record stays active between the two
  // device steps.
  return s.state | ((ch.pending.bits & kOrslReqStart) ? kOrslStrStartPending : 0);
}

i32 OrslStrSetApplyRequests(OrslStrSetCore* core, SOrslStrSetRequest* head, bool wait) {
  if (core->count == 0) return kOrslEmptySlot;
  for (SOrslStrSetRequest* r = head; r; r = r->next) {
    // A record without flags is a play with nothing new to ask; it stays in the list until it
    // ends.
    if (r->flags == 0 || r->channel >= core->count) continue;
    SOrslStrSetChannel& ch = core->channels[r->channel];
    if (ch.pending.bits != 0) {
      if (!wait) continue;  // busy: the record keeps its flags for the next update
      // With wait set, the old request is posted first; if the player still does not take it, the
      // record keeps its flags.
      PostChannel(ch, true);
      if (ch.pending.bits != 0) continue;
    }
    Apply(r, ch);
  }
  return kOrslOk;
}

i32 OrslStrSetPostRequests(OrslStrSetCore* core, bool wait) {
  for (u32 i = 0; i < core->count; ++i) PostChannel(core->channels[i], wait);
  return kOrslOk;
}
