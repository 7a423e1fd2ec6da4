/*
 * Decides, one step at a time, which segment of a music pack to queue next and tells the engine to
 * queue it. A section step finds the wanted section, takes the current section's transition list
 * for it and tries the rules against the playing position until one fires; a clip step walks the
 * node graph to the next clip and re-routes clips already queued when the wanted id changes. Both
 * record what they queued in a free layer and append that layer to the play order, whose last
 * entry is the current one. AtScheduleBegin must set up that state first, and AtFreeLeftLayers
 * gives back layers whose segments have left the engine. A step that cannot act yet returns
 * Continue, so it can simply be tried again.
 */
#include "game/audio/at_schedule.h"

#include <algorithm>
#include <cstring>

#include <cassert>

#include "sound/orsl.h"

namespace {

constexpr i64 kMatchedLeadMs = 500;  // the matched switch's delay before the extra lead
constexpr i64 kSyncWindowMs = 300;   // a sync point is taken this much before it is due
constexpr i64 kLoopEndGuardMs = 10;

// Rounds down, and a rate of 0 gives 0. The product is 64-bit, so a sum of two 32-bit sample
// counts cannot overflow it.
i64 SamplesToMs(u64 samples, u32 rate) { return rate ? static_cast<i64>(samples * 1000 / rate) : 0; }

// What a rule that fires queues.
struct S_DECISION {
  u32 queueFlags;
  i32 entry;
  // A length of time for at-once and matched rules, but the rule's range end for sync-point rules;
  // bit 1 of queueFlags is set for the first two.
  u32 previousEnd;
  u32 fadeInMs;
  u32 fadeOutMs;
};

// The delay a rule's fades add: the excess of fade-out over fade-in when the
// fades overlap, the fade-out when they follow each other.
i64 FadeAdjust(const S_AT_RULE& r) {
  // Overlap is tested first, as in AtRuleQueueFlags, so the delay and the queue flags agree on a
  // rule with both bits. A fade-out of 300 over a fade-in of 200 adds 100.
  if (r.flags & kAtRuleOverlap) return r.fadeOutMs > r.fadeInMs ? i64{r.fadeOutMs} - r.fadeInMs : 0;
  if (r.flags & kAtRuleSequence) return r.fadeOutMs;
  return 0;
}

u32 ClampU32(i64 v) { return static_cast<u32>(std::clamp<i64>(v, 0, UINT32_MAX)); }
i32 ClampI32(i64 v) { return static_cast<i32>(std::clamp<i64>(v, INT32_MIN, INT32_MAX)); }

// Smallest k >= 0 with v + k * step >= target (step > 0).
i64 RaiseByWhole(i64 v, i64 target, i64 step) {
  if (v >= target) return v;
  // Rounds the gap up to whole steps: 500 raised to at least 1200 by 1000 gives 1500.
  return v + (target - v + step - 1) / step * step;
}

struct S_RULE_CONTEXT {
  i64 position;        // P, ms into the current section
  i64 currentLoopEnd;  // L, 0 without a loop
  i64 leadMs;
  i64 extraLeadMs;
  const S_AT_SECTION* target;
};

// Whether the rule fires now (with `test` false: its values when it stands in
// for a rule that fired); fills the decision.
bool Evaluate(const S_AT_RULE& r, const S_RULE_CONTEXT& c, bool test, S_DECISION* d) {
  // The decision is filled in as the checks go, so after a false return `d` holds leftovers and
  // must not be used. With `test` false each way out returns true.
  const i64 upbeat = c.target->upbeatMs;
  const i64 entry = r.entryMs != 0 ? i64{r.entryMs} : -upbeat;
  const i64 adjust = FadeAdjust(r);
  // The start belongs to the range and the end does not, so a range with equal ends never matches.
  const bool inRange = c.position >= r.rangeStartMs && c.position < r.rangeEndMs;
  d->queueFlags = AtRuleQueueFlags(r.flags);
  d->fadeInMs = r.fadeInMs;
  d->fadeOutMs = r.fadeOutMs;
  if (r.flags & kAtRuleAtOnce) {
    if (test && !inRange) return false;
    d->queueFlags |= 1;
    d->entry = ClampI32(entry);
    d->previousEnd = ClampU32(adjust);
    return true;
  }
  if (r.flags & kAtRuleMatched) {
    if (test && !inRange) return false;
    // The target is entered as far in as the current section is past the range start, plus the
    // time until the switch: with entry 0, extra lead 250, range start 1000 and position 3000 it
    // enters at 2750.
    i64 e = entry + (kMatchedLeadMs + c.extraLeadMs - r.rangeStartMs + c.position);
    const S_AT_SECTION& t = *c.target;
    if (t.loopLength) {
      const i64 loopEnd = SamplesToMs(u64{t.loopStart} + t.loopLength, t.sampleRate);
      const i64 loopLen = SamplesToMs(t.loopLength, t.sampleRate);
      // Takes off whole loops until the entry is no later than the loop end: 5000 with a loop end
      // of 4000 and a loop of 1500 becomes 3500.
      if (e > loopEnd && loopLen > 0) e -= (e - loopEnd + loopLen - 1) / loopLen * loopLen;
      // An entry 1 to 9 ms before the loop end is turned down for this pass; a later step tries
      // again with a new position.
      if (test && e < loopEnd && loopEnd - e < kLoopEndGuardMs) return false;
    }
    d->queueFlags |= 1;
    d->entry = ClampI32(e);
    d->previousEnd = ClampU32(kMatchedLeadMs + c.extraLeadMs + adjust);
    return true;
  }
  // At the sync point (the range end), once it is near.
  if (test && i64{r.rangeStartMs} + adjust > r.rangeEndMs) return false;
  i64 t = i64{r.rangeEndMs} - adjust;
  if (r.entryMs == 0) {
    // The target has to start its upbeat before the sync point. When that would fall before the
    // section's start, only a looping section has a later point to offer.
    if (t < upbeat) {
      if (!c.currentLoopEnd) {
        if (test) return false;
      } else {
        t = RaiseByWhole(t, upbeat, c.currentLoopEnd);
      }
    }
    t -= upbeat;
  }
  if (c.currentLoopEnd) {
    // Moves the point on by whole multiples of the loop end until it is at least the lead time
    // ahead. With a loop end of 4000, a point at 3000, lead 1000 and position 5000, it becomes
    // 7000.
    t = RaiseByWhole(t, c.leadMs + c.position, c.currentLoopEnd);
  } else if (test && t <= c.leadMs + c.position) {
    // Without a loop the point does not come round again, so once it is inside the lead time this
    // rule has missed its chance.
    return false;
  }
  // Still too early. With lead 1000, extra lead 250 and position 0, a section without a loop takes
  // points from 1001 to 1550.
  if (test && t - c.leadMs - c.position > c.extraLeadMs + kSyncWindowMs) return false;
  d->entry = ClampI32(entry);
  // `t` served only to judge the timing; what is passed on is the range end itself, without the
  // fade or upbeat taken off.
  d->previousEnd = r.rangeEndMs;
  return true;
}

u32 NextRandom(u32* seed) {
  *seed = *seed * 214013u + 2531011u;
  // Takes bits 16 to 23 of the new state, giving 0 to 255. A seed of 0 becomes 2531011 and draws
  // 38.
  return (*seed >> 16) & 0xFF;
}

// The first rule of the list that fires; false when none does in this pass.
bool ChooseRule(const CAtPack& pack, const S_AT_TRANSITION_LIST& list, const S_RULE_CONTEXT& c, u32* seed,
                S_DECISION* d) {
  const u32 count = list.ruleCount > 0 ? static_cast<u32>(list.ruleCount) : 0;
  S_AT_RULE rule;
  for (u32 i = 0; i < count && pack.GetRule(list, i, &rule); ++i) {
    // The draw comes after this test, so a pass in which no rule is due leaves the seed unchanged.
    if (!Evaluate(rule, c, true, d)) continue;
    if (!(rule.flags & kAtRuleRandom)) return true;
    const u32 b = NextRandom(seed);
    // A threshold of 128 lets through 129 of the 256 values, and 255 lets through all of them.
    if (b <= rule.threshold) return true;
    // The next rule whose threshold reaches b stands in for it.
    S_AT_RULE other;
    for (u32 j = i + 1; j < count && pack.GetRule(list, j, &other); ++j) {
      if (other.threshold >= b) return Evaluate(other, c, false, d);
    }
    // Later rules get no try of their own in this pass once a random rule has been due.
    return false;
  }
  return false;
}

bool FindList(const CAtPack& pack, const S_AT_SECTION& current, u32 wantedIndex, S_AT_TRANSITION_LIST* out) {
  bool anyFound = false;
  S_AT_TRANSITION_LIST list;
  for (u32 i = 0; i < current.listCount && pack.GetTransitionList(current, i, &list); ++i) {
    if (list.target == wantedIndex) {
      *out = list;
      return true;
    }
    // Kept as a fallback while the search goes on, so a list for the exact section wins wherever
    // it stands. Of several such fallbacks the last is used.
    if (list.target == kAtAnyTarget) {
      *out = list;
      anyFound = true;
    }
  }
  return anyFound;
}

i32 FreeLayer(const S_AT_SCHEDULE& s) {
  // A segment id of 0 marks a free layer; the highest free index is taken first.
  for (i32 i = s.layerCount - 1; i >= 0; --i) {
    if (!s.layers[i].segmentId) return i;
  }
  return -1;
}

i32 StartMs(const S_AT_SCHEDULE& s, const S_AT_SECTION& section) {
  const u32 rate = section.sampleRate;
  switch (s.blockFlags & kOrslPlayStartMode) {
    case kOrslPlayStartSamples: return ClampI32(SamplesToMs(s.startPosition, rate));
    case kOrslPlayStartMs: return ClampI32(s.startPosition);
    case kOrslPlayStartFraction: {
      f32 fraction;
      // In this mode the start position's bits are those of a float, so they are copied, not
      // converted.
      std::memcpy(&fraction, &s.startPosition, sizeof fraction);
      if (!(fraction > 0.0f)) return 0;  // also NaN
      fraction = std::min(fraction, 1.0f);
      // Divides by the rate, which AtSectionStep has found to be nonzero before calling. Half of
      // 96000 samples at 48000 gives 1000.
      return ClampI32(static_cast<i64>(static_cast<f64>(fraction) * section.lengthSamples * 1000.0 / rate));
    }
    default: return 0;
  }
}

u32 PlayFlags(const S_AT_SCHEDULE& s) { return s.blockFlags & ~kAtPlayerOnlyFlags; }

}  // namespace

