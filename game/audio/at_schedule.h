#pragma once
// Interactive music scheduling: one step a pass of the stream player's pack
// loop decides which section (section pack) or clip (clip pack) follows the
// one that sounds, when and with which fades, and queues it in the segment
// engine. The engine is reached through IAtScheduleEngine so the steps run
// over a fake one too (tests, fuzzing); the stream player binds the real
// engine and the pack's file.
#include "game/audio/at_pack.h"

// What the steps ask of the segment engine; offsets are in the track's file.
class IAtScheduleEngine {
 public:
  virtual ~IAtScheduleEngine() = default;
  virtual i32 GetSegmentPosition(u32 segmentId) = 0;
  virtual bool IsQueued(u32 segmentId) = 0;
  virtual bool CanQueue() = 0;
  virtual bool IsIdle() = 0;
  // Segment id or 0.
  virtual u32 QueueSegment(u32 queueFlags, u64 offset, u64 size, i32 start, u32 sampleRate, u32 loopStart,
                           u32 loopLength, u32 fadeInMs, u32 fadeOutMs, u32 previousEnd, u32 playFlags, u32 tag) = 0;
  virtual u32 QueueClip(u64 offset, u64 size, u32 preRollMs, u32 lengthMs, u32 playFlags, u32 tag) = 0;
  virtual bool ReplaceFollowing(u32 segmentId, u64 offset, u64 size, u32 preRollMs, u32 lengthMs, u32 playFlags,
                                u32 tag) = 0;
};

constexpr i32 kAtMaxLayers = 4;
constexpr u32 kAtLayerClip = 1;
constexpr u32 kAtLayerSection = 2;
constexpr i32 kAtWalkEnd = -1;
// Block flags that are the player's own, not passed to the engine's plays.
constexpr u32 kAtPlayerOnlyFlags = 0xC079;

// One per engine channel: which engine segment plays which section or clip.
struct S_AT_LAYER {
  u32 segmentId;  // 0: free
  u32 layerKind;  // kAtLayerClip / kAtLayerSection
  u32 fromIndex;  // the section index, or the node the clip walk started from
  u32 queuedNode;
  u32 clipIndex;
};

struct S_AT_SCHEDULE {
  S_AT_LAYER layers[kAtMaxLayers];
  i32 layerCount;
  i32 order[kAtMaxLayers];  // layer indices, the current one last; -1 empty
  u32 randomSeed;
  u32 sectionId;     // the section or node id the game wants
  u64 trackOffset;   // of the track in its file
  u32 blockFlags;    // the play block's flags (kOrslPlay*)
  u32 startPosition; // the play block's start position (raw bits)
  i32 walkNode;      // clip packs: node 0 at the start, kAtWalkEnd at the end
  bool sectionQueued;
};

enum class E_AT_STEP { Continue, Ended };

// Empties the layers and the play order for a new play.
void AtScheduleBegin(S_AT_SCHEDULE* s, i32 layerCount);
// Frees the layers whose segment has left the engine's queue and takes them
// out of the play order.
void AtFreeLeftLayers(S_AT_SCHEDULE* s, IAtScheduleEngine& engine);
void AtAppendLayer(S_AT_SCHEDULE* s, i32 layer);
// The current layer (last of the play order) or -1.
i32 AtCurrentLayer(const S_AT_SCHEDULE& s);

// One section-pack step. Ended when the music has run out or a section the
// play needs is unplayable (sample rate 0).
E_AT_STEP AtSectionStep(S_AT_SCHEDULE* s, const CAtPack& pack, IAtScheduleEngine& engine);
// One clip-pack step. Ended once the walk is past the graph's end and the
// engine is idle.
E_AT_STEP AtClipStep(S_AT_SCHEDULE* s, const CAtPack& pack, IAtScheduleEngine& engine);

// The walk from `from` for the wanted id: the first clip node reached, or -1
// (no successor, a circle, or a damaged table). Bounded by the node count.
i32 AtWalkClips(const CAtPack& pack, u32 from, u32 wanted);
