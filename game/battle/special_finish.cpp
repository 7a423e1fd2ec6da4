// The special finish (slow motion and a focus camera on a defeated
// character, chained at most twice), the duel (two characters registered one
// after the other, held while locked) and the partner beams between the
// local player's character and its engaged partner.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "game/audio/sound_system.h"
#include "game/battle/battle_world.h"
#include "game/battle/character.h"
#include "game/battle/set_pieces.h"
#include "game/data/campaign_services.h"
#include "game/effect/effect_manager.h"

namespace {

constexpr u32 kFinishSe = 21;
constexpr i32 kFinishEffect = 124;
constexpr u32 kFinishCameraPriority = 136;
// Indexed by the stage that has just run out: leaving stage 0 asks for 450, leaving stage 1 for
// 350.
constexpr f32 kFinishChainDistances[2] = {450.0f, 350.0f};
// The first start plus one stage for each entry of kFinishChainDistances. Raising it needs more
// entries there, or the stage number would index past the table.
constexpr u32 kFinishMaxStages = 3;
constexpr i32 kDuelLockEffect = 171;
constexpr i32 kBeamEffect = 106;
// The first beam's joint on both characters; the second beam uses the next one, 20.
constexpr u32 kBeamJoint = 19;
constexpr u16 kDuelAloneAction = 242;
constexpr u16 kDuelAloneWeakAction = 262;
constexpr u32 kDuelShakeKind = 2;
constexpr u32 kDuelShakePriority = 64;
constexpr u32 kBeamGameMode = 3;
constexpr f32 kBeamMinLength = 1.1920929e-5f;

CEffectManager* FinishEffects() { return CEffectManager::Get(); }

bool FinishIsSplitScreen() { return (g_BattleGlobals.flags & eBF_SPLIT_VIEW) != 0; }

// A player number other than 0 or 1 falls back to player 0.
u32 FinishLocalPlayer() { return g_BattleGlobals.localPlayer < 2 ? g_BattleGlobals.localPlayer : 0; }

void FinishSetBodyMotionTime(CCharacter* c, f32 seconds) {
  if (CCharaModelSet* model = c->GetModel()) model->channels[0].frame = seconds;
}

// The player index an action camera is started for.
u32 DuelCameraPlayerIndex(const CCharacter& c) {
  // With a split view the player-one bit of the AI command decides, and a character without it
  // counts as index 1. Otherwise the local player's number is passed on unchanged.
  if (FinishIsSplitScreen()) return (SetPieceHost().GetAiCommandFlags(c) & eACF_PLAYER1) ? 0u : 1u;
  return g_BattleGlobals.localPlayer;
}

void DuelRequestAction(CCharacter* c, u16 id) {
  c->m_requestedActionId = id;
  c->m_stateB |= kCharaStateBRequest;
}

// Puts the duel back to idle, where a timer of -1 makes UpdateDuel return early. The lock-view
// bits of the frame and the characters' own kCharaStatsDuel bit are not touched here.
void EndDuel(CBattleWorld& world, SBattleSetPieces& s) {
  world.m_duelCharacters[0] = world.m_duelCharacters[1] = nullptr;
  s.duelTimer = -1.0f;
  s.duelSecondJoined = s.duelFirstJoined = s.duelCameraStarted = s.duelLocked = 0;
  world.m_frameContext.flags &= ~(kFrameContextDuelTwoPlayers | kFrameContextDuel);
}

void DuelLockCharacter(CCharacter* c) {
  if (!c) return;
  c->m_stats.flags |= kCharaStatsDuel;
  SetPieceHost().HoldOfficer(*c);
}

void DuelPlayEffectAt(const CCharacter* c) {
  if (!c) return;
  CEffectManager* m = FinishEffects();
  const EffectHandle h = PlayEffect(m, nullptr, kDuelLockEffect);
  orgl::S_FLOAT_MATRIX44 at = orgl::kIdentityMatrix;
  at.m[3][0] = c->m_groundPosition.x;
  at.m[3][1] = c->m_groundPosition.y;
  at.m[3][2] = c->m_groundPosition.z;
  at.m[3][3] = c->m_groundPosition.w;
  SetEffectTransform(m, h, at);
}

// The bone buffers are tested because the beams run between bone matrices. The tests are not
// symmetric: kCharaStatsDuel is looked at on p alone, and being near the ground is asked of q
// alone.
bool BeamsShown(const CCharacter* p, const CCharacter* q, u32 local) {
  if (!p || !q || !p->m_boneBuffer || !q->m_boneBuffer) return false;
  if (p->m_stats.flags & (kCharaStatsDuel | kCharaStatsLevelled)) return false;
  if (!p->IsNotInSpecialAction()) return false;
  if ((q->m_stats.flags & kCharaStatsLevelled) || !q->IsNotInSpecialAction()) return false;
  if (!q->IsNearGround()) return false;
  if (p->m_carrier || q->m_carrier) return false;
  if (SetPieceHost().GetViewType(local) == kViewTypeSpecial) return false;
  if (GetGameMode() == kBeamGameMode && SetPieceHost().IsFieldEventBusy()) return false;
  return true;
}

}  // namespace


