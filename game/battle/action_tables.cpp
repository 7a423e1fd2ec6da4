/*
 * Finds action records and motion entries by id and moves a character's motion channels from one
 * action to the next. UpdateTransitions picks a matching transition or the default follow-up;
 * StartTransitionAction and ContinueOrFollowAction then select the record and pass its motion
 * entry to AdvanceChannel. StartAction is a separate way in and sets its channel through
 * SetupMotionChannel. A channel keeps a settled motion in motion and one still blending in
 * motionIn, while the current action slot carries the blend time and restart state between steps.
 * State bits on the character choose the table an id is read from, so the same id can give another
 * record once borrowed tables are dropped.
 */
#include "game/battle/action_tables.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "game/battle/battle_services.h"
#include "game/battle/character.h"
#include "game/battle/frame_context_flags.h"
#include "game/battle/state/battle_state.h"

namespace {

// Slack for comparing times in seconds, also used as the near-zero limit for speeds, charges and
// ground distances.
constexpr f32 kTimeEpsilon = 1.1920929e-5f;
// Characters of these kinds go idle on action 900 instead of action 0.
constexpr u32 kKindSecondTableIdle = kCharaKindUnflinching8 | kCharaKindUnflinching9;
// For these kinds SetupMotionChannel cuts without a blend, and UpdateTransitions does not search
// for a transition.
constexpr u32 kKindNoBlend = kCharaKindLinked4 | kCharaKindMimic | kCharaKindSpecial28;

// A null table or an index past the count gives null, so callers need no range check of their own.
template <typename T>
const T* Entry(const T* table, u32 count, u32 index) {
  return table && index < count ? table + index : nullptr;
}

// The id's range picks the table, and the index is the id less the start of that range: 1650 reads
// entry 50 of one of the 1600 tables. Ids 1430 to 1599 and those from 2000 have no record.
// Borrowed tables replace just the range below 900.
const ActionRecord* LookUp(const CCharaAction& a, const ActionContext& ctx, u64 stateA, u32 id) {
  if (id < 900) {
    return (stateA & kCharaStateABorrowedTables) ? Entry(a.actionTableAlt, a.actionCountAlt, id)
                                                 : Entry(a.actionTable, a.actionCount, id);
  }
  if (id < 1000) return Entry(a.actionTable900, a.actionCount900, id - 900);
  if (id < 1430) return Entry(ctx.sharedActionRecords, ctx.sharedActionCount, id - 1000);
  if (id < 1600) return nullptr;
  if (id < 2000) {
    return (stateA & kCharaStateATables1600B) ? Entry(ctx.actionRecords1600B, ctx.actionCount1600B, id - 1600)
                                              : Entry(ctx.actionRecords1600A, ctx.actionCount1600A, id - 1600);
  }
  return nullptr;  // the 2000 table never holds records
}

// Forgets the borrowed tables without freeing them. The bit and the pointers are cleared together,
// so that ids below 900 read the character's own table again from the next lookup.
void DropBorrowedTables(CCharacter& c) {
  c.m_stateA &= ~(kCharaStateABorrowedTables | kCharaStateAKey);
  CCharaAction& a = c.m_action;
  a.actionTableOwner = nullptr;
  a.actionTableAlt = nullptr;
  a.actionCountAlt = 0;
  a.motionTableAlt = nullptr;
  a.motionCountAlt = 0;
}

// Callers must pass a blend time other than zero. A step of 1/60 s in a blend of 1/6 s gives 0.1,
// and a step longer than the blend is held at 1.
f32 BlendWeight(f32 advance, f32 blend) { return std::min(advance / blend, 1.0f); }

// A channel that never had a motion has no length to wrap by.
f32 Remainder(f32 t, f32 length) { return length > 0.0f ? std::fmod(t, length) : 0.0f; }

}  // namespace

// Tells only that the record exists. Its motion entry can still be missing, which the functions
// that start actions check separately.
bool IsValidActionId(const CCharacter& c, const ActionContext& ctx, u32 id) {
  return LookUp(c.m_action, ctx, c.m_stateA, id) != nullptr;
}

const ActionRecord* FindAction(const CCharacter& c, const ActionContext& ctx, u32 id) {
  return LookUp(c.m_action, ctx, c.m_stateA, id);
}

// The record's id picks the table and motion is the index into it. Null comes back for a null
// record, for a motion from 2000 on and for an index past the table.
const MotionEntry* FindMotionEntry(const CCharacter& c, const ActionContext& ctx, const ActionRecord* record,
                                   u32 motion) {
  const CCharaAction& a = c.m_action;
  if (motion >= 2000) return nullptr;  // no character carries entries from 2000
  if (!record) return nullptr;
  // Record 1199 plays the character's own entry 0 whatever motion is given. The test must come
  // before the shared range below, which would otherwise take it.
  if (record->id == 1199) return Entry(a.motionTable, a.motionCount, 0);
  if (record->id < 1000 && !(record->flags2 & kActionRecord2SharedMotion)) {
    // While tables are borrowed, a record from the 900 table also reads its motion from the
    // borrowed entries, unless it is flagged for the shared ones.
    if (c.m_stateA & kCharaStateABorrowedTables) return Entry(a.motionTableAlt, a.motionCountAlt, motion);
    // Ids 900 and above index the 900 table by the number itself.
    return motion < 900 ? Entry(a.motionTable, a.motionCount, motion)
                        : Entry(a.motionTable900, a.motionCount900, motion);
  }
  // Reached by the records from 1000 to 1599 and by lower ones flagged for shared motion.
  if (record->id < 1600) return Entry(ctx.sharedMotionEntries, ctx.sharedMotionCount, motion);
  return (c.m_stateA & kCharaStateATables1600B) ? Entry(ctx.motionEntries1600B, ctx.motionCount1600B, motion)
                                                : Entry(ctx.motionEntries1600A, ctx.motionCount1600A, motion);
}