// Resets the layers, order and walk but leaves the section id, track offset, seed, block flags and
// start position, which the caller sets. The clip walk starts from node 0.
void AtScheduleBegin(S_AT_SCHEDULE* s, i32 layerCount) {
  assert(layerCount >= 0 && layerCount <= kAtMaxLayers);
  std::memset(s->layers, 0, sizeof s->layers);
  s->layerCount = layerCount;
  std::fill(std::begin(s->order), std::end(s->order), -1);
  s->walkNode = 0;
  s->sectionQueued = false;
}

void AtAppendLayer(S_AT_SCHEDULE* s, i32 layer) {
  // The order is filled from the front without gaps, and its readers stop at the first negative
  // slot.
  for (i32& slot : s->order) {
    if (slot < 0) {
      slot = layer;
      return;
    }
  }
  assert(!"play order full");
}

i32 AtCurrentLayer(const S_AT_SCHEDULE& s) {
  i32 last = -1;
  for (i32 slot : s.order) {
    if (slot < 0) break;
    last = slot;
  }
  return last;
}

void AtFreeLeftLayers(S_AT_SCHEDULE* s, IAtScheduleEngine& engine) {
  i32 kept = 0;
  for (i32 i = 0; i < kAtMaxLayers; ++i) {
    const i32 layer = s->order[i];
    if (layer < 0) break;
    S_AT_LAYER& l = s->layers[layer];
    if (l.segmentId && engine.IsQueued(l.segmentId)) {
      // Entries still queued move up to close the gaps, keeping their order: 2, 1 becomes 1 when
      // layer 2 has left. `kept` never passes `i`, so no unread entry is overwritten.
      s->order[kept++] = layer;
    } else {
      l = {};
    }
  }
  for (i32 i = kept; i < kAtMaxLayers; ++i) s->order[i] = -1;
}