IBattleSetPieceHost& SetPieceHost() {
  // No silent stand-in: the composition root fills the slot for the run and
  // a test puts in its own host.
  assert(g_BattleWorldServices.setPieces && "the set-piece host is connected");
  return *g_BattleWorldServices.setPieces;
}

// ---- special finish

u32 StartSpecialFinish(CBattleWorld& world, CCharacter* target, f32 distance, bool fromUpdate) {
  // The refusals come before any change, so a return of 0 leaves a finish that is already running
  // as it was.
  SBattleSetPieces* s = world.m_setPieces;
  if (!s || !target) return 0;
  if (world.PlayerCount() >= 2) return 0;
  IBattleSetPieceHost& host = SetPieceHost();
  // A chained start skips this test, since the focus camera of the stage before is still the view
  // and would refuse it.
  if (!fromUpdate && (host.IsActionCameraRunning(0) || host.GetViewType(0) == kViewTypeFocus)) return 0;
  // Must come before the new state is written, because it resets the same fields and releases the
  // previous camera. It also takes kCharaStateAChainFinish off the previous target, so in a chain
  // the bit has to be set again during the new stage for another to follow.
  EndSpecialFinish(world);

  SFocusCameraRequest request;
  request.target = target;
  request.duration = kSpecialFinishDuration;
  request.distance = distance;

  bool slowMotion = true;
  const CCharacter* p0 = world.m_playerCharacters[0];
  if (host.GetViewType(0) == kViewTypeSpecial && p0 && !p0->IsNotInSpecialAction()) {
    // A special view of player 0 keeps its camera; only a chained target
    // still slows the battle.
    slowMotion = (target->m_stateA & kCharaStateAChainFinish) != 0;
  } else if (host.RequestFocusCamera(0, request, kFinishCameraPriority)) {
    // Tells EndSpecialFinish that there is a camera to give back. If the request is refused the
    // finish still starts, and the next UpdateSpecialFinish ends it because the view is not the
    // focus view.
    s->finishCameraTaken = 1;
  }

  s->finishStage = 0;
  s->finishTarget = target;
  s->finishActive = 1;
  s->finishTimer = request.duration;

  if (slowMotion) {
    PlaySe(kFinishSe, 0.0f);
    world.m_slowMotionFactor = kSpecialFinishTimeScale;
    // A longer time already running is kept. EndSpecialFinish changes neither this timer nor the
    // factor, so the slow motion can outlast a finish that ends early.
    world.m_timeScaleTimer = std::max(kSpecialFinishDuration, world.m_timeScaleTimer);
  }
  // While a duel is locked the handle keeps the invalid value EndSpecialFinish gave it.
  if (!s->duelLocked) s->finishEffect = PlayEffect(FinishEffects(), nullptr, kFinishEffect);
  return 1;
}

void UpdateSpecialFinish(CBattleWorld& world, f32 scaledStep, f32 stepSeconds) {
  static_cast<void>(scaledStep);
  SBattleSetPieces* s = world.m_setPieces;
  if (!s || s->finishTimer <= 0.0f) return;
  // The finish counts down in stepSeconds; the scaled step plays no part in its length.
  s->finishTimer -= stepSeconds;
  IBattleSetPieceHost& host = SetPieceHost();
  if (s->finishActive && (!host.HasPlayerRecord(0) || host.GetViewType(0) != kViewTypeFocus)) {
    // Cleared first so that EndSpecialFinish does not release a focus camera that is no longer the
    // view.
    s->finishActive = 0;
    EndSpecialFinish(world);
    return;
  }
  if (s->finishTimer > 0.0f) return;
  CCharacter* target = s->finishTarget;
  if (target && (target->m_stateA & kCharaStateAChainFinish) && s->finishStage + 1u < kFinishMaxStages) {
    // Copied because StartSpecialFinish sets finishStage back to 0. Stage 0 restarts at distance
    // 450 and becomes 1, stage 1 restarts at 350 and becomes 2, and at stage 2 the test 2 + 1 < 3
    // fails, so the finish ends.
    const u8 stage = s->finishStage;
    if (StartSpecialFinish(world, target, kFinishChainDistances[stage], true)) s->finishStage = stage + 1;
    return;
  }
  EndSpecialFinish(world);
}