// Returns the result of the first entry whose conditions all hold, so the list's order is its
// priority. In a condition 65535 means not asked; as the return value it means that no entry
// matched, and callers then keep the id they had.
u16 ResolveConditionalId(const CCharacter& c, const ConditionalIdEntry* list) {
  const bool playerKind = ((c.m_kindFlags & kCharaKindPlayer) || (c.m_kindFlags & kCharaKindLinkedFromPlayer)) &&
                          !(c.m_stats.flags & kCharaStatsIgnoresPlayerKind);
  // The mask is compared as a whole number, not bit by bit. An entry with 0 fits both kinds, while
  // one with 256 + 512 = 768 would fit neither.
  const u32 kind = playerKind ? 256 : 512;
  const CCharaAction& a = c.m_action;
  const u16 level = static_cast<u16>(a.bonusLevel + a.bonusLevel2);
  for (const ConditionalIdEntry* e = list; e; e = e->next) {
    if (e->kindMask != 0 && e->kindMask != kind) continue;
    if (e->variant != 65535) {
      const bool exact = (e->flags & kConditionalExactVariant) != 0;
      // Without the exact flag the variant is a minimum: an entry with 3 accepts variants 3, 4 and
      // up. With the flag it accepts 3 alone.
      if (exact ? e->variant != a.variantId : e->variant > a.variantId) continue;
    }
    if (e->minLevel != 65535 && e->minLevel > level) continue;
    if (e->charaType != 65535 && e->charaType != a.characterType) continue;
    return e->resultId;
  }
  return 65535;
}

// Records the choice in nextAction and nextTransition but starts nothing; the caller still has to
// set up a channel. An unknown id returns null and leaves the earlier choice as it was.
const ActionRecord* SelectActionRecord(CCharacter& c, const ActionContext& ctx, u16 id,
                                       const ActionTransition* transition) {
  CCharaAction& a = c.m_action;
  const ActionRecord* record = FindAction(c, ctx, id);
  if (!record) return nullptr;
  a.nextAction = record;
  a.nextTransition = transition;
  // Borrowed tables last only while the started actions keep them.
  if ((c.m_stateA & kCharaStateABorrowedTables) && !(record->flags2 & kActionRecord2KeepsBorrowed)) {
    DropBorrowedTables(c);
    // With the borrowed tables gone an id below 900 means the character's own record, so the
    // lookup is repeated.
    record = FindAction(c, ctx, id);
    if (record) a.nextAction = record;
  }
  return record;
}

// Returns 1 when the channel was set up from nextAction. A return of 0 covers a refusal, a missing
// record or motion, and also a channel set up again from the current record.
u32 StartAction(CCharacter& c, const ActionContext& ctx, MotionChannel& channel, u16 id, f32 stepSeconds) {
  CCharaAction& a = c.m_action;
  // The refuse flag gives way when an action is forced; 65535 means that none is.
  if ((a.actionControlFlags & kActionControlRefuse) && a.forcedActionId == 65535) return 0;
  ActionSlot& slot = a.actionSlots[a.currentActionSlot];
  const ActionRecord* cur = a.CurrentAction();
  const bool borrowed = (c.m_stateA & kCharaStateABorrowedTables) != 0;
  // The current action is not selected again when its own id is asked for. With borrowed tables
  // the same number may name another record, so in that case it is looked up anew.
  if (!cur || id != cur->id || borrowed) {
    const ActionRecord* selected = SelectActionRecord(c, ctx, id, nullptr);
    if (!selected) return 0;
    if (selected->startRedirectList) {
      const u16 redirect = ResolveConditionalId(c, selected->startRedirectList);
      // A redirect is selected over the first choice and replaces it in nextAction. If the
      // redirect names a missing record, nothing is started.
      if (redirect != 65535 && !SelectActionRecord(c, ctx, redirect, nullptr)) return 0;
    }
  } else if (cur->startRedirectList) {
    const u16 redirect = ResolveConditionalId(c, cur->startRedirectList);
    if (redirect != 65535 && !SelectActionRecord(c, ctx, redirect, nullptr)) return 0;
  }

  const MotionEntry* entry = nullptr;
  f32 blend = 0.0f;
  // StartAction does not clear nextAction, so a choice made before this call is taken here too,
  // even when the id is that of the current action.
  if (a.nextAction) {
    entry = FindMotionEntry(c, ctx, a.nextAction, a.nextAction->motionIndex);
    blend = (c.m_stateA & kCharaStateANotSorted) ? 0.0f : a.nextAction->blendTime;
    slot.blendTime = blend;
    slot.blendFlag = (a.nextAction->flags2 & kActionRecord2BlendFlag) ? 1 : 0;
  } else {
    assert(cur);
    entry = FindMotionEntry(c, ctx, cur, cur->motionIndex);
    // A pending restart makes the current motion begin with a cut, so the blend time is zeroed
    // before it is read below.
    if (slot.restartFlag) {
      slot.blendTime = 0.0f;
      slot.blendFlag = (cur->flags2 & kActionRecord2BlendFlag) ? 1 : 0;
    }
    blend = slot.blendTime;
  }
  if (!entry) return 0;
  SetupMotionChannel(c, ctx, channel, entry, stepSeconds, blend);
  return a.nextAction ? 1 : 0;
}

