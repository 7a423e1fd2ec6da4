// The script commands the event scene carries out itself: scene set-up,
// camera, light and flow commands, and the fade, effect, timing and actor
// commands. The camera-parameter, environment and sound families have their
// own files.
#include <cmath>

#include "game/event/scene/event_scene.h"
#include "game/render/environment_set.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u16 Low16(u32 cell) { return static_cast<u16>(cell & 0xFFFF); }
constexpr u32 kCurrentEnvironment = 9999;
constexpr u32 kMaxActors = 512;

f32 Float(const EventScriptCall& call, u32 i) { return call.FloatArg(i); }

orgl::S_FLOAT_VECTOR4 Vector3(const EventScriptCall& call, u32 first, f32 w) {
  return {Float(call, first), Float(call, first + 1), Float(call, first + 2), w};
}

}  // namespace

bool CEventScene::RunCommand(CEventScriptContext& context, EventScriptPass pass, const EventScriptCall& call) {
  switch (call.family) {
    case EventCommandFamily::kCameraParams:
      return RunEventParamCommand(this, call);
    case EventCommandFamily::kEnvironment:
      return RunEventEnvironmentCommand(this, call);
    case EventCommandFamily::kSound:
      if (call.code == 690) {
        if (call.argCount < 1) return false;
        RunEventChannelMusic(&context, this, call.args[0]);
        return true;
      }
      if (call.code == 150) {
        if (call.argCount < 1) return false;
        if (m_musicPlayer) (void)m_musicPlayer->SetVariant(call.args[0]);
        return true;
      }
      return RunEventSoundCommand(&m_sounds, call);
    case EventCommandFamily::kSceneSetup:
      return RunSetupCommand(context, pass, call);
    case EventCommandFamily::kFade:
      return RunFadeCommand(pass, call);
    case EventCommandFamily::kActor:
      return RunActorCommand(pass, call);
    case EventCommandFamily::kMusic:
      return RunEventMusicCommand(&context, m_musicPlayer, requestWord, pass, call);
    default:
      return true;
  }
}