// Can run with no finish active, as on a first start: target, effect and camera are each tested
// before use. finishStage is left alone, since the next start resets it.
void EndSpecialFinish(CBattleWorld& world) {
  SBattleSetPieces* s = world.m_setPieces;
  if (!s) return;
  if (s->finishTarget) s->finishTarget->m_stateA &= ~kCharaStateAChainFinish;
  CEffectManager* m = FinishEffects();
  if (IsEffectAlive(m, s->finishEffect)) NotifyEffectEmitters(m, s->finishEffect);
  if (s->finishActive && s->finishCameraTaken) SetPieceHost().ReleaseFocusCamera(0);
  s->finishTimer = 0.0f;
  s->finishTarget = nullptr;
  s->finishEffect = kInvalidEffectHandle;
  s->finishActive = 0;
  s->finishCameraTaken = 0;
}

// ---- duel

void RegisterDuelCharacter(CBattleWorld& world, CCharacter* c) {
  SBattleSetPieces* s = world.m_setPieces;
  if (!s || !c) return;
  IBattleSetPieceHost& host = SetPieceHost();
  CCharacter* first = world.m_duelCharacters[0];
  if (!first) {
    world.m_duelCharacters[0] = c;
    s->duelFirstJoined = 1;
    // The camera and the motion time are for a first character under a player's command; any other
    // one just starts the timer.
    if (host.HasAiCommand(*c) && (host.GetAiCommandFlags(*c) & kAiPlayerFlags)) {
      if (!host.IsActionCameraRunning(0)) {
        host.StartActionCamera(0, c, host.GetPlayableCharacterIndex(*c), DuelCameraPlayerIndex(*c));
      }
      FinishSetBodyMotionTime(c, kDuelMotionTime);
    }
    // An idle timer of -1 becomes kDuelFirstTime, which is how long the first waits for a second.
    s->duelTimer = std::max(kDuelFirstTime, s->duelTimer);
    world.m_frameContext.flags |= kFrameContextDuel;
    if (g_BattleGlobals.flags & eBF_TWO_PLAYERS) world.m_frameContext.flags |= kFrameContextDuelTwoPlayers;
    return;
  }
  world.m_duelCharacters[1] = c;
  s->duelSecondJoined = 1;
  // Behind the first, facing it.
  const orgl::S_FLOAT_VECTOR4& f = first->m_facing;
  // With a spacing of 120, a first at z = 500 facing +z puts the second at z = 380, with direction
  // z = -1.
  const orgl::S_FLOAT_VECTOR4 point{first->m_position.x - kDuelSpacing * f.x, first->m_position.y - kDuelSpacing * f.y,
                                    first->m_position.z - kDuelSpacing * f.z, first->m_position.w};
  const orgl::S_FLOAT_VECTOR4 direction{-f.x, -f.y, -f.z, -f.w};
  c->RequestPlacement(point, direction, true, false);
}