// Puts the entry's motion into the channel, by a cut when the blend time is 0 and otherwise as an
// incoming motion. What the channel already holds decides the branch: a blend under way, nothing,
// the same motion, or another one. The entry must not be null.
void SetupMotionChannel(CCharacter& c, const ActionContext& ctx, MotionChannel& channel, const MotionEntry* entry,
                        f32 stepSeconds, f32 blendSeconds) {
  assert(entry);
  CCharaAction& a = c.m_action;
  ActionSlot& slot = a.actionSlots[a.currentActionSlot];
  const bool noBlendState = (c.m_stateA & kCharaStateANoGroundStep) != 0;
  const f32 blend = (noBlendState || (c.m_kindFlags & kKindNoBlend)) ? 0.0f : blendSeconds;
  f32 advance = stepSeconds;
  // A frozen action uses up the timer but gains no time. The timer may end slightly below zero,
  // which counts as not frozen.
  if (a.actionFreezeTimer > 0.0f) {
    a.actionFreezeTimer -= stepSeconds;
    advance = 0.0f;
  }
  advance *= a.actionSpeed;
  // With no model both motions are cleared, so the code below takes the empty-channel branch and
  // sets the motion without a blend.
  if (!c.GetModel()) {
    channel.motion = nullptr;
    channel.motionIn = nullptr;
  }
  channel.completionCount = 0;
  channel.motionElapsed = advance;
  const SCharaMotion* m = &entry->motion;

  // m comes in over the blend time (it may be coming in already).
  auto startBlend = [&] {
    channel.blendElapsed = advance;
    channel.blendWeight = BlendWeight(advance, blend);
    // endFrame is still the length of the earlier motion here; the branches that change motion
    // store the new length after this call.
    SetChannelFrame(c, ctx, channel, Remainder(advance, channel.endFrame), false);
    channel.motionIn = m;
    channel.motion = nullptr;
  };

  // A blend was already running, so the new motion takes the place of the incoming one. A slot
  // with a restart pending does not come this way.
  if (channel.motionIn && slot.restartFlag == 0) {
    if (blend == 0.0f) {
      channel.motionIn = nullptr;
      channel.motion = m;
      SetChannelFrame(c, ctx, channel, 0.0f, false);
    } else {
      startBlend();
    }
    channel.endFrame = entry->length;
  } else if (!channel.motion) {
    channel.motion = m;
    SetChannelFrame(c, ctx, channel, 0.0f, false);
    // The first motion of an empty channel starts its clock at zero, without the step that was
    // added above.
    channel.motionElapsed = 0.0f;
    // The same motion starts over, so endFrame already has the right length and is left alone.
    channel.endFrame = entry->length;
  } else if (channel.motion == m && !noBlendState) {
    if (blend == 0.0f) {
      SetChannelFrame(c, ctx, channel, 0.0f, false);
    } else {
      startBlend();
    }
  } else {
    if (blend == 0.0f) {
      channel.motion = m;
      SetChannelFrame(c, ctx, channel, 0.0f, false);
    } else {
      startBlend();
    }
    channel.endFrame = entry->length;
  }
  // Cleared last because the first branch above still reads it.
  slot.restartFlag = 0;
}

// Sets the frame under the rules of the character's state, checked in order of precedence. A
// frozen frame ignores the request, force included. Three cases take the given time exactly; the
// normal case adds a lead of one step.
void SetChannelFrame(CCharacter& c, const ActionContext& ctx, MotionChannel& channel, f32 frame, bool force) {
  if (c.m_stateB & kCharaStateBFrameFrozen) return;
  if (c.m_stateA & kCharaStateANoGroundStep) {
    channel.frame = frame;
    return;
  }
  const ActionTransition* matched = c.m_action.matchedTransition;
  if (matched && (matched->flags & kTransitionNoLead)) {
    channel.frame = frame;
    // A no-lead transition also restarts the blend clock, which undoes a blendElapsed stored just
    // before the call.
    channel.blendElapsed = 0.0f;
    return;
  }
  if (force) {
    // The bit tells later code that the frame was set on purpose. It is raised here and by
    // WrapChannelFrame, not by the unforced cases.
    c.m_stateB |= kCharaStateBFrameForced;
    channel.frame = frame;
    return;
  }
  // The motion starts one step ahead, at most 1/30 s.
  if (ctx.stepSeconds <= 0.0f) {
    channel.frame = frame;
    return;
  }
  const f32 fps = ctx.framesPerSecond;
  // The frame rate cancels out, which leaves 1 / stepSeconds. A step of 1/60 s gives 60 and a lead
  // of 1/60 s; a step of 0.1 s gives 10, is raised to 30 and leads by 1/30 s.
  const f32 stepsPerSecond = (1.0f / fps) / ctx.stepSeconds * fps;
  channel.frame = frame + 1.0f / std::max(30.0f, stepsPerSecond);
}

// The fallback when an action has no record or motion to go on with. It puts the idle record in
// the slot and leaves the channel without a motion of its own, so that the next advance brings the
// idle motion in over a short blend.
void ResetToIdleAction(CCharacter& c, const ActionContext& ctx, ActionSlot& slot, MotionChannel& channel) {
  CCharaAction& a = c.m_action;
  if (a.nextActionOverride != 0) a.nextActionOverride = kNextActionLatched;
  // Kept before the channel is cleared, because it is needed again below when the channel is
  // itself the body channel.
  const SCharaMotion* old = channel.motion;
  channel.motionIn = nullptr;
  channel.motion = nullptr;
  channel.blendElapsed = 0.0f;
  slot.record = (c.m_kindFlags & kKindSecondTableIdle) ? FindAction(c, ctx, 900) : FindAction(c, ctx, 0);
  DropBorrowedTables(c);
  // While this bit is set, StartTransitionAction keeps the slot's blend time and flag, and
  // ContinueOrFollowAction keeps the flag. AdvanceChannel clears it when a blend has run its time.
  c.m_stateA |= kCharaStateAIdleReset;
  // Channel 0 blends out of what it played.
  CCharaModelSet* model = c.GetModel();
  MotionChannel& body = model ? model->channels[0] : channel;
  // A motion that is already blending stays. Otherwise the one that was playing takes its place;
  // for the channel passed in that is the saved old, since its own pointer is null by now.
  if (!body.motionIn) body.motionIn = (&body == &channel) ? old : body.motion;
  body.motion = nullptr;
  body.blendElapsed = 0.0f;
  slot.blendFlag = 1;
  // One sixth of a second, or 10 frames at 60 per second.
  slot.blendTime = 0.16666667f;
}

// Deals with a frame past the end of the motion, by holding or looping, and counts the completed
// loop. A frame exactly on the end is not past it: with an end of 1.0, 1.0 stays and 1.02 goes to
// 0.
void WrapChannelFrame(CCharacter& c, const ActionContext& ctx, MotionChannel& channel) {
  const bool hold = (ctx.motionFlags & kMotionFlagHoldAtEnd) != 0;
  if (!(channel.frame > channel.endFrame)) {
    // A negative speed can carry the frame below zero. In hold mode it stops at the first frame.
    if (hold && channel.frame < 0.0f) channel.frame = 0.0f;
    return;
  }
  if (hold) {
    channel.frame = channel.endFrame;
    return;
  }
  // A frozen frame stays where it is, yet the loop is still counted at the bottom.
  if (!(c.m_stateB & kCharaStateBFrameFrozen)) {
    const ActionTransition* matched = c.m_action.matchedTransition;
    if (!(c.m_stateA & kCharaStateANoGroundStep) && matched && (matched->flags & kTransitionNoLead)) {
      channel.completionCount += 1;
      channel.blendElapsed = 0.0f;
      channel.frame = 0.0f;
      return;
    }
    if (!(c.m_stateA & kCharaStateANoGroundStep)) c.m_stateB |= kCharaStateBFrameForced;
    channel.frame = 0.0f;
  }
  // A loop restarts at frame 0; the overshoot is dropped.
  channel.completionCount += 1;
}