E_AT_STEP AtSectionStep(S_AT_SCHEDULE* s, const CAtPack& pack, IAtScheduleEngine& engine) {
  const i32 free = FreeLayer(*s);
  const i32 currentLayer = AtCurrentLayer(*s);
  // An empty order means the end only after something was queued; before that it is simply the
  // start.
  if (currentLayer < 0 && s->sectionQueued) return E_AT_STEP::Ended;
  const i32 wanted = pack.FindSection(s->sectionId);
  if (wanted < 0 || free < 0) return E_AT_STEP::Continue;
  S_AT_SECTION target;
  if (!pack.GetSection(static_cast<u32>(wanted), &target)) return E_AT_STEP::Continue;
  // Every time of a section counts in its own samples.
  if (!target.sampleRate) return E_AT_STEP::Ended;

  S_DECISION d{};
  if (currentLayer >= 0) {
    const S_AT_LAYER& cur = s->layers[currentLayer];
    // For a section layer fromIndex is the section it plays, so the wanted section is already
    // current or on its way.
    if (cur.fromIndex == static_cast<u32>(wanted)) return E_AT_STEP::Continue;
    S_AT_SECTION current;
    if (!pack.GetSection(cur.fromIndex, &current)) return E_AT_STEP::Continue;
    S_AT_TRANSITION_LIST list;
    // No list leads to the wanted section, so the current one plays on and the question comes up
    // again at the next step.
    if (!FindList(pack, current, static_cast<u32>(wanted), &list)) return E_AT_STEP::Continue;
    const i32 position = engine.GetSegmentPosition(cur.segmentId);
    const S_RULE_CONTEXT c{std::max(position, 0),
                           current.loopLength ? SamplesToMs(u64{current.loopStart} + current.loopLength,
                                                            current.sampleRate)
                                              : 0,
                           pack.GetLeadMs(), pack.GetExtraLeadMs(), &target};
    if (!ChooseRule(pack, list, c, &s->randomSeed, &d)) return E_AT_STEP::Continue;
  } else {
    // The first section needs no rule: the zeroed decision gives no fades and no queue flags, and
    // the entry comes from the play request.
    d.entry = StartMs(*s, target);
  }
  const u32 id = engine.QueueSegment(d.queueFlags, s->trackOffset + target.dataOffset, target.dataSize, d.entry,
                                     target.sampleRate, target.loopStart, target.loopLength, d.fadeInMs, d.fadeOutMs,
                                     d.previousEnd, PlayFlags(*s), static_cast<u32>(wanted));
  // The engine took nothing. No layer has been filled yet, so the next step can try again.
  if (!id) return E_AT_STEP::Continue;
  s->layers[free] = {id, kAtLayerSection, static_cast<u32>(wanted), 0, 0};
  AtAppendLayer(s, free);
  s->sectionQueued = true;
  return E_AT_STEP::Continue;
}