// One countdown drives the whole duel: waiting for a second, the join window, the lock and the
// release. The flags tell which phase a timeout belongs to, and a timer of exactly zero has not
// timed out yet.
void UpdateDuel(CBattleWorld& world, f32 scaledStep) {
  // Stands before the early return so that the beams are kept up to date when there is no duel.
  UpdatePartnerBeams(world);
  SBattleSetPieces* s = world.m_setPieces;
  if (!s || s->duelTimer < 0.0f) return;
  const f32 t = s->duelTimer - scaledStep;
  s->duelTimer = t;
  IBattleSetPieceHost& host = SetPieceHost();
  CCharacter* first = world.m_duelCharacters[0];
  CCharacter* second = world.m_duelCharacters[1];
  const bool split = (world.m_frameContext.flags & kFrameContextSplitView) != 0;

  if (t < 0.0f) {
    if (s->duelLocked) {
      if (!(g_BattleGlobals.flags & eBF_TWO_PLAYERS) && host.HasPlayerRecord(0)) {
        host.StartCameraRecenter(0);
      }
      EndDuel(world, *s);
      return;
    }
    // Timed out with a second present: the lock begins and the timer starts again for its length.
    if (s->duelSecondJoined) {
      DuelLockCharacter(first);
      DuelLockCharacter(second);
      if (second) second->m_engagedTarget = first;
      s->duelLocked = 1;
      world.m_frameContext.flags |= split ? (kFrameContextDuelLockView0 | kFrameContextDuelLockView1)
                                          : kFrameContextDuelLockView0;
      s->duelTimer = std::max(kDuelLockTime, t);
    } else {
      if (first) {
        // The quarter is cut to a whole number and the test is strict: with a maximum of 1000,
        // life 250 still gets the normal action and 249 the weak one.
        const i32 quarter = static_cast<i32>(static_cast<f32>(first->m_stats.maxLife) * 0.25f);
        DuelRequestAction(first, first->m_stats.life < quarter ? kDuelAloneWeakAction : kDuelAloneAction);
      }
      EndDuel(world, *s);
    }
    // Reached after a lock or a lone first, but not after a release, which has returned above.
    const u32 state = host.GetActionCameraState(0);
    if (state != 1 && state != 2) {
      host.ResetActionCamera(0);
      host.ResetActionCamera(1);
    }
    return;
  }

  if (!s->duelLocked) {
    if (s->duelSecondJoined && !s->duelCameraStarted && t < kDuelJoinWindow) {
      if (second && (second->m_kindFlags & kCharaKindPlayer) &&
          !(world.m_frameContext.flags & kFrameContextNoSecondDuelCamera) && !host.IsActionCameraRunning(1)) {
        host.StartActionCamera(1, second, host.GetPlayableCharacterIndex(*second), DuelCameraPlayerIndex(*second));
      }
      // Gives a late second the full window: if 0.3 was left when it joined, the timer goes back
      // up to kDuelJoinWindow.
      s->duelTimer = std::max(kDuelJoinWindow, t);
      if (second) FinishSetBodyMotionTime(second, kDuelMotionTime);
      // Set even when no camera was started. It keeps this block from running twice and stays set
      // into the lock, where it triggers the effects below once.
      s->duelCameraStarted = 1;
    }
    return;
  }
  if (!s->duelCameraStarted) return;
  s->duelCameraStarted = 0;
  // duelLocked is already set here, so this finish plays no effect of its own. It may also be
  // refused, and the duel goes on without it.
  if (!split && second) static_cast<void>(StartSpecialFinish(world, second, kSpecialFinishDuelDistance, false));
  DuelPlayEffectAt(first);
  DuelPlayEffectAt(second);
  host.RequestViewShake(0, kDuelShakeKind, 10.0f, 10.0f, nullptr, 0, kDuelShakePriority);
  if (split) host.RequestViewShake(1, kDuelShakeKind, 10.0f, 10.0f, nullptr, 0, kDuelShakePriority);
}

void UpdatePartnerBeams(CBattleWorld& world) {
  SBattleSetPieces* s = world.m_setPieces;
  if (!s) return;
  const u32 local = FinishLocalPlayer();
  CCharacter* p = world.m_playerCharacters[local];
  CCharacter* q = p ? p->m_engagedTarget : nullptr;
  CEffectManager* m = FinishEffects();
  if (!BeamsShown(p, q, local)) {
    // The handles are kept; once an effect is no longer alive, the test further down plays a new
    // one into the same slot.
    for (EffectHandle& beam : s->beams) {
      if (IsEffectAlive(m, beam)) NotifyEffectEmitters(m, beam);
    }
    return;
  }
  const orgl::S_FLOAT_VECTOR4 up{0.0f, 1.0f, 0.0f, 0.0f};
  for (u32 i = 0; i < 2; ++i) {
    const orgl::S_FLOAT_MATRIX44* pa = p->GetBoneMatrix(kBeamJoint + i);
    const orgl::S_FLOAT_MATRIX44* qb = q->GetBoneMatrix(kBeamJoint + i);
    if (!pa || !qb) continue;
    const orgl::S_FLOAT_VECTOR4 a{pa->m[3][0], pa->m[3][1], pa->m[3][2], pa->m[3][3]};
    const orgl::S_FLOAT_VECTOR4 b{qb->m[3][0], qb->m[3][1], qb->m[3][2], qb->m[3][3]};
    const orgl::S_FLOAT_VECTOR4 d{b.x - a.x, b.y - a.y, b.z - a.z, b.w - a.w};
    const f32 length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!IsEffectAlive(m, s->beams[i])) s->beams[i] = PlayEffect(m, nullptr, kBeamEffect);
    // Joints on top of each other give no direction: the beam keeps its
    // last transform rather than a NaN one.
    if (!(length >= kBeamMinLength)) continue;
    orgl::S_FLOAT_MATRIX44 beam;
    MatrixLookAt(&beam, &d, &up, &a);
    // The look-at matrix gives the direction row, and scaling it by the distance stretches the
    // beam to the partner's joint: 300 apart gives a row of length 300.
    for (f32& v : beam.m[2]) v *= length;
    SetEffectTransform(m, s->beams[i], beam);
  }
}
