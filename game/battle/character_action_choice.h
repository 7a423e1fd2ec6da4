#pragma once
// Step 1 of a character's frame: how far the character advances, then at
// most one action started by a fixed priority chain (forced or requested
// action, reaction to received hits), else the running action follows its
// transitions. What was started waits in CCharaAction::nextAction for the
// execution step of the same character.
#include "game/battle/action_tables.h"
#include "game/battle/battle_world.h"
#include "game/battle/frame_context_flags.h"

class CCharacter;
struct MotionChannel;

// Frame-context masks the step time reads.
constexpr u32 kChoiceMaskStopOthers = 0x110700u;
constexpr u32 kChoiceMaskSlowOthers = 0x807800u;

// Seconds the character advances this frame (0 while it is frozen).
[[nodiscard]] f32 ComputeStepSeconds(const CCharacter& c, const SWorldFrameContext& frame);

// The action context of one choice: the frame's tables, step and flags.
[[nodiscard]] ActionContext MakeActionContext(const SWorldFrameContext& frame, f32 stepSeconds);

// The links of the chain; non-zero ends the chain for this frame.
u32 TryRequestedAction(CCharacter& c, const ActionContext& ctx, MotionChannel* channels, f32 stepSeconds);
u32 TryHitReaction(CCharacter& c, const ActionContext& ctx, MotionChannel* channels, f32 stepSeconds);

// The grab, special and gauge-2 links. They may change the battle flags
// of the context (the running thread's copy). The grab's space test is
// CheckGrabSpace unless a test hands in its own.
constexpr u32 kButtonCodeGrab = 2;
using GrabSpaceFn = u32 (*)(const CCharacter& c, const orgl::S_FLOAT_VECTOR4& from,
                            const orgl::S_FLOAT_VECTOR4& direction);
// The pad bit of the highest of eight button function codes that grabs; 0 none.
[[nodiscard]] u32 GrabButtonMask(const u32 (&codes)[8]);
// Blocked bits (0x2077) of a radius-50 sweep 120 units from `from` along
// the direction against the published stage's walls; 0 without a stage.
[[nodiscard]] u32 CheckGrabSpace(const CCharacter& c, const orgl::S_FLOAT_VECTOR4& from,
                                 const orgl::S_FLOAT_VECTOR4& direction);
u32 TryGrab(CCharacter& c, ActionContext& ctx, const SWorldFrameContext& frame, f32 stepSeconds,
            GrabSpaceFn space = &CheckGrabSpace);
u32 TrySpecialAction(CCharacter& c, ActionContext& ctx, MotionChannel* channels, f32 stepSeconds, u64 globalFlags);
u32 TryGauge2Action(CCharacter& c, ActionContext& ctx, MotionChannel* channels, f32 stepSeconds);
// The chain in its order: requested action, hit reaction, grab, special,
// gauge 2; the first that takes the frame ends it (non-zero).
u32 RunActionChain(CCharacter& c, ActionContext& ctx, MotionChannel* channels, const SWorldFrameContext& frame,
                   f32 stepSeconds);
// Stats bit 51, or the next (else current) action is 160 or has record flag 32.
[[nodiscard]] bool IsSpecialActionInContext(const CCharacter& c);
[[nodiscard]] bool CanUseGauge2(const CCharacter& c);

// Turns the pad words into direction bits (stick against facing) and the
// pressed and released edges; clears them while the character cannot act.
void PrepareInput(CCharacter& c);

// Per-frame condition upkeep: repeat damage ticks, the freeze count, the
// bind bits and the four condition timers (nothing while the step is 0).
void TickConditionCounters(CCharacter& c, f32 stepSeconds);

// Settles the feet on the ground under the character; sets
// m_choiceLanded, or m_choiceFallStart when the ground dropped away.
void UpdateGroundContact(CCharacter& c, u32 battleFlags);
// Starts the fall (or down-fall) action the ground contact asked for.
void StartFallAction(CCharacter& c, const ActionContext& ctx, MotionChannel* channels, f32 stepSeconds);

// Turns facing toward the grab anchor once when asked (state B bit 57).
void ApplyFacePoint(CCharacter& c);

// The condition mask the running action's transitions test (bits 20 and
// 26 are never set). Clears the one-shot state B bits 0 and 12 it reports.
[[nodiscard]] u32 BuildConditionMask(CCharacter& c);
// The 15 input words of the transition test (kTransitionInputWords): the
// combined, own and second pad words and the release edges; all 0 while
// stats bit 6 is set.
void BuildTransitionInputs(const CCharacter& c, u32 (&words)[kTransitionInputWords]);

// The step itself (the g_charaSteps entry of kCharaStepActions).
void UpdateActions(CCharacter* c, const SCharaStepContext& context);
