// The talk cast's frame: motion queues, blinks, turns, posing, fades, the
// props' idle motions and the gaze.
#include <algorithm>
#include <cmath>

#include "engine/scene/motion_data.h"
#include "game/battle/model/scene_chara_visual.h"
#include "game/event/scene/event_actor_table.h"
#include "game/event/talk/talk_camera.h"
#include "game/event/talk/talk_cast.h"

namespace {

constexpr f32 kCastPi = 3.14159265f;

// While one of these is current, UpdateActorMotion leaves the queue alone until the motion has
// ended or a forced update cuts it short. Going into one is a hard cut, without a blend.
bool IsHeldMotion(i32 m) { return m == 10 || m == 11 || m == 20 || m == 34 || m == 37; }
bool IsExitMotion(i32 m) { return m == 12 || m == 13 || m == 21 || m == 35 || m == 36 || m == 38; }
// The ranges hold whole triples, 22-24, 25-27, 39-41, 42-44 and 45-47, so the remainder by three
// gives the part: 26 is (26 - 22) % 3 = 1, a loop part.
bool IsThreePartMotion(i32 m) { return (m >= 22 && m <= 27) || (m >= 39 && m <= 47); }
// 0 start, 1 loop, 2 end of a three-part motion.
i32 ThreePart(i32 m) { return (m - (m >= 39 ? 39 : 22)) % 3; }

// Seconds, from frames over key rate: 60 frames at a rate of 30 last 2 seconds. A null motion or a
// rate of zero or less gives 0, which also keeps the division valid.
f32 MotionLength(const orgl::CMotionData2* motion) {
  if (!motion || motion->GetKeyRate() <= 0.0f) return 0.0f;
  return static_cast<f32>(motion->GetFrameCount()) / motion->GetKeyRate();
}

// A looping model is never done. A non-looping model without a motion has length 0 and so counts
// as done, which lets the callers start an idle motion on it.
bool IsDone(const CTalkActorModel& m) { return !m.loop && m.motionTime >= MotionLength(m.motion); }

// Advances the model's motion clock; true when the motion reached its end.
bool StepMotionClock(CTalkActorModel& m, f32 step) {
  if (!m.motion) return false;
  const f32 length = MotionLength(m.motion);
  m.motionTime += step;
  if (m.motionTime <= length) return false;
  // A loop keeps the overshoot: 2.1 seconds into a 2 second motion becomes 0.1, and fmod also
  // copes with a step longer than the motion. A zero length must not reach fmod, which would give
  // NaN. Without looping the clock stays pinned at the end.
  m.motionTime = m.loop && length > 0.0f ? std::fmod(m.motionTime - length, length) : length;
  return true;
}

// Brings an angle into the range above -pi up to and including pi, so that differences between
// headings take the short way round.
f32 WrapAngle(f32 a) {
  while (a > kCastPi) a -= 2.0f * kCastPi;
  while (a <= -kCastPi) a += 2.0f * kCastPi;
  return a;
}

// The signed heading from `facing` to `d` on the ground plane: negative when
// d lies on the facing's +x side (up x facing).
f32 SignedYaw(const orgl::S_FLOAT_VECTOR4& facing, const orgl::S_FLOAT_VECTOR4& d) {
  const f32 fl = std::sqrt(facing.x * facing.x + facing.z * facing.z);
  const f32 dl = std::sqrt(d.x * d.x + d.z * d.z);
  // A vector that points straight up or down, or is zero, has no heading; 0 is returned instead of
  // dividing by zero.
  if (fl <= 0.0f || dl <= 0.0f) return 0.0f;
  const f32 fx = facing.x / fl, fz = facing.z / fl, dx = d.x / dl, dz = d.z / dl;
  // Rounding can push the dot product of two unit vectors just past 1, where acos would return
  // NaN.
  const f32 angle = std::acos(std::clamp(fx * dx + fz * dz, -1.0f, 1.0f));
  // With the facing along +z and d along +x the test value is 1 * 1 - 0 * 0 = 1, so the result is
  // -pi/2.
  return WrapAngle(dx * fz - dz * fx > 0.0f ? -angle : angle);
}

orgl::S_FLOAT_VECTOR4 Normalised(const orgl::S_FLOAT_VECTOR4& v) {
  const f32 l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // A zero vector stands for "no direction"; ApplyGaze tests for it before turning a body.
  if (l <= 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
  return {v.x / l, v.y / l, v.z / l, 0.0f};
}

}  // namespace

void CTalkCast::Update(f32 step, const CTalkCamera* camera) {
  // Cleared every frame, so the flag and GetGazeDirection tell of a body turn that the gaze gave
  // the speaker in this update, not an earlier one.
  m_speakerTurned = 0;
  m_facePart.Update(step);
  // A pending gaze is applied once with its own mode. In other frames the continuous gaze runs
  // with mode 0, which moves the eyes alone and starts no new head or body turns. Both come before
  // the actor loop, so the turns they start are stepped in the same frame.
  if (m_pendingGaze != -1) {
    ApplyGaze(m_speaker, m_pendingGaze);
    m_pendingGaze = -1;
  } else if (m_continuousGaze) {
    ApplyGaze(m_speaker, 0);
  }
  // A camera cut hides a jump in the pose, so motions may then switch without waiting for their
  // end.
  const bool force = (camera && camera->WasCut()) || m_instantFades;
  for (CTalkActor& a : m_actors) {
    if (!a.IsActive()) continue;
    UpdateActorMotion(a, force);
    UpdateBlink(a, step);
    UpdateActor(a, step);
  }
  for (CTalkProp& p : m_props) {
    if (!p.InUse()) continue;
    UpdatePropMotion(p);
    UpdateProp(p, step);
  }
  if (m_placeInUse) m_place.Update(step);
}

// Takes the queued motion, or falls back to idle motion 0 once the current one is done. Three-part
// motions have their own stepping and leave at the top.
void CTalkCast::UpdateActorMotion(CTalkActor& a, bool force) {
  const i32 current = a.currentMotion;
  if (IsThreePartMotion(current)) {
    StepThreePartMotion(a, force);
    return;
  }
  CTalkActorModel& body = a.models[0];
  // Read before anything is played, because starting a motion changes the model's clock and
  // motion.
  const bool done = IsDone(body);
  const u32 slot = static_cast<u32>(a.slot);
  // The negative time selects FadeActor's default of 0.3 seconds, which matches the time left in
  // the motion. The fading test keeps a running fade from being restarted each frame.
  if (IsExitMotion(current) && !a.fading && body.motion && MotionLength(body.motion) - body.motionTime <= 0.3f)
    FadeActor(static_cast<u32>(a.person), false, -1.0f);
  bool started = false;
  const i32 q = a.queuedMotion;
  if (q != -1 && !IsHeldMotion(current)) {
    if (q == -2) {
      PlayActorMotion(slot, 0, 0, 1.0f, a.loop, 1);
    } else if (current == -1) {
      PlayActorMotion(slot, q, 0, 0.0f, a.loop, 0);
    } else if (!(current == 0 && q == 0)) {
      // Idle queued over idle is dropped, so the running idle does not restart. Otherwise the
      // motion blends in from the current pose, except after a finished motion or into a held one,
      // where it cuts.
      PlayActorMotion(slot, q, 0, done || IsHeldMotion(q) ? 0.0f : 1.0f, a.loop, 0);
    }
    a.queuedMotion = -1;
    started = true;
  } else if (done) {
    if (IsExitMotion(current)) {
      // The fade is closed here even if it has not reached 0 yet, so the motion started next is
      // not seen on an actor that has just left.
      a.fading = 0;
      a.fadeIn = 0;
      a.alpha = 0.0f;
      a.fadedOut = 1;
    }
    PlayActorMotion(slot, q == -1 ? 0 : q, 0, 0.0f, a.loop, 0);
    a.queuedMotion = -1;
    started = true;
  }
  // The queue can still be filled here when a held motion is running and not yet done; a forced
  // update cuts that motion short.
  if (force && !started && a.queuedMotion != -1 && a.currentMotion != -1) {
    PlayActorMotion(slot, a.queuedMotion, 0, 0.0f, a.loop, 0);
    a.queuedMotion = -1;
  }
  // A three-part motion can be started directly at its middle or end part, though it was played
  // with phase 0 above. Its number then sets the phase: 43 is a loop part, 44 an end part.
  const i32 m = a.currentMotion;
  if (m == 23 || m == 26 || m == 40 || m == 43 || m == 46) a.phase = 1;
  if (m == 24 || m == 27 || m == 41 || m == 44 || m == 47) a.phase = 2;
}

// Moves from part to part. With nothing queued, the start leads into the loop part, which is
// played again each time it ends. A queued motion sends either of them to the end part and stays
// queued until that has finished.
void CTalkCast::StepThreePartMotion(CTalkActor& a, bool force) {
  if (!IsDone(a.models[0]) && !force) return;
  const i32 m = a.currentMotion;
  // The first motion of the triple: for 44 the part is 2, so the start is 42, its loop 43 and its
  // end 44.
  const i32 start = m - ThreePart(m);
  const u32 slot = static_cast<u32>(a.slot);
  const bool queued = a.queuedMotion != -1;
  switch (ThreePart(m)) {
    case 0:
    case 1:
      if (queued)
        PlayActorMotion(slot, start + 2, 2, 0.0f, a.loop, 0);
      else
        PlayActorMotion(slot, start + 1, 1, 0.0f, a.loop, 0);
      break;
    default:
      PlayActorMotion(slot, a.queuedMotion == -2 ? 0 : a.queuedMotion, 0, 0.0f, a.loop, a.queuedMotion == -2 ? 1 : 0);
      a.queuedMotion = -1;
      break;
  }
}

void CTalkCast::UpdateBlink(CTalkActor& a, f32 step) {
  if (!a.blinkEnabled) return;
  a.currentExpression = a.requestedExpression;
  a.blinkTimer -= step;
  if (a.blinkTimer <= 0.0f) {
    m_facePart.Blink(static_cast<u32>(a.person));
    // Picks the next blink between 3 and just under 7 seconds away; a draw of 32768 gives 2 + 3 =
    // 5 seconds.
    a.blinkTimer = static_cast<f32>(RandomBelow(65535)) * 4.0f / 65536.0f + 3.0f;
  }
}

void CTalkCast::UpdateActor(CTalkActor& a, f32 step) {
  // The world matrix is built before the blends move the facing, so a turn step taken in this
  // update can show in it from the next one. Model 0 is posed first because the attachments take
  // their place from its bones.
  BuildWorld(a);
  UpdateActorBlends(a, step);
  for (u32 k = 0; k < CTalkActor::kModels; ++k) (void)UpdateActorModel(a, k, step);
}

void CTalkCast::UpdateActorBlends(CTalkActor& a, f32 step) {
  STalkTurn& t = a.turn;
  // A remaining time of -1 means no turn is running. Exactly 0 asks for an immediate turn, which
  // also passes over the delay.
  if (t.remaining != -1.0f) {
    if (t.remaining == 0.0f) {
      a.facing = t.current = t.target;
      t.remaining = -1.0f;
      t.mode = 0;
    } else if (t.delay > 0.0f) {
      t.delay = std::max(t.delay - step, 0.0f);
    } else {
      t.remaining -= step;
      if (t.remaining <= 0.0f) {
        // Landing on the target itself leaves no rounding error from the rotation in the facing.
        a.facing = t.current = t.target;
        t.remaining = -1.0f;
        t.mode = 0;
      } else {
        // Eases out along a quarter sine: halfway through the time, about 0.71 of the angle is
        // already covered.
        const f32 s = FastSin((t.duration - t.remaining) / t.duration * 1.5707964f);
        const f32 dot = t.start.x * t.target.x + t.start.y * t.target.y + t.start.z * t.target.z;
        const f32 angle = std::acos(std::clamp(dot, -1.0f, 1.0f));
        // Positive when the target lies on the start's +x side for a start along +z. It picks the
        // sign of the turn: for a target 90 degrees to that side, mode 1 goes -270 degrees, mode 2
        // and the default +90.
        const f32 c = t.start.z * t.target.x - t.target.z * t.start.x;
        f32 turn;
        if (t.mode == 1)
          turn = c <= 0.0f ? -angle : -(2.0f * kCastPi - angle);
        else if (t.mode == 2)
          turn = c > 0.0f ? angle : 2.0f * kCastPi - angle;
        else
          turn = c > 0.0f ? angle : -angle;
        // Rotates from the start vector each time, not from the current one, so errors do not add
        // up over the frames.
        Vec4RotateY(&t.current, &t.start, s * turn);
        a.facing = t.current;
      }
    }
  }
  CSceneCharaVisual* v = a.models[0].visual;
  auto blend = [&](STalkAngleBlend& b, void (CSceneCharaVisual::*set)(f32)) {
    if (b.remaining == -1.0f) return;
    if (b.remaining > 0.0f) b.remaining -= step;
    // A blend set with no time ends here in its first update, before the division by its duration.
    if (b.remaining <= 0.0f) {
      b.current = b.target;
      b.remaining = -1.0f;
    } else {
      b.current = b.start + (b.target - b.start) * (b.duration - b.remaining) / b.duration;
    }
    (v->*set)(b.current);
  };
  blend(a.headPitch, &CSceneCharaVisual::SetHeadPitch);
  blend(a.headYaw, &CSceneCharaVisual::SetHeadYaw);
}

void CTalkCast::PlaceModel(CTalkActorModel& m, const orgl::S_FLOAT_MATRIX44& world, IEventActorVisuals* visuals,
                           orgl::S_FLOAT_MATRIX44* out) {
  // An attachment follows its parent's bone; the body, or an attachment whose bone cannot be read,
  // stands at the actor's own matrix.
  if (m.parent && m.parent->visual && visuals && visuals->GetBoneMatrix(m.parent->visual, m.parentBone, out)) return;
  *out = world;
}

u32 CTalkCast::UpdateActorModel(CTalkActor& a, u32 k, f32 step) {
  CTalkActorModel& m = a.models[k];
  if (!m.busy || !m.visual) return 0;
  CSceneCharaVisual* v = m.visual;
  SSceneVisualPose pose;
  PlaceModel(m, a.world, m_visuals, &pose.world);
  pose.rootFlag = m.parent ? 1 : 0;
  // Once per model, the first pose asks for a cloth reset, so the cloth starts from where the
  // model is placed.
  if (!m.firstUpdate) {
    m.firstUpdate = 1;
    v->stateWord |= kSceneVisualClothBlend | kSceneVisualClothReset;
    v->clothBlendTime = -1.0f;
    if (v->modelSet) v->modelSet->ResetClothAll();
  }
  if (k == 0) v->sceneWord1 = a.modelFlagWord;
  // Clocks: the mouth track, or the face sequence (held until the voice plays).
  if (a.mouthMode == 1) {
    if (m.mouthMotion && m.mouthClock >= 0.0f) {
      m.mouthClock += step;
      if (m.mouthClock > MotionLength(m.mouthMotion)) {
        m.mouthMotion = nullptr;
        m.blendOutTime = 0.0f;
        m.blendOutLength = 1.0f;
        a.mouthMode = 0;
      }
    }
  } else if (!m.faceHold || (m_scene && m_scene->IsVoicePlaying())) {
    // The hold is lifted for good once the voice plays, so the face sequence runs on even if the
    // voice stops. A negative face clock means that no sequence is running.
    m.faceHold = 0;
    if (m.faceClock >= 0.0f) m.faceClock += step;
  }
  // Gives a weight rising from 0 to 1 and clears the blend at its end. With length 1 and steps of
  // 0.25 it returns 0, 0.25, 0.5 and 0.75, then 1 as no blend is left.
  auto weight = [step](f32& time, f32& length, bool* running) {
    if (length <= 0.0f) return 1.0f;
    *running = true;
    const f32 w = std::min(time / length, 1.0f);
    time += step;
    if (time >= length) time = length = 0.0f;
    return w;
  };
  bool blending = false;
  const f32 in = weight(m.blendInTime, m.blendInLength, &blending);
  const f32 out = weight(m.blendOutTime, m.blendOutLength, &blending);
  pose.motion = m.motion;
  pose.time = std::min(m.motionTime, MotionLength(m.motion));
  pose.partMask = m.partMask;
  pose.step = step;
  pose.blend = true;
  const bool mouth = a.mouthMode == 1 && m.mouthMotion;
  pose.motionB = mouth ? m.mouthMotion : nullptr;
  // The face clock goes to the body alone; attachments get -1 unless a mouth motion is playing.
  pose.timeB = mouth ? m.mouthClock : (k == 0 ? m.faceClock : -1.0f);
  v->frameStep = step;
  if (blending) {
    const SSceneVisualLayer layers[2] = {{m.motion, pose.time, 0xFFFFFFFF, in},
                                         {pose.motionB, std::max(pose.timeB, 0.0f), 0xFFFFFFFF, out}};
    (void)v->UpdatePoseLayered(pose, layers, pose.motionB ? 2 : 1);
  } else {
    (void)v->UpdatePose(pose);
  }
  // The clock moves after posing, so a motion's first frame at time 0 is shown.
  return StepMotionClock(m, step) ? 1 : 0;
}

void CTalkCast::UpdateActorFades(f32 step) {
  const orgl::S_FLOAT_VECTOR4 eye = m_scene ? ToLocal(m_scene->GetEyePosition()) : orgl::S_FLOAT_VECTOR4{};
  for (CTalkActor& a : m_actors) {
    if (!a.IsActive()) continue;
    // Distance on the ground plane, with height left out, between the camera and the actor in
    // scene-local units.
    const f32 dx = eye.x - (a.position.x + a.offset.x), dz = eye.z - (a.position.z + a.offset.z);
    const f32 d = std::sqrt(dx * dx + dz * dz);
    const f32 limit = a.person == 80 ? 160.0f : m_fadeDistance;
    if (a.fading) {
      // A fade of no length ends at once.
      const f32 rate = a.fadeTime > 0.0f && !m_instantFades ? step / a.fadeTime : 1.0f;
      a.alpha = a.fadeIn ? std::min(a.alpha + rate, 1.0f) : std::max(a.alpha - rate, 0.0f);
      // The exact comparison works because min and max put alpha on precisely 1 or 0.
      if (a.alpha == (a.fadeIn ? 1.0f : 0.0f)) {
        a.fading = 0;
        if (a.fadeIn) {
          // The wait word belongs to the whole cast, so the first fade-in to finish clears it.
          m_fadeInWait = 0;
        } else {
          a.fadedOut = 1;
          m_fadeOutWait = 0;
        }
      }
    }
    for (CTalkActorModel& m : a.models) {
      if (!m.busy || !m.visual) continue;
      for (u32& word : m.visual->drawWords) {
        // An actor nearer to the camera than the limit is hidden whatever its alpha. The hide bits
        // are decided anew each call, so a hide bit set elsewhere does not outlast it on an actor
        // that is far enough away.
        if (d >= limit) {
          word &= ~(kSceneDrawHideA | kSceneDrawHideB);
          if (a.alpha < 1.0f) {
            word |= kTalkDrawTranslucent;
            m.alpha = a.alpha;
          } else {
            word &= ~kTalkDrawTranslucent;
            m.alpha = 1.0f;
          }
        } else {
          word |= kSceneDrawHideA | kSceneDrawHideB;
        }
      }
    }
  }
}

void CTalkCast::UpdatePropMotion(CTalkProp& p) {
  const u32 slot = static_cast<u32>(p.slotNumber);
  // A queued motion cuts in at once, without waiting for the current one to end.
  if (p.queuedMotion != -1) {
    PlayPropMotion(slot, p.queuedMotion, 0, 0.0f, p.loop, p.randomStart);
    p.queuedMotion = -1;
    return;
  }
  if (!IsDone(p.models[0])) return;
  i32 choice = 0;
  const i32 r = static_cast<i32>(RandomBelow(100)) + 1;
  const i32 state = m_motionSets && p.person >= 0 ? m_motionSets->GetVariant(static_cast<u32>(p.person)) : -1;
  // A prop whose person has no motion set idles on motion 0.
  const STalkMotionEntry* pool =
      state >= 0 && p.persons ? FindPersonMotion(*p.persons, static_cast<u32>(p.person), static_cast<u32>(state)) : nullptr;
  // About one idle in ten may come from the person's motion set; the rest use motion 0. An entry
  // of 65535 is empty.
  if (r <= 10 && pool) {
    constexpr i32 kLimits[3] = {33, 50, 100};
    for (u32 i = 0; i < 3; ++i) {
      const u16 motion = pool->values[4 - i];
      if (motion == 65535) continue;
      if (static_cast<i32>(RandomBelow(100)) + 1 <= kLimits[i]) choice = motion;
    }
  }
  // Played without looping, so that its end brings a new draw.
  PlayPropMotion(slot, choice, 0, 0.0f, 0, 0);
}

void CTalkCast::UpdateProp(CTalkProp& p, f32 step) {
  BuildPropWorld(p);
  for (CTalkPropModel& m : p.models) {
    if (!m.busy || !m.visual) continue;
    SSceneVisualPose pose;
    PlaceModel(m, p.world, m_visuals, &pose.world);
    pose.rootFlag = m.parent ? 1 : 0;
    pose.motion = m.motion;
    pose.time = std::min(m.motionTime, MotionLength(m.motion));
    pose.partMask = m.partMask;
    pose.step = step;
    m.visual->frameStep = step;
    (void)m.visual->UpdatePose(pose);
    (void)StepMotionClock(m, step);
  }
}

void CTalkCast::ApplyGaze(i32 speaker, i32 mode) {
  // Stored even when the gaze is off or the speaker is not on stage, so a later continuous gaze
  // knows whom to follow.
  m_speaker = speaker;
  const CTalkActor* speakerActor = speaker >= 0 ? FindActor(static_cast<u32>(speaker)) : nullptr;
  if (!m_gazeEnabled || !speakerActor) return;
  f32 headBase = 0.5f, bodyBase = 1.0f;
  // Mode 3 takes effect at once: zero times for body and head, with the cloth settled so that it
  // does not swing from the sudden turn.
  if (mode == 3) {
    RequestClothSettleAll();
    headBase = bodyBase = 0.0f;
  }
  (void)headBase;
  for (CTalkActor& a : m_actors) {
    if (!a.IsActive() || a.lookMode == -1) continue;
    if (a.person >= 80 && a.person <= 99) continue;
    const bool isSpeaker = a.person == speaker;
    if (m_speakerOnly && !isSpeaker) continue;
    orgl::S_FLOAT_VECTOR4 head, eye;
    if (!GetHeadPoint(a, &head, &eye)) continue;
    const u32 id = static_cast<u32>(a.person);
    orgl::S_FLOAT_VECTOR4 target;
    i32 m = mode;
    if (isSpeaker) {
      const i32 focus = m_scene ? m_scene->GetFocusPerson() : -1;
      // The speaker looks at the focus person, not at itself. Without a usable one its gaze is
      // reset.
      if (focus == -1 || focus == speaker || !GetBoneLocal(&target, static_cast<u32>(focus), kSpeakerHeadBone)) {
        ResetGaze(id);
        continue;
      }
      if (m != 0 && m != 4 && m != 5) m = 2;
    } else if (!GetBoneLocal(&target, static_cast<u32>(speaker), kSpeakerHeadBone)) {
      continue;
    }
    // The look mode caps what an actor joins in: look mode 1 turns a requested 2 into 1, head and
    // eyes without the body. Mode 3 ignores the cap.
    if (mode != 3) {
      if (m != 4 && m != 5) {
        m = std::min(m, a.lookMode);
      } else if (a.lookMode == 0) {
        m = -1;
      } else if (a.lookMode == 1) {
        m = 4;
      } else if (a.lookMode == 2 || a.lookMode == 3) {
        m = 5;
      }
    }
    if (m < 0 || m > 5) continue;
    // Mode 0 moves the eyes, 1 head and eyes, 2 and 3 body, head and eyes, 4 the head alone, 5
    // body and head.
    const bool body = m == 2 || m == 3 || m == 5, turnHead = m != 0, eyes = m <= 3;
    orgl::S_FLOAT_VECTOR4 facing = a.facing;
    if (body) {
      orgl::S_FLOAT_VECTOR4 at;
      (void)GetActorPosition(&at, id);
      const orgl::S_FLOAT_VECTOR4 dir = Normalised({target.x - at.x, 0.0f, target.z - at.z, 0.0f});
      if (dir.x != 0.0f || dir.z != 0.0f) {
        const f32 dot = a.facing.x * dir.x + a.facing.y * dir.y + a.facing.z * dir.z;
        const f32 degrees = std::acos(std::clamp(dot, -1.0f, 1.0f)) * (180.0f / kCastPi);
        // One second per 90 degrees but at least one: 45 degrees take 1 second and 180 take 2. In
        // mode 3 both terms are 0.
        TurnToward(id, dir, std::max(degrees / 90.0f * bodyBase, bodyBase), 0);
        // The head is aimed relative to where the body will end up, not to where it faces now;
        // otherwise it would overshoot as the body turns.
        facing = dir;
        if (isSpeaker) {
          m_speakerTurn = dir;
          m_speakerTurned = 1;
        }
      }
    }
    f32 headPitch = a.headPitch.current, headYaw = a.headYaw.current;
    if (turnHead) {
      const orgl::S_FLOAT_VECTOR4 d = Normalised({target.x - head.x, target.y - head.y, target.z - head.z, 0.0f});
      const f32 pitch = WrapAngle(std::asin(std::clamp(-d.y, -1.0f, 1.0f)));
      const f32 yaw = SignedYaw(facing, d);
      // A quarter second plus half a second per 45 degrees of the larger angle: 22.5 degrees take
      // 0.5 seconds.
      const f32 time = mode == 3 ? 0.0f : std::max(std::fabs(pitch), std::fabs(yaw)) / kHeadLimit * 0.5f + 0.25f;
      SetHeadTurn(id, pitch, yaw, time);
      // The eyes make up what the head cannot reach: at a yaw of 60 degrees the head is taken at
      // 45 and 15 remain for the eyes.
      headPitch = std::clamp(pitch, -kHeadLimit, kHeadLimit);
      headYaw = std::clamp(yaw, -kHeadLimit, kHeadLimit);
    }
    if (eyes) {
      const orgl::S_FLOAT_VECTOR4 d = Normalised({target.x - eye.x, target.y - eye.y, target.z - eye.z, 0.0f});
      // Relative to where the head will look.
      const f32 e = WrapAngle(SignedYaw(facing, d) - headYaw);
      const f32 v = std::asin(std::clamp(-d.y, -1.0f, 1.0f)) - headPitch;
      CSceneCharaVisual* visual = a.models[0].visual;
      // The two eyes have mirrored ranges and opposite offsets of 3 degrees. For e = 0.3 the first
      // is limited to 0.209 and becomes 0.262, while the second becomes 0.248.
      visual->SetEyeYaw(std::clamp(e, -0.40142572f, 0.20943952f) + 0.05235988f,
                        std::clamp(e, -0.20943952f, 0.40142572f) - 0.05235988f);
      // Negative pitch is upward, so the eyes rise by at most 4 degrees and drop by at most 10.
      const f32 w = std::clamp(v, -0.06981317f, 0.17453292f);
      visual->SetEyePitch(w, w);
    }
  }
}
