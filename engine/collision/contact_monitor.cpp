/*
 * Tracks which shape pairs touch in each contact channel, counts the frames a contact lasts and
 * calls the channel's handler in the frames its rules select. A frame runs from BeginContactFrame,
 * through ReportContact for the hits, to EndContactFrame. The first takes the lock and the last
 * gives it back, so the reporting methods in between do not lock. Set-up and removal methods take
 * the same lock themselves and therefore belong outside an open frame. Membership is kept twice,
 * as bits in the shape and as a counted reference in the channel's member array, and both have to
 * change together.
 */
#include "engine/collision/contact_monitor.h"

#include <cstring>

#include "engine/collision/collision_data.h"

namespace orgl {

namespace {

constexpr u64 kPairGrowth = 64;
constexpr u64 kMemberGrowth = 16;

// Grows an array by step entries through the allocator; false when it cannot.
template <typename T>
bool GrowArray(IMemoryAllocator* allocator, T** array, u64* capacity, u64 step) {
  // The caller's pointer and capacity are written only after the allocation succeeded, so a failed
  // call leaves the old array in use.
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagCollision);
  T* grown = static_cast<T*>(allocator->ReallocAligned(*array, (*capacity + step) * sizeof(T), 16, &info));
  if (!grown) return false;
  *array = grown;
  *capacity += step;
  return true;
}

}  // namespace

void CContactMonitor::Init(IMemoryAllocator* allocator) {
  m_allocator = allocator;
  // The index ties a channel to its pair list: FindOrAddContactPair uses it to pick the element of
  // m_pairs.
  for (u32 k = 0; k < kContactChannels; ++k) m_channels[k].index = k;
}

void CContactMonitor::Release() {
  // Clearing the channels only empties the pair lists; their arrays are freed in the loop below.
  ClearChannels();
  for (SContactPairList& list : m_pairs) {
    if (list.entries) m_allocator->Free(list.entries);
    list = {};
  }
}

bool CContactMonitor::OpenChannel(u32 k, IContactHandler* handler, u64 threshold, u64 flags) {
  if (k >= kContactChannels) return false;
  CSpinLockGuard guard(m_lock);
  SContactChannel& channel = m_channels[k];
  channel.handler = handler;
  channel.threshold = threshold;
  channel.flags = flags;
  // An open channel is not counted again, so m_activeCount stays equal to the number of set bits.
  if (!(m_activeChannels >> k & 1)) {
    m_activeChannels |= u64{1} << k;
    ++m_activeCount;
  }
  return true;
}

bool CContactMonitor::AddChannelMember(u32 k, CCollisionShape* shape, bool side, bool report, bool owner) {
  if (k >= kContactChannels || !shape) return false;
  CSpinLockGuard guard(m_lock);
  if (!(m_activeChannels >> k & 1)) return false;
  SContactChannel& channel = m_channels[k];
  const u64 bit = u64{1} << k;
  // The shape's own bit tells whether it is already a member. Adding it again only updates side
  // and report bits and takes no second reference.
  if (!(shape->m_channelBits & bit)) {
    if (channel.memberCount == channel.memberCapacity &&
        !GrowArray(m_allocator, &channel.members, &channel.memberCapacity, kMemberGrowth))
      return false;
    channel.members[channel.memberCount++] = shape;
    AddResourceRef(shape);
  }
  shape->m_channelBits |= bit;
  shape->m_channelSideBits = side ? shape->m_channelSideBits | bit : shape->m_channelSideBits & ~bit;
  shape->m_channelReportBits = report ? shape->m_channelReportBits | bit : shape->m_channelReportBits & ~bit;
  // A false owner argument leaves an owner word set by an earlier call as it is.
  if (owner) shape->m_channelOwner = 1;
  return true;
}

void CContactMonitor::BeginContactFrame() {
  m_lock.Lock();
  for (SContactPairList& list : m_pairs)
    for (u64 i = 0; i < list.count; ++i) list.entries[i].touched = 0;
  m_frameOpen = 1;
}

bool CContactMonitor::ReportContact(CCollisionShape* a, CCollisionShape* b, const void* output) {
  // Without an owner the pair needs a common channel, and in one of those either A's report bit or
  // different sides. B's report bit alone does not count, so the order of the arguments matters.
  if (!a->m_channelOwner && !b->m_channelOwner) {
    const u64 common = a->m_channelBits & b->m_channelBits;
    if (common == 0) return false;
    if ((a->m_channelReportBits & common) == 0 && ((a->m_channelSideBits ^ b->m_channelSideBits) & common) == 0)
      return false;
  }
  if (a->m_channelOwner && b->m_channelOwner && a->m_channelBits == b->m_channelBits) return false;
  // An owner's channels are visited even when the other shape is not a member, and A's go before
  // B's. Otherwise all common channels are visited: with bits 0110 and 0011 only channel 1 is.
  const u64 visit = a->m_channelOwner   ? a->m_channelBits
                    : b->m_channelOwner ? b->m_channelBits
                                        : a->m_channelBits & b->m_channelBits;
  bool consumed = false;
  // The call stands left of the ||, so later channels still hear the hit after one has consumed
  // it.
  for (u32 k = 0; k < kContactChannels; ++k)
    if (visit >> k & 1) consumed = ReportChannelContact(k, a, b, output) || consumed;
  return consumed;
}