// Follows links from `from` to the next node that carries a clip, so a result of 0 or more names a
// node whose clip index is below the clip count. The start node itself is never checked for a
// clip: from a link node 0 with next 1, where node 1 has clip 0, the result is 1.
i32 AtWalkClips(const CAtPack& pack, u32 from, u32 wanted) {
  const u32 nodeCount = pack.GetNodeCount();
  const u32 clipCount = pack.GetClipCount();
  i32 firstReached = -1;
  u32 at = from;
  // Ends circles that never come back to the first node reached, which the test further down would
  // miss.
  for (u32 step = 0; step <= nodeCount; ++step) {
    S_AT_NODE node;
    if (!pack.GetNode(at, &node)) return -1;
    i32 next = node.next;
    if (node.id != wanted) {
      i32 alt = node.alternative;
      // Alternatives chain; a chain longer than the graph has gone round.
      for (u32 k = 0; alt >= 0 && k < nodeCount; ++k) {
        S_AT_NODE a;
        if (!pack.GetNode(static_cast<u32>(alt), &a)) break;
        // An alternative counts only as a link node with the wanted id and somewhere to go; the
        // walk then takes its `next` in place of the current node's.
        if (a.id == wanted && a.clip >= clipCount && a.next >= 0) {
          next = a.next;
          break;
        }
        alt = a.alternative;
      }
    }
    if (next < 0) return -1;
    if (firstReached < 0) {
      firstReached = next;
    } else if (next == firstReached) {
      return -1;  // a circle of links
    }
    S_AT_NODE reached;
    if (!pack.GetNode(static_cast<u32>(next), &reached)) return -1;
    if (reached.clip < clipCount) return next;
    at = static_cast<u32>(next);
  }
  return -1;
}