bool CEventScene::RunActorCommand(EventScriptPass pass, const EventScriptCall& call) {
  const u32 n = call.argCount;
  // Commands on an actor index the table does not hold do nothing.
  const u32 actor = call.Arg(0);
  switch (call.code) {
    case 250:  // offset
      if (n < 4) return false;
      if (actor < kMaxActors) m_actors.SetOffset(actor, Vector3(call, 1, 0.0f));
      return true;
    case 720:  // show with a timer
      if (n < 2) return false;
      if (actor < kMaxActors) {
        m_actors.SetTimer(actor, static_cast<f32>(call.args[1]) / static_cast<f32>(Rate()));
        m_actors.ShowTree(actor, false);
      }
      return true;
    case 730: {  // offset and rotation
      if (n < 8) return false;
      const orgl::S_FLOAT_QUATERNION q{Float(call, 4), Float(call, 5), Float(call, 6), Float(call, 7)};
      const orgl::S_FLOAT_VECTOR4 zero{0.0f, 0.0f, 0.0f, 1.0f};
      orgl::S_FLOAT_MATRIX44 rotation;
      QuaternionTranslationToMatrix(&rotation, &q, &zero);
      if (actor < kMaxActors) m_actors.SetTransform(actor, Vector3(call, 1, 0.0f), rotation);
      return true;
    }
    case 740: {  // placement angles
      if (n < 4) return false;
      const f32 angles[3] = {Float(call, 1), Float(call, 2), Float(call, 3)};
      orgl::S_FLOAT_MATRIX44 rotation;
      EulerToMatrix(&rotation, angles);
      if (actor < kMaxActors) m_actors.SetPlacement(actor, rotation);
      return true;
    }
    case 270:
      if (pass == EventScriptPass::kCheck) return RequestEffect(call, true);
      // The main form reads the actor and passes by every other cell: the
      // actor is posed from this frame on.
      if (n < 1) return false;
      if (pass == EventScriptPass::kMain && actor < kMaxActors && !m_actors.IsPosed(actor)) m_actors.SetPosed(actor, 1);
      return true;
    case 80:
      return RequestEffect(call, false);
    case 70: {  // part sets: first, [last,] set, flag
      if (n < 3) return false;
      const bool ranged = n >= 4;
      const u32 last = ranged && call.args[1] != 0 ? call.args[1] : actor;
      const u32 set = call.args[ranged ? 2 : 1];
      const u32 flag = call.args[ranged ? 3 : 2];
      m_actors.LoadPartSets(set, actor, last, flag == 0);
      return true;
    }
    case 90:  // stop an effect slot; 0 frames: at once
      if (n < 2) return false;
      m_effects.Stop(actor, static_cast<f32>(call.args[1]) / static_cast<f32>(Rate()));
      return true;
    case 160:
      if (n < 1) return false;
      m_actors.RequestClothReset(actor);
      return true;
    case 550:
      if (n < 2) return false;
      m_actors.SetMaterialMode(actor, call.args[1]);
      return true;
    case 560: {
      if (n < 2) return false;
      const f32 seconds = Float(call, 1);
      m_actors.BeginClothBlend(actor, seconds > 0.0f ? seconds : -1.0f);
      return true;
    }
    case 640:
      if (n < 2) return false;
      m_actors.SetAttachmentDrawMode(actor, call.args[1]);
      return true;
    case 670:
      if (n < 2) return false;
      m_actors.SetHighlightAllowed(actor, Low16(call.args[1]) != 1);
      return true;
    case 830:
      if (n < 4) return false;
      if (actor < kMaxActors) m_actors.ScaleActor(actor, Float(call, 1), Float(call, 2), Float(call, 3));
      return true;
    case 840:
      if (n < 3) return false;
      if (actor < kMaxActors) m_actors.SettleCloth(actor, Float(call, 1), Float(call, 2));
      return true;
    case 850:
      if (n < 2) return false;
      if (actor < kMaxActors) m_actors.SetForceDraw(actor, Low16(call.args[1]) != 1);
      return true;
    case 910:
      if (n < 2) return false;
      if (actor < kMaxActors) m_actors.SetPartEnable(actor, Low16(call.args[1]) == 0 ? 1 : 0);
      return true;
    case 960:
      if (n < 2) return false;
      m_effects.SetFlag(actor, Low16(call.args[1]) == 0 ? 1 : 0);
      return true;
    default:
      return true;
  }
}

bool CEventScene::RequestEffect(const EventScriptCall& call, bool onActor) {
  // 80: origin flag, second flag, effect, slot, position, rotation, scale,
  // frame, fade. 270: actor, bone, effect, slot, position, rotation, then
  // either two flag sources (15 cells, unit scale) or the scale (16 cells,
  // no flags). A request flag is set by a cell of 0.
  const u32 n = call.argCount;
  if (n < (onActor ? 15u : 16u)) return false;
  EventEffectPlacement placement;
  placement.position = Vector3(call, 4, 1.0f);
  placement.rotation = {Float(call, 7), Float(call, 8), Float(call, 9), Float(call, 10)};
  u32 flagA = 0, flagB = 0, frame = 0, fade = 0;
  if (onActor && n < 16) {
    flagA = Low16(call.args[11]) == 0 ? 1 : 0;
    flagB = Low16(call.args[12]) == 0 ? 1 : 0;
    frame = call.args[13];
    fade = call.args[14];
  } else {
    placement.scale = Vector3(call, 11, 0.0f);
    frame = call.args[14];
    fade = call.args[15];
    if (!onActor) {
      flagA = Low16(call.args[0]) == 0 ? 1 : 0;
      flagB = Low16(call.args[1]) == 0 ? 1 : 0;
    }
  }
  const i32 actor = onActor ? static_cast<i32>(call.args[0]) : -1;
  const i32 bone = onActor ? static_cast<i32>(call.args[1]) : -1;
  // A world request with its flag set keeps the position as given (and
  // plays the effect's variant 1); without it the position is placed by the
  // scene origin: a nonzero origin flag cell.
  (void)m_effects.Request(call.args[3], Low16(call.args[2]), actor, bone, placement, flagA, flagB, false,
                          static_cast<i32>(frame), fade);
  return true;
}