bool CContactMonitor::ReportChannelContact(u32 k, CCollisionShape* a, CCollisionShape* b, const void* output) {
  if (k >= kContactChannels || !m_channels[k].handler) return false;
  SContactChannel* channel = &m_channels[k];
  u64 previous;
  if (FindOrAddContactPair(channel, a, b, &previous)) channel->handler->OnContact(channel, a, b, previous, output);
  // Consuming depends on the flag alone: a hit the threshold keeps from the handler is still
  // consumed.
  return (channel->flags & eCHANNEL_PASS_ON) == 0;
}

bool CContactMonitor::FindOrAddContactPair(SContactChannel* channel, CCollisionShape* a, CCollisionShape* b,
                                           u64* previousCount) {
  // Ordering by address makes (a, b) and (b, a) share one entry.
  CCollisionShape* lower = a < b ? a : b;
  CCollisionShape* higher = a < b ? b : a;
  SContactPairList& list = m_pairs[channel->index];
  SContactPairEntry* entry = nullptr;
  for (u64 i = 0; i < list.count && !entry; ++i)
    if (list.entries[i].lower == lower && list.entries[i].higher == higher) entry = &list.entries[i];
  if (!entry) {
    if (list.count == list.capacity && !GrowArray(m_allocator, &list.entries, &list.capacity, kPairGrowth))
      return false;
    entry = &list.entries[list.count++];
    *entry = {lower, higher, channel, 0, 0};
  }
  // A second hit in the same frame is neither counted nor reported.
  if (entry->touched) return false;
  const u64 count = entry->count, threshold = channel->threshold;
  // With threshold 2, a contact of five frames has counts 0 to 4. No flags report 2;
  // eCHANNEL_COMPARE reports 0, 1, 2; adding eCHANNEL_FROM_THRESHOLD reports 2, 3, 4.
  bool report = count == threshold;
  if (!report && (channel->flags & eCHANNEL_COMPARE))
    report = channel->flags & eCHANNEL_FROM_THRESHOLD ? count > threshold : count < threshold;
  entry->touched = 1;
  *previousCount = count;
  entry->count = count + 1;
  return report;
}

void CContactMonitor::EndContactFrame() {
  for (SContactPairList& list : m_pairs) {
    // Surviving entries are packed towards the front in place. As kept never passes i, no unread
    // entry is overwritten.
    u64 kept = 0;
    for (u64 i = 0; i < list.count; ++i) {
      SContactPairEntry& entry = list.entries[i];
      if (entry.touched) {
        list.entries[kept++] = entry;
        continue;
      }
      SContactChannel* channel = entry.channel;
      if ((channel->threshold == kContactEnded || (channel->flags & eCHANNEL_REPORT_END)) && channel->handler)
        channel->handler->OnContact(channel, entry.lower, entry.higher, kContactEnded, nullptr);
    }
    list.count = kept;
  }
  m_frameOpen = 0;
  m_lock.Unlock();
}

void CContactMonitor::RemoveFromChannel(u32 k, CCollisionShape* shape) {
  if (k >= kContactChannels) return;
  CSpinLockGuard guard(m_lock);
  const u64 bit = u64{1} << k;
  // There is one owner word for all channels of a shape, so leaving one channel ends ownership in
  // the others too.
  shape->m_channelOwner = 0;
  shape->m_channelBits &= ~bit;
  shape->m_channelReportBits &= ~bit;
  SContactChannel& channel = m_channels[k];
  for (u64 i = 0; i < channel.memberCount; ++i) {
    if (channel.members[i] != shape) continue;
    // Source and target overlap, hence memmove. With three members and i = 1, one pointer moves
    // down.
    std::memmove(&channel.members[i], &channel.members[i + 1], (channel.memberCount - i - 1) * sizeof(shape));
    --channel.memberCount;
    // Reached only for a shape found in the array, so a non-member gives up no reference.
    ReleaseResourceRef(shape);
    break;
  }
}

void CContactMonitor::ForgetShapeContacts(const CCollisionShape* shape) {
  CSpinLockGuard guard(m_lock);
  for (SContactPairList& list : m_pairs) {
    u64 kept = 0;
    for (u64 i = 0; i < list.count; ++i)
      if (list.entries[i].lower != shape && list.entries[i].higher != shape) list.entries[kept++] = list.entries[i];
    list.count = kept;
  }
}

// The caller holds the lock. The bits are cleared before the reference is released, since that
// reference may be the last one.
void CContactMonitor::ReleaseMembers(u32 k) {
  SContactChannel& channel = m_channels[k];
  const u64 bit = u64{1} << k;
  for (u64 i = 0; i < channel.memberCount; ++i) {
    CCollisionShape* member = channel.members[i];
    member->m_channelBits &= ~bit;
    member->m_channelReportBits &= ~bit;
    member->m_channelOwner = 0;
    ReleaseResourceRef(member);
  }
  if (channel.members) m_allocator->Free(channel.members);
  channel.members = nullptr;
  channel.memberCount = 0;
  channel.memberCapacity = 0;
  channel.handler = nullptr;
}

void CContactMonitor::ClearChannels() {
  for (u32 k = 0; k < kContactChannels; ++k) {
    CSpinLockGuard guard(m_lock);
    // Entries are dropped without an end report, before the members they point to are released.
    // The array stays allocated for later frames.
    m_pairs[k].count = 0;
    if (m_activeCount == 0 || !(m_activeChannels >> k & 1)) continue;
    --m_activeCount;
    m_activeChannels &= ~(u64{1} << k);
    ReleaseMembers(k);
  }
}

}  // namespace orgl