E_AT_STEP AtClipStep(S_AT_SCHEDULE* s, const CAtPack& pack, IAtScheduleEngine& engine) {
  // The walk may end while clips are still queued, so the end is reported only once the engine has
  // played them out.
  if (s->walkNode == kAtWalkEnd && engine.IsIdle()) return E_AT_STEP::Ended;
  const u32 wanted = s->sectionId;
  const u32 playFlags = PlayFlags(*s);

  // Re-route queued clips that no longer lead where the game wants.
  for (i32 slot : s->order) {
    if (slot < 0) break;
    S_AT_LAYER& l = s->layers[slot];
    S_AT_NODE queued;
    if (!pack.GetNode(l.queuedNode, &queued) || queued.id == wanted) continue;
    // Walks again from the node this clip was queued from, to see where the new id would have led.
    const i32 reached = AtWalkClips(pack, l.fromIndex, wanted);
    if (reached < 0) continue;
    // The route has not changed here, so the slots after it are left alone too.
    if (static_cast<u32>(reached) == l.queuedNode) break;
    S_AT_NODE node;
    S_AT_CLIP clip;
    if (!pack.GetNode(static_cast<u32>(reached), &node) || !pack.GetClip(node.clip, &clip)) continue;
    if (engine.ReplaceFollowing(l.segmentId, s->trackOffset + clip.dataOffset, clip.dataSize, clip.prerollMs,
                                clip.lengthMs, playFlags, static_cast<u32>(slot) + 1)) {
      l.queuedNode = static_cast<u32>(reached);
      l.clipIndex = node.clip;
      // Queueing goes on from the replacement, even if the walk had already ended.
      s->walkNode = reached;
      break;  // what followed it has left the queue
    }
  }

  const i32 free = FreeLayer(*s);
  if (free < 0 || s->walkNode == kAtWalkEnd || !engine.CanQueue()) return E_AT_STEP::Continue;
  const i32 reached = AtWalkClips(pack, static_cast<u32>(s->walkNode), wanted);
  S_AT_NODE node;
  S_AT_CLIP clip;
  if (reached < 0 || !pack.GetNode(static_cast<u32>(reached), &node) || !pack.GetClip(node.clip, &clip)) {
    // No clip can be reached from here. Nothing more is queued unless a re-route above sets a new
    // node.
    s->walkNode = kAtWalkEnd;
    return E_AT_STEP::Continue;
  }
  const u32 id = engine.QueueClip(s->trackOffset + clip.dataOffset, clip.dataSize, clip.prerollMs, clip.lengthMs,
                                  playFlags, static_cast<u32>(free) + 1);
  if (!id) return E_AT_STEP::Continue;
  // Keeps the node the walk stood on before this clip, which is where a later re-route starts, so
  // walkNode may move on only after this line.
  s->layers[free] = {id, kAtLayerClip, static_cast<u32>(s->walkNode), static_cast<u32>(reached), node.clip};
  AtAppendLayer(s, free);
  s->walkNode = reached;
  return E_AT_STEP::Continue;
}