// Tells whether the motion ends within this step, so that a follow-up can begin without a gap.
// slotBlend is the blend time of the running action. In hold mode the action is never left.
u32 CanLeaveAction(const CCharacter& c, const ActionContext& ctx, const MotionChannel& channel, f32 slotBlend,
                   f32 stepSeconds, u32 minLoops) {
  if (ctx.motionFlags & kMotionFlagHoldAtEnd) return 0;
  // With minLoops 3 the count must have reached 2, which means the third pass is playing and may
  // end the action.
  if (minLoops > 0 && channel.completionCount < static_cast<i32>(minLoops) - 1) return 0;
  // A motion under 0.05 s can wrap to 0 so often that the end test below, which refuses frame 0,
  // might not be met. After two loops it may leave from frame 0.
  if (channel.frame == 0.0f && channel.completionCount >= 2 && channel.endFrame < 0.050000004f) return 1;
  // With an end of 1.0 and a step of 1/60 s this holds from about 0.983 on. Frame 0 is refused as
  // a motion that has just started or wrapped.
  if (channel.frame == 0.0f || !(channel.frame + stepSeconds + kTimeEpsilon > channel.endFrame)) return 0;
  const CCharaAction& a = c.m_action;
  // Without the blend flag the motion stands still while it blends in, so the blend has to be over
  // as well.
  if (a.actionSlots[a.currentActionSlot].blendFlag == 0 && !(stepSeconds + kTimeEpsilon + channel.blendElapsed > slotBlend)) {
    return 0;
  }
  if (!(c.m_stateC & kCharaStateCBlendHold)) return 1;
  // Under blend hold the blend must already have run its full time, without counting the coming
  // step.
  return channel.blendElapsed >= slotBlend ? 1 : 0;
}

namespace {

// Grows the weight by a tenth of itself for each 1/60 s, up to 1: 0.5 becomes 0.55 after one such
// step. A weight of 0 stays 0, so the blend must have begun with some weight.
void GrowWeight(MotionChannel& channel, f32 advance) {
  channel.blendWeight = std::min(channel.blendWeight + channel.blendWeight * 0.1f * advance * 60.0f, 1.0f);
}

}  // namespace

// Moves one channel on by a step, or begins the entry's motion when start is set. The three parts
// handle a motion blending in, a settled motion and an empty channel. A null entry leaves the
// channel as it was.
void AdvanceChannel(CCharacter& c, const ActionContext& ctx, MotionChannel& channel, const MotionEntry* entry,
                    f32 blendSeconds, u16 blendFlag, f32 stepSeconds, bool start) {
  if (!entry) return;
  CCharaAction& a = c.m_action;
  const ActionSlot& slot = a.actionSlots[a.currentActionSlot];
  const f32 b = (c.m_stateA & kCharaStateANoGroundStep) ? 0.0f : blendSeconds;
  f32 advance = stepSeconds;
  const bool stopped = std::fabs(a.actionSpeed) < kTimeEpsilon;
  if (a.actionFreezeTimer > 0.0f || stopped) {
    a.actionFreezeTimer -= stepSeconds;
    advance = 0.0f;
    // A stopped character stays frozen for at least a frame.
    if (stopped) a.actionFreezeTimer = 0.016666668f;
  }
  // The speed applies after the freeze test, so the motion, blend and elapsed clocks all slow down
  // or stop together.
  advance *= a.actionSpeed;
  const f32 f0 = channel.frame;
  channel.motionElapsed += advance;
  const SCharaMotion* m = &entry->motion;

  if (channel.motionIn) {
    channel.blendElapsed += advance;
    if (start) {
      if (b == 0.0f) {
        channel.motion = m;
        channel.motionIn = nullptr;
        channel.motionElapsed = 0.0f;
        channel.blendElapsed = 0.0f;
      } else {
        // The incoming motion is replaced and its blend begins again from this step. The model is
        // told, because no settled motion remains to show that the blend restarted.
        channel.motionIn = m;
        channel.motion = nullptr;
        channel.blendElapsed = advance;
        channel.blendWeight = std::min(advance / (b + kTimeEpsilon), 1.0f);
        channel.motionElapsed = advance;
        if (CCharaModelSet* model = c.GetModel()) model->DrawBlock().state |= kModelStateBlendRestarted;
      }
      channel.completionCount = 0;
      channel.endFrame = entry->length;
      // Comes after endFrame is set and passes force, so the time is taken without a lead. With
      // the blend flag the new motion is already one step in; without it the motion waits at 0.
      SetChannelFrame(c, ctx, channel, blendFlag ? Remainder(channel.blendElapsed, entry->length) : 0.0f, true);
    } else if (b > channel.blendElapsed) {
      // With the blend flag the incoming motion plays while it blends. Without it the frame stands
      // still and the weight alone grows, until the blend time has passed.
      if (blendFlag) {
        const ActionRecord* running = slot.record;
        if (c.m_stateC & kCharaStateCBlendHold) {
          // Blend hold raises the weight but does not move the frame on.
          GrowWeight(channel, advance);
          WrapChannelFrame(c, ctx, channel);
        } else if ((ctx.battleFlags & kFrameContextGameMode0) && running && running->id == 900) {
          GrowWeight(channel, advance);
          channel.frame = f0 + advance;
          WrapChannelFrame(c, ctx, channel);
        } else {
          channel.frame = f0 + advance;
          // The plain case is linear in time: 0.1 s into a blend of 1/6 s gives a weight of 0.6.
          channel.blendWeight = channel.blendElapsed / b;
          WrapChannelFrame(c, ctx, channel);
        }
      } else {
        GrowWeight(channel, advance);
      }
    } else {
      // The blend has run its time, so the incoming motion becomes the settled one. From here on,
      // new actions may set the slot's blend values again after an idle reset.
      c.m_stateA &= ~kCharaStateAIdleReset;
      channel.frame = f0 + advance;
      channel.motionIn = nullptr;
      channel.motion = m;
      WrapChannelFrame(c, ctx, channel);
    }
    return;
  }

  if (channel.motion) {
    if (start) {
      channel.completionCount = 0;
      if (b == 0.0f) {
        channel.motionIn = nullptr;
        channel.motion = m;
        SetChannelFrame(c, ctx, channel, 0.0f, true);
        channel.motionElapsed = 0.0f;
        channel.endFrame = entry->length;
      } else {
        channel.motionIn = m;
        channel.motion = nullptr;
        channel.blendElapsed = advance;
        channel.blendWeight = std::min(advance / (b + kTimeEpsilon), 1.0f);
        channel.motionElapsed = advance;
        // Remembers where the old motion stood, for the blend away from it. It must be read before
        // endFrame changes, and it is capped because ContinueOrFollowAction places the frame just
        // past the end.
        channel.frameAtBlend = std::min(f0, channel.endFrame);
        channel.endFrame = entry->length;
        SetChannelFrame(c, ctx, channel, blendFlag ? Remainder(advance, entry->length) : 0.0f, true);
      }
      return;
    }
    // The motion is settled but its blend time is not over yet. This step goes to the blend clock
    // and the frame waits.
    if ((slot.blendFlag == 0 && b > channel.blendElapsed) ||
        ((c.m_stateC & kCharaStateCBlendHold) && slot.blendTime > channel.blendElapsed)) {
      channel.blendElapsed += advance;
    } else {
      channel.frame = f0 + advance;
    }
    const ActionRecord* running = a.CurrentAction();
    if (running && (running->flags2 & kActionRecord2StopsEarly)) {
      // About 29/60 s. For a motion that ends later than this the frame stops here, so it neither
      // loops nor reaches its end.
      channel.frame = std::min(channel.frame, 0.48333335f);
    } else if (ctx.sceneFreeze2 && (c.m_kindFlags & kCharaKindPlayer)) {
      // Holds a player 1/60 s before the end during a scene freeze, so the motion does not wrap.
      channel.frame = std::min(channel.frame, channel.endFrame - 0.016666668f);
    }
    // A step that began at frame 0 is not wrapped, so a very short motion shows past its start for
    // one step before it loops.
    if (f0 != 0.0f) WrapChannelFrame(c, ctx, channel);
    return;
  }

  channel.motion = m;
  // An empty channel starts without force, so the normal lead of one step applies here.
  SetChannelFrame(c, ctx, channel, 0.0f, false);
  channel.completionCount = 0;
  channel.motionElapsed = 0.0f;
  channel.endFrame = entry->length;
}