bool CEventScene::RunSetupCommand(CEventScriptContext& context, EventScriptPass pass, const EventScriptCall& call) {
  const u32 n = call.argCount;
  const bool prescan = pass == EventScriptPass::kPrescan;
  const bool start = pass == EventScriptPass::kStart;
  switch (call.code) {
    case 20:  // origin
      if (n < 4) return false;
      SetOrigin(static_cast<f32>(static_cast<i32>(call.args[0])), static_cast<f32>(static_cast<i32>(call.args[1])),
                static_cast<f32>(static_cast<i32>(call.args[2])), static_cast<f32>(static_cast<i32>(call.args[3])));
      return true;
    case 30: {  // a character or model the event needs
      if (n < 3) return false;
      const u16 id = Low16(call.args[0]);
      const u16 variant = n >= 6 ? Low16(call.args[5]) : 0xFFFF;
      if (prescan) return AddResource(id, variant);
      if (start) return RequestResource(id, variant, call.args[1]);
      return true;
    }
    case 40:  // actor motion: registered in the start pass, played in the main pass
      if (n < 2) return false;
      if (start) {
        RegisterMotion(Low16(call.args[1]), call.stamp);
      } else if (pass == EventScriptPass::kMain) {
        PlayActorMotion(call.args[0], call.args[1]);
      }
      return true;
    case 130:  // camera cut
      if (n < 3) return false;
      if (prescan || start) {
        AddCut(call.stamp);
        RegisterMotion(Low16(call.args[0]), call.stamp);
      } else {
        JumpToFrame(Low16(call.args[0]), call.stamp, call.args[2]);
      }
      return true;
    case 220: {  // pad vibration
      if (n < 2) return false;
      static constexpr f32 kMotor0[] = {0.1f, 0.5f, 1.0f, 0.5f};
      static constexpr f32 kMotor1[] = {0.1f, 0.25f, 0.5f, 0.5f};
      const u16 level = Low16(call.args[0]);
      if (level < 4) {  // the strength tables end at level 3
        UiSetPadVibration(0, 0, call.args[1], kMotor0[level]);
        UiSetPadVibration(0, 1, call.args[1], kMotor1[level]);
      }
      return true;
    }
    case 290:
      return n >= 2;
    case 950:  // weathering blend: cells 2 and 3
      if (n < 5) return false;
      SetWeatheringParams(Float(call, 1), Float(call, 2));
      return true;
    case 310: {  // release actors first..last; last 0 or absent: the first only
      if (n < 1) return false;
      const u32 first = call.args[0];
      const u32 last = n >= 2 && call.args[1] != 0 ? call.args[1] : first;
      for (u32 i = first; i <= last && i < CEventActorTable::kActors; ++i) ReleaseActor(i);
      return true;
    }
    case 350:
      if (n < 1) return false;
      m_camera.Stored().storedNear = Float(call, 0) == 0.0f ? 32.0f : Float(call, 0);
      return true;
    case 360:
      if (n < 1) return false;
      m_camera.Stored().storedFar = Float(call, 0) == 0.0f ? 45000.0f : Float(call, 0);
      return true;
    case 860:
      if (n < 1) return false;
      m_camera.Stored().storedScale = Float(call, 0);
      return true;
    case 520: case 770: case 790: case 870: case 880: case 5230: case 800: case 920: case 970:
      if (n < 1) return false;
      if (call.code == 920) SetBattleStageFlag(Low16(call.args[0]) == 0 ? 1 : 0);
      if (call.code == 800) SetActiveFlag(Low16(call.args[0]));
      if (call.code == 970) m_stageReady = Low16(call.args[0]) == 0 ? 1 : 0;
      return true;
    case 680:  // stage
      if (n < 1) return false;
      if (prescan) return AddStage(Low16(call.args[0]));
      if (pass == EventScriptPass::kMain) SwitchStage(Low16(call.args[0]));
      return true;
    case 710: {  // environment
      if (n < 1) return false;
      const u16 id = Low16(call.args[0]);
      if (start) {
        CacheEnvironment(id);
      } else {
        SelectEnvironment(id);
      }
      return true;
    }
    case 750:  // movie on a plane
      if (n < 3) return false;
    {
      const MovieRequest movie{static_cast<i32>(call.args[0]), static_cast<f32>(static_cast<i32>(call.args[1])) / 1000.0f,
                               static_cast<f32>(static_cast<i32>(call.args[2])) / 1000.0f};
      if (start) {
        m_needsMoviePlane = 1;
        // At stamp 0 it is the intro: the flow state starts it and holds the scene.
        if (call.stamp == 0) {
          m_introMoviePending = 1;
          m_pendingMovie = movie;
        }
      } else if (pass == EventScriptPass::kMain && call.stamp != 0) {
        PlayMoviePlane(movie.movie, movie.x, movie.y);
      }
      return true;
    }
    case 760:
      if (pass == EventScriptPass::kMain) RetriggerObjects();
      return true;
    case 890:  // point light; the list keeps the second of its two vectors
      if (n < 14) return false;
      AddLight(static_cast<i32>(call.args[0]), static_cast<i32>(call.args[1]), Vector3(call, 5, 0.0f),
               Vector3(call, 2, 1.0f), Vector3(call, 11, 0.0f));
      return true;
    case 900:
      if (n < 5) return false;
      SetLightParam(static_cast<i32>(call.args[0]), call.args[1], Vector3(call, 2, 0.0f));
      return true;
    default:
      (void)context;
      return true;
  }
}

