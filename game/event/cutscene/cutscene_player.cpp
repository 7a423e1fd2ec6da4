/*
 * Plays one cutscene from its header: timeline, camera, fades, a view of its own and the
 * characters' markers. Start prepares the view, cameras and clock; each Update then runs fades,
 * view and camera before the clock, so the camera shows the time reached by the Update before.
 * cameraA holds the plain pose and cameraB its shaken copy, the one the view receives. Skip only
 * begins a fade, Update goes idle once the screen is black, and Stop releases what Start took. The
 * hosts in g_CutsceneServices may be null and are tested before use.
 */
#include "game/event/cutscene/cutscene_player.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/core/model_update_system.h"
#include "engine/core/utility.h"
#include "engine/scene/motion_data.h"
#include "engine/shader/shader_time.h"
#include "game/battle/battle_world.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/unit_manager.h"
#include "game/data/game_data_files.h"
#include "game/event/cutscene/cutscene_services.h"
#include "game/render/view_passes.h"
#include "game/stage/stage.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/ui_services.h"
#include "platform/saturate.h"

S_CUTSCENE_SERVICES g_CutsceneServices{};

namespace {

// The visual bits the cutscene reads and writes (the model set's flag word
// and its two per-frame view blocks).
constexpr u32 kHighlightPair = kModelSetDrawn | kModelSetNearRange;  // 0x1 and 0x800
constexpr u32 kClothRequests = kModelSetResetCloth | kModelSetSettleCloth;
constexpr u32 kEventExcluded = kModelSetNoUpdate;                  // 0x8000
constexpr u32 kForceDraw = 0x80000;                                // on screen / forced drawn
constexpr u32 kHiddenHalf = ViewCulled(0) | ViewCulled(1);          // 0x4 and 0x8
constexpr u64 kStateMarked = kCharaStateAActive;                    // bit 63
constexpr u64 kStateBit50 = kCharaStateADefeated;
constexpr u64 kStateBit5 = kCharaStateAEventHidden;
constexpr u64 kSecondStateBit13 = u64{1} << 13;
constexpr u64 kStatusBit1 = u64{1} << 1;
constexpr u64 kStatusShowBit8 = u64{1} << 8;
constexpr u64 kStatusShowBit9 = u64{1} << 9;
constexpr u64 kStatusShowBit24 = u64{1} << 24;
constexpr u32 kMarkerFlagsOff = 0x100000u | 0x140u;  // bits 20, 8 and 6
constexpr u32 kUnitFlagUnmarked = 0x400u;
constexpr u32 kUnitFlagNoDraw = 1u << 20;
constexpr u32 kUnitFlagAnyKind = 0x4000u;
constexpr u32 kMarkerByteDrawn = 1u << 3;  // SCutsceneMarker::flagByte
constexpr u32 kMarkerTypeShort = 1u << 2;  // SCutsceneMarker::typeByte: the short marker

// Frame 4.9995 counts as 5 with this margin, while 4.99 stays 4.
constexpr f32 kFrameMargin = 1.0f / 1024.0f;  // of a frame

CStage* BattleStage() { return g_pBattleMain ? g_pBattleMain->m_stage : nullptr; }

// Null without a battle world or unit manager, so the loops that start here simply do nothing.
CCharacter* FirstCharacter() {
  CBattleWorld* world = g_pBattleWorld;
  return world && world->m_unitManager ? world->m_unitManager->GetActiveHead() : nullptr;
}

// Start sets level 0; both the end of a skip and Stop set 1, so the same level may be set twice.
void SetObjectLevel(f32 level) {
  CStage* stage = BattleStage();
  if (stage && g_CutsceneServices.stage) g_CutsceneServices.stage->SetObjectLevel(stage, level);
}

// Markers on: the highlight follows the visual's on-screen bit, the cloth
// settles from the current pose and both halves draw; otherwise the
// highlight goes.
void TreatVisual(CCharaModelSet* model, bool markers) {
  if (!model) return;
  if (markers && !(model->flags & kEventExcluded)) {
    // Read before the forcing below: the same bit means on screen here and forced drawn there, so
    // a later read would find it set for every visual.
    const u32 onScreen = model->UpdateBlock(model->CurrentHalf()).state & kForceDraw;
    if (onScreen) {
      model->flags |= kHighlightPair;
    } else {
      model->flags &= ~kHighlightPair;
    }
    model->clothSettleTime = -1.0f;
    model->flags |= kClothRequests;
    model->blocks[0].state |= kForceDraw;
    model->blocks[1].state |= kForceDraw;
  } else {
    // The forced-draw bits are not touched here; ClearForcedDraws removes them at Stop.
    model->flags &= ~kHighlightPair;
  }
}

// Between 0 and 8, u = 0.25 gives 2. u is not clamped, so a value above 1 runs past b. The result
// is a point, with w 1 whatever the inputs hold.
orgl::S_FLOAT_VECTOR4 Lerp(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, f32 u) {
  return {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u, 1.0f};
}

// Header points are unsigned whole numbers, so coordinates run from 0 to 65535 and cannot be
// negative.
orgl::S_FLOAT_VECTOR4 PointOf(const u16 (&p)[3]) {
  return {static_cast<f32>(p[0]), static_cast<f32>(p[1]), static_cast<f32>(p[2]), 1.0f};
}

}  // namespace