// Keeps the running record going or, when it may end, begins the action id. Returns 1 only when
// that next action began in this call. record must not be null; start tells whether the record's
// blend-out time may be used.
u32 ContinueOrFollowAction(CCharacter& c, const ActionContext& ctx, MotionChannel& channel, const ActionRecord* record,
                           const ActionTransition* transition, u16 id, f32 stepSeconds, bool start,
                           f32 blendOverride) {
  assert(record);
  CCharaAction& a = c.m_action;
  ActionSlot& slot = a.actionSlots[a.currentActionSlot];
  // An override beats the id the caller worked out, whether that came from a transition or from
  // the default follow-up.
  if (a.nextActionOverride != 0) id = a.nextActionOverride;
  // This advance serves the timing tests here. AdvanceChannel is given the raw step and applies
  // speed and freeze itself, so passing advance on would apply them twice.
  f32 advance = stepSeconds * a.actionSpeed;
  if (a.actionFreezeTimer > 0.0f) advance = 0.0f;
  if (channel.motionIn && slot.blendFlag == 0 && slot.blendTime > advance + channel.blendElapsed) advance = 0.0f;
  const f32 blendOut = (ctx.motionFlags & kMotionFlagNoBlendOut) ? 0.0f : record->blendOutTime;

  if (slot.restartFlag != 0) {
    // The follow-up is blending out of the running motion.
    const ActionRecord* next = slot.nextRecord;
    const MotionEntry* entry = next ? FindMotionEntry(c, ctx, next, next->motionIndex) : nullptr;
    if (!entry) {
      ResetToIdleAction(c, ctx, slot, channel);
      return 0;
    }
    const ActionRecord* running = a.CurrentAction();
    // restartFlag is 1 when a follow-up has just been chosen and 2 once its blend is under way.
    // The motion is begun at most on the first of these calls, and not when the next record is
    // already the running one.
    const bool begin = (!running || next->id != running->id) && slot.restartFlag != 2;
    AdvanceChannel(c, ctx, channel, entry, slot.blendTime, slot.blendFlag, stepSeconds, begin);
    slot.restartFlag = 2;
    // The flag drops once the blend time is used up, and later calls take the normal path again.
    if (advance + channel.blendElapsed > slot.blendTime) slot.restartFlag = 0;
    return 0;
  }

  if (id != record->id && !(ctx.motionFlags & kMotionFlagHoldAtEnd)) {
    bool may = record->minLoops == 0 || channel.completionCount >= static_cast<i32>(record->minLoops) - 1;
    if (may) {
      if (blendOut > 0.0f) {
        // The follow-up may begin blendOut before the end: with an end of 1.0 and a blend-out of
        // 0.2, from about frame 0.8. The running motion's own blend must also be over, unless it
        // plays while blending.
        may = advance + kTimeEpsilon + channel.frame > channel.endFrame - blendOut &&
              (slot.blendFlag != 0 || advance + kTimeEpsilon + channel.blendElapsed > slot.blendTime);
      } else {
        may = CanLeaveAction(c, ctx, channel, slot.blendTime, advance, record->minLoops) != 0;
      }
    }
    if (may) {
      // An id without a record falls back to idle. Checking first keeps SelectActionRecord from
      // leaving the old nextAction in place for the code below.
      if (!IsValidActionId(c, ctx, id)) {
        ResetToIdleAction(c, ctx, slot, channel);
        return 0;
      }
      (void)SelectActionRecord(c, ctx, id, transition);
      const ActionRecord* next = a.nextAction;
      assert(next);
      if (start && blendOut > 0.0f) {
        // Hands the follow-up to the restart branch at the top, which keeps advancing nextRecord
        // on later calls until the blend-out time has passed.
        slot.blendTime = blendOut;
        slot.restartFlag = 1;
        slot.nextRecord = next;
      } else {
        // A negative override means the next record's own blend time. FollowDefaultAction passes
        // -1 for this, while a transition passes its own time.
        slot.blendTime = blendOverride < 0.0f ? next->blendTime : blendOverride;
        slot.restartFlag = 0;
      }
      if (!(c.m_stateA & kCharaStateAIdleReset)) slot.blendFlag = (next->flags2 & kActionRecord2BlendFlag) ? 1 : 0;
      const MotionEntry* entry = FindMotionEntry(c, ctx, next, next->motionIndex);
      if (!entry) {
        ResetToIdleAction(c, ctx, slot, channel);
        return 0;
      }
      channel.blendElapsed = 0.0f;
      // Places the frame just past the end, so that AdvanceChannel caps it there and blends a
      // settled motion away from its last frame.
      channel.frame = channel.endFrame + kTimeEpsilon;
      if (channel.motionIn == &entry->motion) channel.motion = nullptr;
      AdvanceChannel(c, ctx, channel, entry, slot.blendTime, slot.blendFlag, stepSeconds, true);
      return 1;
    }
  }

  const MotionEntry* entry = FindMotionEntry(c, ctx, record, record->motionIndex);
  if (entry) {
    // The action stays. Its own entry is looked up again and advanced without a start.
    AdvanceChannel(c, ctx, channel, entry, slot.blendTime, slot.blendFlag, stepSeconds, false);
  } else {
    ResetToIdleAction(c, ctx, slot, channel);
  }
  return 0;
}

