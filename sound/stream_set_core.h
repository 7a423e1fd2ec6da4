#pragma once
// The stream set's channels: each a stream player engine with one pending
// request, plus the per-channel request records the set's interface fills
// (stream_set.h). The two device steps turn records into pending requests
// (ApplyRequests, before the streams advance) and pending requests into
// posted player blocks (PostRequests, after). A pending request is never
// overwritten while the player has not taken the previous one: it stays
// pending, and a record that would replace it keeps its flags.
//
// Everything here runs under the set's lock (on the caller's thread or in
// the device update); each player is fed only through its posted block.
#include <atomic>

#include "sound/stream_player_core.h"

// ---- configuration -----------------------------------------------------------------
constexpr u32 kOrslStrSetMaxChannels = 4;
constexpr u32 kOrslStrSetDefaultBuffer = 131072;

struct SOrslStrSetConfig {
  u32 reserved;    // handed to each channel's player configuration
  u32 channels;    // 1-4
  u32 bufferSize;  // per channel; 0 takes kOrslStrSetDefaultBuffer
  u32 unused;
  u8 route;  // each player's default route
};

// ---- channels ------------------------------------------------------------------------
// The emitter inputs of a positioned channel (world units).
struct SOrslStrSetEmitter {
  f32 position[4];
  f32 velocity[4];
  f32 minDistance;
  f32 maxDistance;
};

struct SOrslStrSetChannel {
  u32 index = 0;
  COrslStrPlayerCore player;
  SOrslStrRequest pending{};  // bits 0: nothing pending
  SOrslStrSetEmitter emitter{};
  u8 emitterChanged = 0;
  u8 positioned = 0;
};

struct OrslStrSetCore {
  COrslDeviceCore* device = nullptr;
  SOrslStrSetChannel* channels = nullptr;
  u32 count = 0;
};

// ---- request records --------------------------------------------------------------------
// Request flags of a record.
constexpr u32 kOrslSetReqStart = 0x1;
constexpr u32 kOrslSetReqPositioned = 0x2;
constexpr u32 kOrslSetReqStop = 0x4;
constexpr u32 kOrslSetReqVolume = 0x8;
constexpr u32 kOrslSetReqPan = 0x20;
constexpr u32 kOrslSetReqEmitter = 0x40;
constexpr u32 kOrslSetReqPause = 0x200;  // pause or resume
constexpr u32 kOrslSetReqFilters = 0x400;

// Emitter mask of a record: which inputs a positioned start gives.
constexpr u32 kOrslSetEmitterPosition = 0x1;
constexpr u32 kOrslSetEmitterVelocity = 0x2;
constexpr u32 kOrslSetEmitterMinDistance = 0x4;
constexpr u32 kOrslSetEmitterMaxDistance = 0x8;
constexpr u32 kOrslSetEmitterAll = 0xF;

// A start's parameters as the set's play blocks give them.
struct SOrslStrSetPlayParams {
  u32 flags;  // kOrslPlay*
  u32 route;
  u32 startPosition;
  u32 fadeInMs;
  u32 fadeInCurve;
  f32 volume;
  f32 pitch;
  f32 sendLevel;
  u32 lowPassHz;
};

struct SOrslStrSetRequest {
  SOrslStrSetRequest* next;
  SOrslStrSetRequest* prev;
  u32 channel;
  u32 id;      // channel index in bits 0-7, a 24-bit serial (never 0) above
  u32 state;   // the channel's state word as last read
  u32 status;  // that state, with 3 (and 8 for a paused start) while a start waits here
  u32 flags;   // kOrslSetReq*
  COrslStrFile* file;  // a reference held while the record names it
  u32 offset;
  SOrslStrSetPlayParams play;
  u32 stopFadeMs;
  u32 stopCurve;
  f32 volume;
  u32 volumeFadeMs;
  f32 pan;
  SOrslStrSetEmitter emitter;
  u32 emitterMask;
  u8 pause;  // 1 pause, 0 resume
  u32 pauseFadeMs;
  u32 filterMask;
  SOrslFilterParams filters[2];
  u8 inList;
  u8 positioned;
};

// The stream-set status record (48 bytes).
struct SOrslStrSetStatus {
  u32 status;  // the record's status word (written by the set)
  f32 playVolume;
  f32 pitch;     // octaves
  f32 progress;  // 0-1
  SOrslStreamInfo info;
  u32 unused;
  u64 samplesPlayed;
};
static_assert(sizeof(SOrslStrSetStatus) == 48);

// The library-wide serial behind channel ids (tests may set it).
extern std::atomic<u32> g_orslStrSetSerial;

// ---- the core ----------------------------------------------------------------------------------
// Bytes for a configuration: the channels (rounded up to 16), then each
// channel's stream buffer rounded up to 16.
u32 OrslStrSetGetChannelMemory(const SOrslStrSetConfig* config);
// Channels built at the start of `memory`, each player started with its own
// buffer behind them: 0, or the first failing player's result (the channels
// made so far stay for OrslStrSetCoreTerm).
i32 OrslStrSetCoreInit(OrslStrSetCore* core, COrslDeviceCore* device, const SOrslStrSetConfig* config, void* memory);
// Shuts every player down and destroys the channels (dropping pending files).
void OrslStrSetCoreTerm(OrslStrSetCore* core);

// ---- records ----------------------------------------------------------------------------------
// A plain start with the block's pan, or a positioned one with its emitter.
void OrslStrSetRequestPlay(SOrslStrSetRequest* record, COrslStrFile* file, u32 offset,
                           const SOrslStrSetPlayParams& play, f32 pan);
void OrslStrSetRequestPlay3d(SOrslStrSetRequest* record, COrslStrFile* file, u32 offset,
                             const SOrslStrSetPlayParams& play, const SOrslStrSetEmitter& emitter);
void OrslStrSetRequestPause(SOrslStrSetRequest* record, u8 pause, u32 fadeMs);
void OrslStrSetRequestVolume(SOrslStrSetRequest* record, f32 volume, u32 fadeMs);
// Cancels a start not yet handed on; an idle channel's record is cleared,
// a playing one gets a stop with the fade and curve.
void OrslStrSetRequestStop(SOrslStrSetRequest* record, u32 fadeMs, u32 curve);
// Swaps the record's file reference.
void OrslStrSetSetFile(SOrslStrSetRequest* record, COrslStrFile* file);
// The record's status from the channel's state word; cleared when not playing.
void OrslStrSetUpdateRecord(SOrslStrSetRequest* record, u32 state);
// Clears flags, file (releasing it), play flags, emitter and filter masks and status.
void OrslStrSetClearRecord(SOrslStrSetRequest* record);

// ---- status and steps ----------------------------------------------------------------------------
// The channel's status (record and level may be null; level 0 first) and
// its state word, with 3 while its pending request holds a start. An index
// out of range zeroes both and returns 0.
u32 OrslStrSetGetChannelStatus(OrslStrSetCore* core, u32 channel, SOrslStrSetStatus* status, f32* level);
// Pre-update: the active records, in list order, into their channels'
// pending requests. -3 without channels.
i32 OrslStrSetApplyRequests(OrslStrSetCore* core, SOrslStrSetRequest* head, bool wait);
// Post-update: every channel's pending request to its player.
i32 OrslStrSetPostRequests(OrslStrSetCore* core, bool wait);
