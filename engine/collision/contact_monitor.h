#pragma once
// Contact channels: up to 32 per world. A channel has a handler, member
// shapes and rules that decide in which frames of a lasting contact the
// handler hears about a pair (on a frame count, up to it or from it on, and
// optionally when the contact ends). The monitor keeps one entry per pair in
// contact per channel, counting the frames in which the pair was hit. Result
// dispatch asks the monitor first for every hit; a channel may consume it.
#include "engine/collision/shape.h"

namespace orgl {

constexpr u32 kContactChannels = 32;
constexpr u64 kContactEnded = ~u64{0};

enum EContactChannelFlags : u64 {
  eCHANNEL_COMPARE = 1,         // compare the frame count with the threshold
  eCHANNEL_FROM_THRESHOLD = 2,  // with 1: from the threshold on (else up to it)
  eCHANNEL_PASS_ON = 4,         // the hit still reaches the result callbacks
  eCHANNEL_REPORT_END = 8,      // report the end of a contact
};

struct SContactChannel;

class IContactHandler {
 public:
  virtual ~IContactHandler() = default;
  // count: the frames in which the pair was hit before this one, or
  // kContactEnded (output null). output: the hit's output part, an
  // S_CE_BNP_OUTPUT for penetration jobs, a CollisionContactSet for
  // contact-set jobs. The result is not used.
  virtual u64 OnContact(SContactChannel* channel, CCollisionShape* a, CCollisionShape* b, u64 count,
                        const void* output) = 0;
};

struct SContactChannel {
  IContactHandler* handler = nullptr;  // null: the channel ignores everything
  u64 index = 0;
  u64 threshold = 0;
  u64 flags = 0;
  u64 memberCount = 0;
  u64 memberCapacity = 0;
  CCollisionShape** members = nullptr;  // one reference each
};

struct SContactPairEntry {
  CCollisionShape* lower;   // the pair ordered by address
  CCollisionShape* higher;
  SContactChannel* channel;
  u64 count;    // frames in which the pair was hit before the current one
  u64 touched;  // hit in the current frame
};

struct SContactPairList {
  u64 count = 0;
  u64 capacity = 0;
  SContactPairEntry* entries = nullptr;
};

class CContactMonitor {
 public:
  // Member arrays and pair lists come from the allocator.
  void Init(IMemoryAllocator* allocator);
  // Every channel cleared and every pair entry freed.
  void Release();

  // Set-up, outside result dispatch. Opening an open channel changes its
  // rules. A member gets channel bit k (and side and report bit k when
  // asked, the owner word when it owns its channels) and one reference;
  // false for a closed channel or when the member array cannot grow.
  bool OpenChannel(u32 k, IContactHandler* handler, u64 threshold, u64 flags);
  bool AddChannelMember(u32 k, CCollisionShape* shape, bool side, bool report, bool owner);

  // Takes the lock and keeps it until EndContactFrame; clears every touched word.
  void BeginContactFrame();
  // True when a channel consumed the hit of the job's shapes A and B.
  bool ReportContact(CCollisionShape* a, CCollisionShape* b, const void* output);
  bool ReportChannelContact(u32 k, CCollisionShape* a, CCollisionShape* b, const void* output);
  // Finds or appends the pair's entry; true when the channel hears this
  // frame's hit (at most once per frame), with the previous count.
  bool FindOrAddContactPair(SContactChannel* channel, CCollisionShape* a, CCollisionShape* b, u64* previousCount);
  // Ends (and reports, by the channel's rules) the contacts not hit in this
  // frame; releases the lock.
  void EndContactFrame();

  // Under the lock: the shape leaves channel k (bits and owner word cleared,
  // reference released; later members move down).
  void RemoveFromChannel(u32 k, CCollisionShape* shape);
  // Under the lock: every pair entry naming the shape goes, unreported, so
  // that no handler ever sees a shape after it left the world.
  void ForgetShapeContacts(const CCollisionShape* shape);
  // Every active channel closed and its members released; pair entries go
  // too (their shapes leave with them).
  void ClearChannels();

  bool HasActiveChannel() const { return m_activeCount != 0; }
  bool FrameOpen() const { return m_frameOpen != 0; }
  SContactChannel* Channel(u32 k) { return &m_channels[k]; }
  const SContactPairList& Pairs(u32 k) const { return m_pairs[k]; }

 private:
  void ReleaseMembers(u32 k);

  CSpinLock m_lock;
  u64 m_activeChannels = 0;
  u64 m_activeCount = 0;
  u32 m_frameOpen = 0;
  SContactChannel m_channels[kContactChannels];
  SContactPairList m_pairs[kContactChannels];
  IMemoryAllocator* m_allocator = nullptr;
};

}  // namespace orgl