// Runs the record's own follow-up when no transition takes over. An entry of nextActionList whose
// conditions hold beats the fixed nextActionId.
void FollowDefaultAction(CCharacter& c, const ActionContext& ctx, MotionChannel& channel, const ActionRecord* record,
                         const ActionTransition* transition, f32 stepSeconds) {
  assert(record);
  u16 id = record->nextActionId;
  if (record->nextActionList) {
    const u16 listed = ResolveConditionalId(c, record->nextActionList);
    if (listed != 65535) id = listed;
  }
  (void)ContinueOrFollowAction(c, ctx, channel, record, transition, id, stepSeconds, true, -1.0f);
}

// Starts the action at once, without waiting for the running motion to end. An id without a record
// changes nothing; a record without a motion goes to idle.
void StartTransitionAction(CCharacter& c, const ActionContext& ctx, MotionChannel& channel0, u16 id,
                           const ActionTransition* transition, f32 stepSeconds) {
  assert(transition);
  CCharaAction& a = c.m_action;
  const ActionRecord* record = SelectActionRecord(c, ctx, id, transition);
  if (!record) return;
  // The waiting transition belongs to the slot being left, so it is cleared before the index moves
  // to 0. AdvanceChannel reads the current slot and needs the index already moved.
  a.actionSlots[a.currentActionSlot].pendingTransition = nullptr;
  a.currentActionSlot = 0;
  ActionSlot& slot = a.actionSlots[0];
  slot.record = record;
  if (!(c.m_stateA & kCharaStateAIdleReset)) {
    slot.blendTime = transition->blendTime;
    slot.blendFlag = (transition->flags & kTransitionBlendFlag) ? 1 : 0;
  }
  channel0.blendElapsed = 0.0f;
  if (const MotionEntry* entry = FindMotionEntry(c, ctx, record, record->motionIndex)) {
    // The transition's own blend time is used here even when an idle reset kept the slot's value,
    // while the flag comes from the slot.
    AdvanceChannel(c, ctx, channel0, entry, transition->blendTime, slot.blendFlag, stepSeconds, true);
  } else {
    ResetToIdleAction(c, ctx, slot, channel0);
  }
}