void CEventScene::CacheEnvironment(u16 id) {
  if (id == kCurrentEnvironment) {
    LoadEnvironment(id, m_environment.Current());
    return;
  }
  if (IsEnvironmentCached(id)) return;
  if (!m_environmentSet) return;
  if (const f32* block = m_environmentSet->GetPresetRecord(0)) {
    LoadEnvironment(id, block);
    return;
  }
  const bool presets = m_environmentSet->LoadPresetsDirect(kEnvironmentPresetBase + id);
  const bool textureA = m_environmentSet->LoadTextureA(kEnvironmentTextureA);
  const bool textureB = m_environmentSet->LoadTextureB(kEnvironmentTextureB);
  if (presets && textureA && textureB) LoadEnvironment(id, m_environmentSet->GetPresetRecord(0));
}

bool CEventScene::RunFadeCommand(EventScriptPass, const EventScriptCall& call) {
  const u32 n = call.argCount;
  switch (call.code) {
    case 430: {  // fade
      if (n < 6) return false;
      // A nonzero second cell fades the screen, 0 the scene's overlay.
      const i32 target = Low16(call.args[1]) == 0 ? 1 : 0;
      const i32 fadeIn = Low16(call.args[2]) == 0 ? 1 : 0;
      m_overlay.StartFade(call.args[0], target, fadeIn, static_cast<i32>(call.args[3]),
                          static_cast<i32>(call.args[4]), static_cast<i32>(call.args[5]));
      return true;
    }
    case 810:  // one-shot step time
      if (n < 1) return false;
      SetStepOverride(static_cast<f32>(static_cast<i32>(call.args[0])) / 1000.0f);
      return true;
    case 820: {  // an unrecorded effect at an actor's bone or a world point
      if (n < 13) return false;
      EventEffectPlacement placement;
      placement.position = Vector3(call, 3, 1.0f);
      placement.rotation = {Float(call, 6), Float(call, 7), Float(call, 8), Float(call, 9)};
      placement.scale = Vector3(call, 10, 0.0f);
      m_effects.SpawnAtBone(Low16(call.args[2]), static_cast<i32>(call.args[0]), call.args[1], placement);
      return true;
    }
    case 320:  // display mode; past the table: actor 0
      if (n < 2) return false;
      m_actors.SetDisplayMode(call.args[0], Low16(call.args[1]));
      return true;
    case 650:  // tint preset
      if (n < 2) return false;
      m_actors.SetVisualPreset(call.args[0], Low16(call.args[1]));
      return true;
    case 930:  // bone-follower flag, inverted
      if (n < 2) return false;
      if (call.args[0] < kMaxActors) m_actors.SetActorFlag(call.args[0], Low16(call.args[1]) == 0 ? 1 : 0);
      return true;
    case 940:  // part side
      if (n < 2) return false;
      if (call.args[0] < kMaxActors) m_actors.SetPartVariant(call.args[0], call.args[1]);
      return true;
    case 510:
      return n >= 2;
    default:
      return true;
  }
}
