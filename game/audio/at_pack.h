#pragma once
// Interactive music packs: a track of a "_L1G" stream set is a plain stream,
// a section pack ("ATSL": sections with transition rules between them) or a
// clip pack ("ATSP": a graph of clips). The pack's head and tables are read
// into the player's pack buffer; its audio lies in the same file, at offsets
// from the start of the track. Table offsets count from the pack head.
#include "platform/types.h"
#include "sound/stream_file.h"

constexpr u32 kAtPackHeadSize = 64;
// The music player's pack buffer.
constexpr u32 kAtMusicPackCapacity = 198656;

// Results of ReadPackHead.
enum E_AT_PACK_KIND : i32 {
  eAT_PACK_REFUSED = -1,
  eAT_PACK_PLAIN = 0,
  eAT_PACK_CLIPS = 1,     // "ATSP"
  eAT_PACK_SECTIONS = 2,  // "ATSL"
};

// Rule flags.
constexpr u32 kAtRuleFadeOutCurve = 0xF;  // curve codes 1-3, else none
constexpr u32 kAtRuleFadeInCurve = 0xF0;
constexpr u32 kAtRuleAtOnce = 0x100;
constexpr u32 kAtRuleMatched = 0x200;
constexpr u32 kAtRuleOverlap = 0x1000;
constexpr u32 kAtRuleSequence = 0x2000;
constexpr u32 kAtRuleRandom = 0x4000;

// Records, copied out of the buffer (their offsets need not be aligned).
struct S_AT_SECTION {
  u32 id;
  u32 dataOffset;  // from the start of the track
  u32 dataSize;
  u32 sampleRate;
  u32 lengthSamples;
  u32 loopStart;
  u32 loopLength;  // 0: no loop
  u32 upbeatMs;
  u32 listOffset;
  u32 listCount;
};

struct S_AT_TRANSITION_LIST {
  u32 unused;
  u32 target;  // section index, or kAtAnyTarget
  u32 ruleOffset;
  i32 ruleCount;
};
constexpr u32 kAtAnyTarget = 0xFFFFFFFF;

struct S_AT_RULE {
  u32 flags;
  u32 rangeStartMs;
  u32 rangeEndMs;  // also the sync point of a rule that switches at its end
  i32 entryMs;     // 0: minus the target's upbeat
  u32 fadeOutMs;
  u32 fadeInMs;
  u8 threshold;    // with kAtRuleRandom
  u8 unused[3];
};

struct S_AT_NODE {
  u16 id;
  u16 clip;  // at or past the clip count: a link node
  i32 next;  // negative: none
  i32 alternative;
};

struct S_AT_CLIP {
  u32 dataOffset;  // from the start of the track
  u32 dataSize;
  u32 prerollMs;
  u32 lengthMs;
};

// Asked, under the reading player's lock, just before a pack body is read:
// false when the player has stopped running or a newer play has been asked
// for, which refuses the pack.
class IAtPackReadGate {
 public:
  virtual ~IAtPackReadGate() = default;
  virtual bool MayReadBody() = 0;
};

// Reads the track's head at `trackOffset` of `file` into `buffer` and, for a
// pack that passes its checks, the rest of the pack behind it. A buffer that
// cannot hold the head, or a pack larger than `capacity`, is refused. `gate`
// may be null.
i32 ReadPackHead(COrslStrFile* file, u64 trackOffset, u8* buffer, u32 capacity, IAtPackReadGate* gate);

// The section pack's extra lead time: offset 36 for versions 0x01020000 and
// later, else 0.
u32 GetExtraLead(const u8* head);

// Rule flags into the segment engine's queue flags: curves into 0x100-0x300
// (fade-out) and 0x1000-0x3000 (fade-in), overlap 0x10, else sequence 0x20.
u32 AtRuleQueueFlags(u32 ruleFlags);

// A pack buffer after ReadPackHead gave a pack kind. Every read checks that
// the record lies inside the pack's bytes, so tables a damaged pack points
// elsewhere read as missing.
class CAtPack {
 public:
  // False unless `kind` is a pack kind and the head's size fits `capacity`.
  [[nodiscard]] bool Open(const u8* buffer, u32 capacity, i32 kind);

  i32 GetKind() const { return m_kind; }
  // The head's lead time, 0 read as 1000.
  u32 GetLeadMs() const;
  u32 GetExtraLeadMs() const;  // section packs

  u32 GetSectionCount() const;
  bool GetSection(u32 index, S_AT_SECTION* out) const;
  // The index of the first section with this id, or -1.
  i32 FindSection(u32 id) const;
  bool GetTransitionList(const S_AT_SECTION& section, u32 index, S_AT_TRANSITION_LIST* out) const;
  bool GetRule(const S_AT_TRANSITION_LIST& list, u32 index, S_AT_RULE* out) const;

  u32 GetNodeCount() const;
  u32 GetClipCount() const;
  bool GetNode(u32 index, S_AT_NODE* out) const;
  bool GetClip(u32 index, S_AT_CLIP* out) const;

 private:
  u32 Word(u32 at) const;
  bool Copy(u64 offset, u64 index, u32 size, void* out) const;

  const u8* m_buffer = nullptr;
  u32 m_size = 0;  // bytes of the pack in the buffer
  i32 m_kind = eAT_PACK_REFUSED;
};