namespace {

// Any of these bits in a transition's requiredState makes TestTransition check the charge as well.
constexpr u32 kChargeStateBits = 0x60003u;

// Corrects by one full turn at most, which is enough for the difference of two angles within -pi
// to pi: 3.0 - (-3.0) = 6.0 becomes about -0.28.
f32 WrapAngle(f32 a) {
  if (a > orgl::trig::kPi) return a - 2.0f * orgl::trig::kPi;
  if (a < -orgl::trig::kPi) return a + 2.0f * orgl::trig::kPi;
  return a;
}

// Route cell of a coordinate, truncated; far coordinates stay representable.
i32 RouteCellOf(f32 v) {
  // The factor is 1/5000: 12000 gives cell 2, and both 4000 and -4000 give cell 0 because the
  // fraction is cut off towards zero. Converting NaN or a huge value to an integer is undefined,
  // hence the test and the clamp.
  const f32 cell = v * 0.0002f;
  return std::isnan(cell) ? 0 : static_cast<i32>(std::clamp(cell, -1.0e6f, 1.0e6f));
}

// Angle on the ground measured from +z towards +x, with height ignored: x = 1 and z = 1 gives
// pi/4.
f32 Heading(const orgl::S_FLOAT_VECTOR4& d) { return std::fabs(d.z) < kTimeEpsilon ? 0.0f : std::atan2(d.x, d.z); }

// Levels 1 and 2 of charge 0 lie at indices 0 and 1, those of charge 1 at 2 and 3, and the kept
// levels at 4 and 5. If both level bits are asked for, level 2 decides.
bool ChargeOk(const CCharaAction& a, u32 which, u32 required) {
  const f32 charge = a.chargeAmount[which];
  bool ok = true;
  if (required & (kChoiceMaskChargeLevel1 | kChoiceMaskChargeLevel2)) ok = charge >= a.chargeLevels[which * 2 + ((required & kChoiceMaskChargeLevel2) ? 1 : 0)];
  if (required & kChoiceMaskChargeKept) ok = ok && charge >= a.chargeLevels[4 + which];
  if (required & kChoiceMaskNoCharge) ok = ok && std::fabs(charge) < kTimeEpsilon;
  return ok;
}

// The chance and level flags: each set flag needs the roll (and some the
// extra word) to pass.
bool ChanceHolds(u32 flags, u32 roll, u32 extra) {
  struct Gate {
    u32 bit;
    u32 minRoll;
    bool needsNoExtra;
  };
  static constexpr Gate kGates[] = {{2, 50, false},  {16, 75, false}, {17, 50, false}, {18, 25, false},
                                    {20, 97, true},  {21, 94, true},  {22, 91, true},  {23, 88, true},
                                    {24, 97, false}, {25, 96, false}, {26, 95, false}, {27, 94, false}};
  // Each set bit has to pass, so with several the highest limit decides: bits 17 and 16 together
  // need a roll of 75 or more. With none set the result is true.
  for (const Gate& g : kGates) {
    if (!(flags & (1u << g.bit))) continue;
    if (g.needsNoExtra && extra != 0) return false;
    if (roll < g.minRoll) return false;
  }
  return true;
}

// More than a test: on success it marks the character as claimer and, for a large target, the
// target as claimed. It refuses without a target, with one already claimed, or when the query has
// the levelled bit.
bool TargetHolds(CCharacter& c, const ActionTransition& tr, const STransitionQuery& q) {
  CCharacter* target = c.m_action.actionTarget;
  if (!target || (target->m_stateA & kCharaStateAClaimed) || (q.stateBits & kChoiceMaskLevelled)) return false;
  // In a battle the two must stand in linked route cells (5000 units); a
  // battle without the route test refuses the claim.
  if (g_pBattleMain) {
    IBattleWorldStage* stage = g_BattleWorldServices.stage;
    if (!stage || !stage->CellsLinked(RouteCellOf(target->m_position.x), RouteCellOf(target->m_position.z),
                                      RouteCellOf(c.m_position.x), RouteCellOf(c.m_position.z)))
      return false;
  }
  if (target->m_kindFlags & kCharaKindLarge) {
    // Large targets go by their own flag and skip the angle test. On a layer that needs the event,
    // mount number 15 is let through without it.
    if (!(tr.flags & kTransitionTargetKind30)) return false;
    if ((q.layerFlags & kTransitionLayerNeedsEvent0) && target->m_action.mountNumber != 15 && !q.eventFlag0) return false;
    c.m_stateA |= kCharaStateAClaimer | kCharaStateAMounted;
    target->m_stateA |= kCharaStateAClaimed;
    return true;
  }
  orgl::S_FLOAT_VECTOR4 d{target->m_position.x - c.m_position.x, 0.0f, target->m_position.z - c.m_position.z, 0.0f};
  // Two characters on the same spot have no direction between them. Using the target's facing
  // makes the angle 0, which falls to the behind flag below.
  if (std::fabs(d.x) < kTimeEpsilon && std::fabs(d.z) < kTimeEpsilon) d = target->m_facing;
  const f32 a = AngleToward(d, target->m_facing);
  // The sign alone decides: above 0 needs the front flag, and 0 or below needs the behind flag.
  if (a > 0.0f && (tr.flags & kTransitionTargetFront)) {
    c.m_stateA |= kCharaStateAClaimer | kCharaStateAMounted | kCharaStateAClaimFront;
    return true;
  }
  if (a > 0.0f || !(tr.flags & kTransitionTargetBehind)) return false;
  c.m_stateA |= kCharaStateAClaimer | kCharaStateAMounted;
  return true;
}

}  // namespace

// Signed turn from the heading of a to that of b, within -pi to pi.
f32 AngleToward(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
  return WrapAngle(Heading(b) - Heading(a));
}

f32 AngleDifference(f32 a, f32 b) { return WrapAngle(a - b); }

bool HasChargeLevel1(const CCharaAction& a) {
  return a.chargeAmount[0] >= a.chargeLevels[0] || a.chargeAmount[1] >= a.chargeLevels[2];
}
bool HasChargeLevel2(const CCharaAction& a) {
  return a.chargeAmount[0] >= a.chargeLevels[1] || a.chargeAmount[1] >= a.chargeLevels[3];
}
// A threshold of 0 means that the charge has no third level. Without this test an empty charge
// would count as reached, since 0 >= 0.
bool HasChargeLevel3(const CCharaAction& a) {
  return (a.chargeLevels[4] != 0.0f && a.chargeAmount[0] >= a.chargeLevels[4]) ||
         (a.chargeLevels[5] != 0.0f && a.chargeAmount[1] >= a.chargeLevels[5]);
}
bool HasNoCharge(const CCharaAction& a) {
  return std::fabs(a.chargeAmount[0]) < kTimeEpsilon && std::fabs(a.chargeAmount[1]) < kTimeEpsilon;
}

// Checks just the charges whose buttons are in the mask. If the mask holds neither charge button
// nothing is asked and the result is 0, meaning ready.
u32 ChargeNotReady(const CCharaAction& a, u32 buttonMask, const ActionTransition& tr) {
  bool ok = true;
  for (u32 i = 0; i < 2; ++i) {
    if (buttonMask & a.chargeButtons[i]) ok = ok && ChargeOk(a, i, tr.requiredState);
  }
  return ok ? 0 : 1;
}