CCutscenePlayer::CCutscenePlayer(orgl::IMemoryAllocator* allocator, IEventStageBuilder* stages)
    : m_stageLoader(stages), m_allocator(allocator) {
  // Identity until Start works out a turn, so sampled motion points pass through unturned.
  m_motionRotation = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

CCutscenePlayer::~CCutscenePlayer() {
  FreeMarkerList();
  m_stageLoader.Unload();
  // The view may be reading m_environment, a member of this object, and has to let go of it before
  // either is gone.
  m_view.SetExternalBlock(nullptr);
  if (m_viewReady) m_view.Term();
}

// Asked anew on each call, so a change of frame rate takes effect at once in frame numbers and
// fade lengths.
i32 CCutscenePlayer::FramesPerSecond() const { return static_cast<i32>(UiFramesPerSecond()); }
f32 CCutscenePlayer::FramePeriod() const { return 1.0f / static_cast<f32>(FramesPerSecond()); }

void CCutscenePlayer::SetSoundFactor(f32 factor) {
  m_soundFactor = factor;
  if (ICutsceneScene* scene = g_CutsceneServices.scene) scene->SetSeFadeVolume(factor);
}

// The view takes cameraB only, so a change to cameraA shows after it has been copied across.
// Without a ready view there is nothing to write to.
void CCutscenePlayer::SyncViewToCameraB() {
  if (m_viewReady) m_view.SyncCameras(m_track.cameraB);
}

// ---- start and timeline

bool CCutscenePlayer::Start() {
  // Nothing has been made yet at this point. The driver relies on kIdle here to end its state when
  // a queued header has length 0.
  if (m_header.length == 0) {
    m_state = kIdle;
    return false;
  }
  // The view, the motion bank and the marker list all use this heap, so a null allocator means the
  // game data heap for all three.
  orgl::IMemoryAllocator* heap = m_allocator ? m_allocator : GetGameDataMainHeap();
  if (!m_viewReady) {
    IUiFrame* screen = g_UiServices.frame;
    const u32 width = screen ? screen->GetResolutionWidth() : 1920;
    const u32 height = screen ? screen->GetRenderHeight() : 1080;
    // On failure m_viewReady stays 0, so a later Start tries the whole Init again.
    if (!m_view.Init(0, width, height, heap)) {
      m_view.Term();  // what was made before the failure
      return false;
    }
    m_viewReady = 1;
  }

  m_stageLoader.Clear();
  if (CStage* stage = BattleStage()) {
    // The hour is set and the view updated with step 0 before its environment is copied, so the
    // copy is taken after the hour has been applied and no time has passed.
    m_view.SetTimeOfDay(BattleHourOfDay(g_BattleGlobals.clock));
    m_view.Update(0.0f);
    m_view.UpdateDetailLevel(0.0f, 1);
    // The view runs on the player's copy of its environment while the
    // cutscene plays.
    std::memcpy(m_environment, m_view.GetEnvironment(), sizeof(m_environment));
    m_view.SetExternalBlock(m_environment);
    m_view.Update(0.0f);
    m_view.UpdateDetailLevel(0.0f, 1);
    m_stageLoader.AddStage(static_cast<u16>(stage->m_stageNumber), static_cast<u16>(stage->m_variant));
    // Stored one higher than the sequence number so that 0 can mean none: 1 plays sequence 0.
    if (m_header.stageSequence != 0 && g_CutsceneServices.stage)
      g_CutsceneServices.stage->PlaySequence(stage, m_header.stageSequence - 1u);
    SetObjectLevel(0.0f);
  }
  (void)m_stageLoader.Load();  // without a stage the cutscene plays on the battle as it is
  m_stageLoader.GetOverlayData(&m_view);

  // Has to come before the writes below: it sets m_endFrame to -1 and, when internally timed,
  // opens every cut end.
  ResetTimeline();
  m_state = kPlaying;
  // Internally timed, cut 0 ends at once: the first frame moves to cut 1,
  // whose end is open.
  if (!m_externallyTimed) m_cutEnds[0] = 0;
  m_motions.SetSource(1);
  m_endFrame = m_header.length;
  m_motions.SetAllocator(heap);
  (void)m_motions.Open(0, true);  // a missing file leaves the bank empty: fixed camera

  // Three cases: a value from kKeepCamera up keeps the view's camera, 0 is a fixed camera from the
  // header's points, and n in between plays camera motion n - 1.
  if (m_header.cameraMotion >= kKeepCamera) {
    // The view's own camera goes on as the cutscene's.
    CopyCameraParams(&m_track.cameraA, m_view.GetCamera(1));
    CopyCameraParams(&m_track.cameraB, m_track.cameraA);
  } else {
    m_baseEye = PointOf(m_header.eye);
    m_baseTarget = PointOf(m_header.target);
    m_track.cameraA.Setup(m_baseEye, m_baseTarget, kNear, kFar, kFieldOfView, 0.0f, kAspect);
    CopyCameraParams(&m_track.cameraB, m_track.cameraA);
    if (m_header.cameraMotion != 0) {
      PlayCameraMotion(m_header.cameraMotion - 1u, 0);
      if (!m_track.motion) {
        m_track.cameraB.Update(false, false);
        SyncViewToCameraB();
        return true;
      }
      // Samples the motion at time 0 for its opening view direction. Roll, field of view and scale
      // are required by the call but not used here.
      orgl::S_FLOAT_VECTOR4 e0{}, t0{};
      f32 roll = 0.0f, fov = kFieldOfView, scale = 0.0f;
      (void)m_track.motion->camera->SampleTransform(0, &e0, &t0, &roll, &fov, &scale, 0, 0.0f);
      orgl::S_FLOAT_VECTOR4 header{m_baseTarget.x - m_baseEye.x, m_baseTarget.y - m_baseEye.y,
                                   m_baseTarget.z - m_baseEye.z, 0.0f};
      orgl::S_FLOAT_VECTOR4 motion{t0.x - e0.x, t0.y - e0.y, t0.z - e0.z, 0.0f};
      // A zero direction stays zero and gives no turn.
      Vec3NormalizeSafe(&header);
      Vec3NormalizeSafe(&motion);
      // The turn that brings the motion's opening direction onto the header's. A motion that opens
      // looking along +x under a header looking along +z is turned by 90 degrees as a whole.
      orgl::S_FLOAT_QUATERNION q{};
      QuatToMatrix(&m_motionRotation, QuatFromTwoVectors(&q, &motion, &header));
    }
  }
  // Enabling moves nothing by itself: the channels have duration 0 and stay silent until a preset
  // is loaded.
  m_shake.Enable();
  m_firstFrameDone = 0;
  // A list left from an earlier Start without a Stop is kept. Its heap is stored beside it because
  // FreeMarkerList must give it back to that same heap.
  if (!m_markerList) {
    m_markerList = CreateSortArray(heap, kMarkerCapacity);
    m_markerHeap = heap;
  }
  return m_markerList != nullptr;
}

// An end frame of -1 means no end, as the test in Update shows. Externally timed cut ends are
// kept, because SetCutTimes may have set them before Start runs this.
void CCutscenePlayer::ResetTimeline() {
  m_overlay.Reset();
  m_frame = 0;
  m_time = 0.0f;
  m_endFrame = -1;
  m_speed = 1.0f;
  m_cut = 0;
  m_fadeTimer = 0.0f;
  if (!m_externallyTimed) std::fill(std::begin(m_cutEnds), std::end(m_cutEnds), kOpenCut);
  m_track.Reset();
}

// Turns three lengths into running ends: 30, 0 and 45 become 30, 30 and 75, so an empty cut shares
// the end of the one before it. The total also goes into the header, so that Start accepts it and
// sets the same end frame.
void CCutscenePlayer::SetCutTimes(i16 a, i16 b, i16 c) {
  // A negative length counts as none, so the cut ends never fall.
  const i32 lengths[kCuts] = {std::max<i32>(a, 0), std::max<i32>(b, 0), std::max<i32>(c, 0)};
  m_externallyTimed = 1;
  m_state = kPlaying;
  i32 end = 0;
  for (u32 i = 0; i < kCuts; ++i) {
    end += lengths[i];
    m_cutEnds[i] = end;
  }
  m_endFrame = end;
  m_header.length = static_cast<u16>(end);
}

// A cut number out of range is ignored.
void CCutscenePlayer::SetCutKeys(u32 cut, const SCutKeys& keys) {
  if (cut < kCuts) m_cutKeys[cut] = keys;
}

// ---- camera motions

void CCutscenePlayer::PlayCameraMotion(u32 motion, i32 startFrame) {
  m_track.motionTime = 0.0f;
  // A number past the bank falls back to its last two digits: with 150 motions, 205 plays motion
  // 5. With only 3 motions 107 becomes 7, which is still past the end, and the motion set before
  // stays.
  if (motion >= m_motions.GetCount()) motion %= 100;
  // Entries past the table's count hold nothing.
  const SMotionHolder* holder = motion < m_motions.GetCount() ? m_motions.GetMotion(static_cast<u16>(motion)) : nullptr;
  // Only a camera motion drives the camera.
  if (holder && holder->camera) SetCameraMotion(holder, startFrame);
}

// The timeline jumps along with the motion: start frame 15 at 30 frames a second sets the clock to
// 0.5 s. The motion is only borrowed from the bank.
void CCutscenePlayer::SetCameraMotion(const SMotionHolder* motion, i32 startFrame) {
  m_track.motion = motion;
  SyncViewToCameraB();
  m_frame = startFrame;
  m_time = static_cast<f32>(startFrame) / static_cast<f32>(FramesPerSecond());
}

// ---- the frame

bool CCutscenePlayer::Update(f32 step) {
  (void)UpdateFades(step);
  if (m_viewReady) {
    m_view.Update(step);
    m_view.UpdateDetailLevel(step, 1);
  }
  // Comes before the pass parameters, which are read from the view and need this frame's camera in
  // it.
  UpdateCamera(step);
  if (m_viewReady) ApplyViewPassParams(0, m_view);
  (void)AdvanceTime(step);
  // A negative end frame means no end. Once the end is reached the grid and the scene effects stop
  // advancing, while camera and clock go on.
  if (m_endFrame < 0 || m_frame < m_endFrame) {
    if (g_CutsceneServices.stage) g_CutsceneServices.stage->UpdateGrid(step, m_track.cameraA.target);
    if (m_state == kPlaying || m_state == kSkipping) {
      // The first frame only sets the flag; the effect view is bound from the second one on.
      if (!m_firstFrameDone) {
        m_firstFrameDone = 1;
      } else if (g_CutsceneServices.scene) {
        g_CutsceneServices.scene->BindEffectView(&m_view, step);
      }
    }
    if (g_CutsceneServices.scene) g_CutsceneServices.scene->UpdatePostEffects(&m_view, step);
  }
  if (m_state == kSkipping) {
    // Both conditions are needed: the timer must have run down and the screen must be fully black,
    // or the battle would show before the fade is complete. The view and motions stay until Stop.
    if (m_fadeTimer <= 0.0f && g_ScreenFade.GetState() == CScreenFade::kOut) {
      m_state = kIdle;
      m_externallyTimed = 0;
      CStage* stage = BattleStage();
      if (stage && g_CutsceneServices.stage) g_CutsceneServices.stage->FinishSequences(stage);
      SetObjectLevel(1.0f);
    }
    m_fadeTimer -= step;
  }
  return true;
}

bool CCutscenePlayer::UpdateFades(f32 step) {
  m_overlay.Update(step);
  const f32 period = FramePeriod();
  const f32 fadeSeconds = static_cast<f32>(kFadeFrames) * period;
  auto fading = [] {
    const u32 s = g_ScreenFade.GetState();
    return s == CScreenFade::kFadingOut || s == CScreenFade::kFadingIn;
  };
  // The fade begins kFadeFrames before the end so that the screen is dark when the cutscene
  // finishes. A fade already running is left alone rather than restarted.
  if (!fading() && m_frame >= m_endFrame - kFadeFrames) {
    m_fadeTimer = fadeSeconds;
    g_ScreenFade.FadeOut(fadeSeconds);
  }
  // The last cut stays the current one; past its end the end is open.
  if (m_cutEnds[m_cut] <= m_frame && m_cut < static_cast<i32>(kCuts) - 1) ++m_cut;
  // At most one cut is passed per call, so with ends 30, 30 and 75 frame 30 leads to cut 1 and the
  // next Update to cut 2.
  const i32 cutEnd = m_cutEnds[m_cut] <= m_frame && m_cut == static_cast<i32>(kCuts) - 1 ? kOpenCut : m_cutEnds[m_cut];
  // The stage's camera goes black into every cut change.
  if (!fading() && m_externallyTimed && m_frame >= cutEnd - kFadeFrames) {
    m_fadeTimer = fadeSeconds;
    g_ScreenFade.FadeOut(fadeSeconds);
  }
  // Brings the picture back after a cut's black, and from the black screen the driver begins with.
  // A skip is left out, since its black must hold until the state goes idle.
  if (m_state != kSkipping && m_frame < m_endFrame - kFadeFrames && g_ScreenFade.GetState() == CScreenFade::kOut) {
    m_fadeTimer = fadeSeconds;
    g_ScreenFade.FadeIn(fadeSeconds);
  }
  // Sound effects follow the fade: an alpha of 51 out of 255 leaves a factor of 0.8.
  SetSoundFactor(fading() ? std::max(0.0f, 1.0f - g_ScreenFade.GetAlpha() / 255.0f) : 1.0f);
  return true;
}

void CCutscenePlayer::Skip() {
  // A second press during the skip is ignored and so cannot restart the fade.
  if (m_state != kPlaying) return;
  const f32 seconds = static_cast<f32>(kSkipFadeFrames) * FramePeriod();
  m_fadeTimer = seconds;
  g_ScreenFade.FadeOut(seconds);
  m_state = kSkipping;
}

void CCutscenePlayer::UpdateCamera(f32 step) {
  m_shake.Update(step);
  CCutsceneCameraTrack& track = m_track;
  // A fixed camera has nothing to sample. cameraB stays as Start left it and is passed on without
  // shake, since this returns before Apply.
  if (!m_externallyTimed && !track.motion) {
    track.cameraB.Update(false, false);
    SyncViewToCameraB();
    return;
  }
  f32 limit = 0.0f;
  if (m_externallyTimed) {
    limit = static_cast<f32>(m_endFrame);
    const i32 c = std::clamp(m_cut, 0, static_cast<i32>(kCuts) - 1);
    // Cut 0 starts at frame 0 and later cuts at the end of the one before. With ends 30 and 75,
    // frame 45 lies in cut 1 at u = 15 / 45, a third of the way.
    const i32 start = c < 1 ? 0 : m_cutEnds[c - 1];
    const i32 length = c < 1 ? m_cutEnds[0] : m_cutEnds[c] - m_cutEnds[c - 1];
    // A cut without length shows its end keys.
    const f32 u = length > 0 ? static_cast<f32>(m_frame - start) / static_cast<f32>(length) : 1.0f;
    const SCutKeys& keys = m_cutKeys[c];
    track.cameraA.SetEye(Lerp(keys.eyeStart, keys.eyeEnd, u));
    track.cameraA.SetTarget(Lerp(keys.targetStart, keys.targetEnd, u));
  } else {
    // The motion cannot be null here, because an internally timed track without one returned
    // above.
    limit = track.motion->length;
    orgl::S_FLOAT_VECTOR4 eye{}, target{};
    // Roll and field of view start from the current camera. If the sample fails, cameraA keeps its
    // last pose entirely.
    f32 roll = track.cameraA.roll, fov = track.cameraA.fieldOfView, scale = 0.0f;
    if (track.motion->camera &&
        track.motion->camera->SampleTransform(0, &eye, &target, &roll, &fov, &scale, 0, track.motionTime)) {
      // The sampled points are offsets, not places: they are turned first and then added to the
      // header's eye and target. With no turn, an offset of 50 from an eye at 1000 gives 1050.
      eye.w = target.w = 0.0f;
      orgl::S_FLOAT_VECTOR4 turnedEye{}, turnedTarget{};
      Vec4Transform(&turnedEye, &m_motionRotation, &eye);
      Vec4Transform(&turnedTarget, &m_motionRotation, &target);
      track.cameraA.SetEye({m_baseEye.x + turnedEye.x, m_baseEye.y + turnedEye.y, m_baseEye.z + turnedEye.z, 1.0f});
      track.cameraA.SetTarget(
          {m_baseTarget.x + turnedTarget.x, m_baseTarget.y + turnedTarget.y, m_baseTarget.z + turnedTarget.z, 1.0f});
      track.cameraA.SetRoll(roll);
      track.cameraA.SetFieldOfView(fov);
    }
  }
  // Copied afresh each frame because Apply adds to what it finds. Shaking cameraA, or cameraB
  // without this copy, would pile the offsets up from frame to frame.
  CopyCameraParams(&track.cameraB, track.cameraA);
  m_shake.Apply(track.cameraB);
  track.cameraB.Update(false, false);
  SyncViewToCameraB();
  // Advanced after sampling, so the first frame shows time 0. The motion holds at its end instead
  // of running past it.
  track.motionTime = std::min(track.motionTime + step, limit);
}

bool CCutscenePlayer::AdvanceTime(f32 step) {
  // Runs every frame, since the forced drawing and the cleared hidden bits are per-frame view
  // state. Stop tests the same two header fields before undoing it.
  if (m_header.markers || m_header.markerRefresh > 0) UpdateCharaVisibility();
  orgl::AdvanceShaderTime(step);
  if (m_viewReady) m_stageLoader.Update(step, m_view, EventStageViewWords{}, 1);
  if (!m_header.markers && m_header.markerRefresh == 0 && orgl::g_pModelUpdateSystem)
    orgl::g_pModelUpdateSystem->ToggleFrameParity();
  const f32 fps = static_cast<f32>(FramesPerSecond());
  const f32 period = FramePeriod();
  // Steps of 1/30 s sum a hair short of whole frames; without the margin the
  // frame would lag the updates (and the fades, which count updates) by one.
  auto frameOf = [fps](f32 time) { return SaturateToInt<i32>(fps * time + kFrameMargin); };
  m_time += m_speed * step;
  m_frame = frameOf(m_time);
  if (m_speed <= 0.0f) {
    m_time = std::max(m_time, 0.0f);
    m_frame = frameOf(m_time);
    // Running backwards stops at the start of the current cut.
    if (m_cut > 0 && m_frame < m_cutEnds[m_cut - 1]) {
      // With cut 0 ending at 30, a backward step from cut 1 to frame 28 is put back to frame 30,
      // and the clock to 1.0 s at 30 frames a second.
      m_frame = m_cutEnds[m_cut - 1];
      m_time = static_cast<f32>(m_frame) / fps;
    }
  }
  if (m_speed != 1.0f) {
    m_time = static_cast<f32>(m_frame) * period;
    m_track.motionTime = static_cast<f32>(m_frame - CutStart()) * period - step;
  }
  return true;
}

// ---- stop

void CCutscenePlayer::Stop() {
  // Normal speed is restored first, so slow motion begun during the cutscene does not go on in the
  // battle.
  if (CBattleWorld* world = g_pBattleWorld) {
    world->m_slowMotionFactor = 1.0f;
    world->m_timeScaleTimer = -1.0f;
  }
  m_motions.Close();
  m_state = kStopping;
  m_shake.Disable();
  m_stageLoader.Unload();
  m_view.SetExternalBlock(nullptr);
  // Stop can run twice in a row, as when a queued header has length 0 and the driver then leaves.
  // The flag keeps Term from running on a view already ended.
  if (m_viewReady) m_view.Term();
  m_viewReady = 0;
  m_externallyTimed = 0;
  m_state = kIdle;
  SetObjectLevel(1.0f);
  SetSoundFactor(1.0f);
  if (ICutsceneStage* stage = g_CutsceneServices.stage) stage->ReleaseGridEffect();
  if (COfficerTable* officers = g_pOfficerTable) {
    // The officers' event bit (bit 2 of the flag byte at 8) goes, and each
    // refreshes its unit.
    ClearOfficerStateBit66(officers);
    for (u32 i = 0; i < officers->GetCount(); ++i) officers->Get(i)->dirty = 1;
  }
  FreeMarkerList();
  // The same condition as in AdvanceTime, so the bits are cleared exactly when they could have
  // been set. The header must therefore not be replaced before Stop, and the driver assigns the
  // next one only afterwards.
  if (m_header.markers || m_header.markerRefresh > 0) ClearForcedDraws();
}

void CCutscenePlayer::FreeMarkerList() {
  // Freed where it was made: the main heap may have changed since.
  if (m_markerList) DestroySortArray(m_markerHeap, m_markerList);
  m_markerList = nullptr;
  m_markerHeap = nullptr;
}

// Clears both halves, because TreatVisual forces both. Only characters still in the active list
// are reached.
void CCutscenePlayer::ClearForcedDraws() {
  for (CCharacter* c = FirstCharacter(); c; c = c->m_poolNext) {
    if (CCharaModelSet* body = c->GetModel()) {
      body->blocks[0].state &= ~kForceDraw;
      body->blocks[1].state &= ~kForceDraw;
    }
  }
}

// ---- drawing

void CCutscenePlayer::Draw() {
  if (m_viewReady && g_CutsceneServices.scene) g_CutsceneServices.scene->DrawView(&m_view);
}

void CCutscenePlayer::Draw2D() {
  // Markers first, so that the overlay covers them.
  if (m_header.markers) DrawMarkers();
  m_overlay.Draw();
}

// ---- markers and visibility

void CCutscenePlayer::CollectMarkers() {
  orgl::S_SORT_ARRAY* list = m_markerList;
  ICutsceneMarkerHud* hud = g_CutsceneServices.markers;
  if (!list) return;
  // Emptied before the marker layer is tested, so characters from an earlier frame cannot stay in
  // the list once that layer is gone.
  list->count = 0;
  if (!hud) return;
  const orgl::S_FLOAT_VECTOR4 eye = m_view.GetCamera(1).eye;
  // Stops when the list is full. Characters later in the pool are then left out, even if they are
  // nearer than those already in it.
  for (CCharacter* c = FirstCharacter(); c && list->count < list->capacity; c = c->m_poolNext) {
    if (!(c->m_stateA & kStateMarked) || (c->m_stateA & kStateBit50) || (c->m_status.flags & kStatusBit1)) continue;
    const CCharaModelSet* body = c->GetModel();
    if (!body || (body->flags & kEventExcluded)) continue;
    SCutsceneMarker marker;
    if (!hud->Find(*c, &marker) || !marker.object || !marker.dataReady) continue;
    if ((marker.flags & kMarkerFlagsOff) || (marker.unitFlags & kUnitFlagUnmarked)) continue;
    const f32 dx = c->m_position.x - eye.x, dy = c->m_position.y - eye.y, dz = c->m_position.z - eye.z;
    orgl::S_SORT_ENTRY& entry = list->entries[list->count++];
    // The straight-line distance from the eye, so offsets of 3, 4 and 0 give 5. Sorting by it puts
    // the nearest first.
    entry.key = std::sqrt(dx * dx + dy * dy + dz * dz);
    entry.kind = 0;
    entry.pointer = c;
  }
  SortArrayByKey(list);
}

void CCutscenePlayer::DrawMarkers() {
  ICutsceneMarkerHud* hud = g_CutsceneServices.markers;
  if (!hud) return;
  hud->ResetTextStyle();
  CollectMarkers();
  const orgl::S_SORT_ARRAY* list = m_markerList;
  const orgl::S_CAMERA& camera = m_view.GetCamera(1);
  // Far to near: the nearest marker is drawn last, on top.
  for (u32 i = list ? list->count : 0; i-- > 0;) {
    const CCharacter* c = static_cast<const CCharacter*>(list->entries[i].pointer);
    // Looked up again because the list keeps only the character and its distance. The tests that
    // follow concern drawing alone, so a collected character may still go undrawn.
    SCutsceneMarker marker;
    if (!hud->Find(*c, &marker)) continue;
    if (!(marker.flagByte & kMarkerByteDrawn) || (marker.unitFlags & kUnitFlagNoDraw)) continue;
    // Kinds above 3 are drawn only when the unit flags allow any kind.
    if (marker.unitKind > 3 && !(marker.unitFlags & kUnitFlagAnyKind)) continue;
    orgl::S_FLOAT_VECTOR4 anchor{};
    if (!hud->Anchor(marker, camera.eye, &anchor)) continue;
    anchor.w = 1.0f;
    orgl::S_FLOAT_VECTOR4 clip{};
    Vec4Transform(&clip, &camera.viewProjection, &anchor);
    // Guards the division below.
    if (!(clip.w != 0.0f)) continue;
    const f32 x = clip.x / clip.w, y = clip.y / clip.w, z = clip.z / clip.w;
    // Leaves out points in front of the near plane or beyond the far one. Written as a negated
    // range test, so a depth that is not a number is left out as well.
    if (!(z >= 0.0f && z <= 1.0f)) continue;
    // Maps to a fixed 1920 x 1080 layout whatever the render size: x from -1 to 1 becomes 0 to
    // 1920, and y is flipped so that 1 is the top edge at 0.
    const f32 sx = x * 960.0f + 960.0f, sy = y * -540.0f + 540.0f;
    hud->DrawName(sx, sy, marker, marker.unitColour);
    if (marker.typeByte & kMarkerTypeShort) {
      hud->DrawIcon(sx, sy, marker, 0.0f);
    } else {
      hud->DrawPlate(sx, sy, marker);
    }
  }
  hud->ResetTextStyle();
}

// Readies every active character for the cutscene's view: the event-hidden bit goes, the current
// half's hidden bits for views 0 and 1 go, and TreatVisual sets the highlight and forced drawing.
// A character without a model set gets only the state bits.
void CCutscenePlayer::UpdateCharaVisibility() {
  const bool markers = m_header.markers != 0;
  for (CCharacter* c = FirstCharacter(); c; c = c->m_poolNext) {
    c->m_stateA &= ~kStateBit5;
    c->m_stateB |= kSecondStateBit13;
    CCharaModelSet* body = c->GetModel();
    if (!body) continue;
    body->UpdateBlock(body->CurrentHalf()).state &= ~kHiddenHalf;
    TreatVisual(body, markers);
    if (!(c->m_kindFlags & kCharaKindEvent)) continue;
    const u64 status = c->m_status.flags;
    // For event characters only. Attachments are wanted when status bit 24 is set, or when bit 9
    // is clear outside the default game mode. Bit 8, or a header without markers, hides them
    // regardless.
    bool shown = (status & kStatusShowBit24) != 0;
    if (!IsDefaultGameMode() && !(status & kStatusShowBit9)) shown = true;
    if (!c->m_attachments.objects) continue;
    c->m_attachments.SetShown(shown && !(status & kStatusShowBit8) && markers ? 1 : 0);
  }
}

// Returns the whole track to its defaults, the motion pointer included. That also wipes the stored
// aspect ratios, which is why both cameras are given theirs again.
void CCutsceneCameraTrack::Reset() {
  *this = CCutsceneCameraTrack{};
  cameraA.SetStoredAspect(CCutscenePlayer::kAspect);
  cameraB.SetStoredAspect(CCutscenePlayer::kAspect);
}