// Returns 1 when all conditions of the transition hold. A limit of 65535 or 255, or an empty mask,
// means that the condition is not asked. It can change the character through TargetHolds, so it
// must not be called just to look.
u32 TestTransition(CCharacter& c, const ActionTransition& tr, const STransitionQuery& q) {
  const CCharaAction& a = c.m_action;
  // Buttons.
  if (tr.buttonMask != 0) {
    if (!q.inputs || tr.inputIndex >= kTransitionInputWords) return 0;
    u32 w = q.inputs[tr.inputIndex];
    // For input word 0 with any of the low four bits in the mask, bits 4 to 11 of word 1 count as
    // well.
    if (tr.inputIndex == 0 && (tr.buttonMask & 0xFu)) w |= q.inputs[1] & 0xFF0u;
    const bool pass = (tr.flags & kTransitionAnyButton) ? (w & tr.buttonMask) != 0
                                                        : (w & tr.buttonMask) == tr.buttonMask;
    if (!pass) return 0;
  }
  // All required bits must be present in the query; further bits do no harm.
  if ((q.stateBits & tr.requiredState) != tr.requiredState) return 0;
  // Compares the low byte of the character type alone, in line with an id that counts only below
  // 255.
  if (tr.requiredId < 255 && tr.requiredId != (a.characterType & 0xFFu)) return 0;
  if (tr.levelIndex < 255 && tr.levelMinimum < 255) {
    if (!q.levels || tr.levelIndex >= q.levelCount || q.levels[tr.levelIndex] < tr.levelMinimum) return 0;
  }
  if (tr.requiredRequest < 65535) {
    const u16 asked = (tr.flags & kTransitionRequestOption) ? a.optionWord : a.pendingId;
    if (asked != tr.requiredRequest) return 0;
  }
  if (tr.actionWordA < 65535 && tr.actionWordA != a.actionWordA) return 0;
  if (tr.actionWordB < 65535 && tr.actionWordB != a.actionWordB) return 0;
  if (tr.minimumRank < 65535 && q.rank < tr.minimumRank) return 0;
  if ((a.actionBits & tr.actionBits) != tr.actionBits) return 0;
  // Target transitions claim their target here, even when a later
  // condition fails.
  if (tr.flags & (kTransitionTargetBehind | kTransitionTargetFront | kTransitionTargetKind30)) {
    if (!TargetHolds(c, tr, q)) return 0;
  }
  // Window. Early presses do not count for players, except on the
  // not-held input words.
  const bool notHeldWord = tr.inputIndex == 2 || tr.inputIndex == 5 || tr.inputIndex == 8 || tr.inputIndex == 11;
  // A player's press may come up to 1/3 s before the window: with a start of 1.0, time 0.7 passes
  // and 0.6 does not. UpdateTransitions keeps such an early match waiting.
  if (tr.windowStart > q.time + 0.33333334f && !notHeldWord && (tr.buttonMask & 0x3FFFu) && q.player) return 0;
  if (q.time > tr.windowEnd) return 0;
  if ((tr.flags & kTransitionNotBeforeWindow) && q.time < tr.windowStart) return 0;
  if (!ChanceHolds(tr.flags, q.roll, q.extraWord)) return 0;
  if ((tr.requiredState & kChargeStateBits) && ChargeNotReady(a, tr.buttonMask, tr)) return 0;
  if ((tr.flags & kTransitionNeedsStateB31) && !(c.m_stateB & kCharaStateBTransitionGate)) return 0;
  if ((tr.flags & kTransitionNotInStateA15) && (c.m_stateA & kCharaStateANoTransition)) return 0;
  if ((tr.flags & kTransitionNeedsParamFlag) && !q.paramFlag) return 0;
  return 1;
}

// The first match in list order wins. Testing can claim a target, so the order of the list matters
// beyond which transition is returned.
const ActionTransition* FindTransition(CCharacter& c, const ActionRecord& record, const STransitionQuery& q) {
  for (const ActionTransition* tr = record.transitions; tr; tr = tr->next) {
    if (TestTransition(c, *tr, q)) return tr;
  }
  return nullptr;
}

// Runs one step of the current action: finds a transition, keeps it waiting or starts it, or goes
// on to the default follow-up. Returns 0 on each path, so the result shows in the character, the
// slot and the channels.
u32 UpdateTransitions(CCharacter& c, const ActionContext& ctx, MotionChannel& channel, u32 channelIndex,
                      MotionChannel& channel0, STransitionQuery query, f32 stepSeconds) {
  assert(channelIndex < 2);
  CCharaAction& a = c.m_action;
  ActionSlot& slot = a.actionSlots[a.currentActionSlot];
  const ActionRecord* rec = a.CurrentAction();
  if (!rec) return 0;
  // The time the channel will reach after this step. The windows are tested against it, so a
  // transition can start in the step that enters its window.
  const f32 t = channel.frame + stepSeconds * a.actionSpeed;
  a.motionLoopStart[channelIndex] = channel.completionCount;
  // With an override set no transition is tested. The default path applies it when the action may
  // end.
  if (a.nextActionOverride != 0) {
    FollowDefaultAction(c, ctx, channel, rec, nullptr, stepSeconds);
    return 0;
  }
  query.time = t;
  query.player = (c.m_kindFlags & kCharaKindPlayer) != 0;
  const ActionTransition* tr = nullptr;
  if (!(c.m_kindFlags & kKindNoBlend)) tr = FindTransition(c, *rec, query);
  bool begin = false;
  if (tr) {
    a.matchedTransition = tr;
    // The match starts at once when it is not deferred and its window has begun, give or take
    // about a millisecond.
    if (!(tr->flags & kTransitionDeferred) && !(tr->windowStart - 0.0011920929f > t)) {
      if (t > tr->windowEnd) {
        tr = slot.pendingTransition;
        if (!tr) {
          FollowDefaultAction(c, ctx, channel, rec, nullptr, stepSeconds);
          return 0;
        }
      }
      begin = true;
    } else {
      // An early or deferred match is stored in the slot, so it still happens when the button is
      // no longer held in later steps.
      slot.pendingTransition = tr;
      begin = CanLeaveAction(c, ctx, channel, slot.blendTime, stepSeconds, rec->minLoops) != 0;
    }
  } else {
    // Nothing matched in this step, so a transition stored earlier gets its turn.
    tr = slot.pendingTransition;
    if (!tr) {
      FollowDefaultAction(c, ctx, channel, rec, nullptr, stepSeconds);
      return 0;
    }
    a.matchedTransition = tr;
    if (!(tr->flags & kTransitionDeferred)) {
      // A stored transition waits for its window while the default path keeps the action running.
      // A deferred one skips this test and goes to ContinueOrFollowAction, which starts it when
      // the action may end.
      if (!(t + kTimeEpsilon >= tr->windowStart)) {
        FollowDefaultAction(c, ctx, channel, rec, nullptr, stepSeconds);
        return 0;
      }
      begin = true;
    }
  }
  u16 id = tr->targetId;
  if (tr->redirectList) {
    const u16 redirect = ResolveConditionalId(c, tr->redirectList);
    // A redirect whose conditions hold replaces the target id; 65535 keeps it.
    if (redirect < 65535) id = redirect;
  }
  if (begin) {
    // An immediate start works on channel0, while continuing below works on the channel passed in.
    StartTransitionAction(c, ctx, channel0, id, tr, stepSeconds);
  } else {
    (void)ContinueOrFollowAction(c, ctx, channel, rec, tr, id, stepSeconds, false, tr->blendTime);
  }
  return 0;
}
