/*
 * Decodes and runs the commands of a 2-D scene script, passing each to the message part, the pin
 * layer, the map view, the music player, the host or the screen fade. After Init and Load, Prepare
 * scans the whole list for persons, plates and the first camera without moving the cursor.
 * ExecSceneScriptCommand then runs commands from the cursor until one clears the owner's
 * may-continue flag. Waits end through TickWait, which sets that flag again; the next call resumes
 * behind the command that stopped.
 */
#include "game/event/scenescript/scene_script.h"

#include <cassert>
#include <cstring>

#include "game/data/game_data_table.h"
#include "game/event/scene/event_sound_table.h"
#include "game/event/scenescript/scene_script_player.h"
#include "game/ui/draw2d/screen_fade.h"

namespace {

// Style 0 sits on the point, the others around it. The diagonals use 85 because 120 / sqrt(2) is
// about 84.9, which keeps all eight roughly 120 pixels away.
constexpr SScenePinStyle kPinStyles[kScenePinStyleCount] = {
    {0, 0, 8},    {0, -120, 6}, {85, -85, 4}, {120, 0, 1}, {85, 85, 5},
    {0, 120, 7},  {-85, 85, 3}, {-120, 0, 0}, {-85, -85, 2},
};

constexpr f32 kYaw45 = 0.7853982f, kPitch30 = -0.5235988f;
constexpr SSceneCameraPreset kCameraPresets[kSceneCameraPresetCount] = {
    {246.5f, 0.0f, kPitch30},
    {246.5f, kYaw45, kPitch30},
    {246.5f, -kYaw45, kPitch30},
    {123.5f, 0.0f, kPitch30},
};

constexpr f32 kTypewriterInterval = 0.02f;
constexpr f32 kFirstCameraSeconds = 0.5f;
constexpr f32 kDefaultFadeSeconds = 0.5f;
constexpr i32 kCameraLocationLimit = 1000;
constexpr u32 kSoundBase = 542;
constexpr u32 kFadeTextLayer = 7;
constexpr u32 kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

f32 TicksToSeconds(i32 ticks) { return static_cast<f32>(ticks) / 60.0f; }

void ShowText(SceneScriptRunner* r, i32 message, u32 speaker, u32 expression) {
  CScenePlayerMessage* text = r->message;
  text->ShowMessage(message, speaker, expression);
  text->SetTypewriterInterval(kTypewriterInterval);
  text->SetTextVisible(true);
}

void Fade(SceneScriptRunner* r, const SSceneCommand& c, bool out) {
  const i32 colour = c.Arg(1);
  // Colour 2 skips the whole command, including the text and voice handling below; values other
  // than 0 to 2 fade in the colour set last.
  if (colour == 2) return;
  if (colour == 0) g_ScreenFade.SetColour(kBlack);
  if (colour == 1) g_ScreenFade.SetColour(kWhite);
  // Only the low 16 bits count, read as signed. Zero or less takes the default 0.5 s; 90 ticks
  // give 1.5 s.
  const i32 ticks = static_cast<i16>(c.Low(3));
  const f32 seconds = ticks <= 0 ? kDefaultFadeSeconds : TicksToSeconds(ticks);
  if (out) {
    g_ScreenFade.FadeOut(seconds);
  } else {
    g_ScreenFade.FadeIn(seconds);
  }
  // With 1 the text stays visible and the fade changes layer; otherwise the text is hidden until
  // the next ShowText turns it on.
  if (c.Arg(2) == 1) {
    g_ScreenFade.SetLayer(kFadeTextLayer);
  } else {
    r->message->SetTextVisible(false);
  }
  if (out) r->owner->Host().CancelVoice();
}

// Runs one command; may-continue is 1 unless the command stops.
void RunCommand(SceneScriptRunner* r, const SSceneCommand& c) {
  CSceneScriptPlayer* owner = r->owner;
  owner->SetMayContinue(true);
  f32 position[4];
  switch (c.op) {
    case eSCENE_WAIT:
      r->waitElapsed = 0.0f;
      // The length stays in ticks, the unit TickWait adds.
      r->waitLength = static_cast<f32>(c.Arg(1));
      r->waitActive = 1;
      r->message->CloseText();
      owner->SetMayContinue(false);
      break;
    case eSCENE_NARRATION:
      // The loop stops even when the first argument is not 0 and no text is shown.
      if (c.Low(1) == 0) ShowText(r, c.Low(2), CScenePlayerMessage::kNoSpeaker, 65535);
      owner->SetMayContinue(false);
      break;
    case eSCENE_TALK:
      ShowText(r, c.Low(2), c.Low(1), c.Low(3));
      owner->SetMayContinue(false);
      break;
    case eSCENE_CLOSE_TEXT:
      r->message->CloseTextSide(c.Low(1) == 1);
      break;
    case eSCENE_PLAY_MUSIC: {
      IEventMusicPlayer& music = owner->Music();
      const u32 track = static_cast<u32>(c.Arg(1));
      const u32 cls = music.TrackClass(track);
      // For classes 1 and 2 a reserved track takes precedence over the one named here; the named
      // one is only recorded as the last scene track.
      if ((cls == 1 || cls == 2) && music.GetReservedTrack() >= 0) {
        music.PlayReservedTrack();
        music.SetLastSceneTrack(track);
      } else {
        music.Play(track, 0, false);
      }
      break;
    }
    case eSCENE_STOP_MUSIC: {
      // Ticks to frames of the frame mode, then StopBgm's frames x 1000 / 60 ms.
      const u32 f = owner->Host().FrameMode() == 2 ? 30u : 60u;
      const i64 ticks = c.Arg(1) < 0 ? 0 : c.Arg(1);
      // 64-bit so that a large tick count cannot overflow. 30 ticks are 15 frames and 250 ms in
      // frame mode 2, otherwise 30 frames and 500 ms; negative counts stop with 0.
      const i64 frames = ticks * f / 60;
      owner->Music().Stop(static_cast<u32>(frames * 1000 / 60));
      break;
    }
    case eSCENE_PLAY_SOUND: {
      // The sum wraps to 16 bits. Arguments 0 to 11 give 542 to 553 and argument 37 gives 579, all
      // of them silent; a silent command leaves soundHandle as it was.
      const u32 id = static_cast<u16>(static_cast<u32>(c.Arg(1)) + kSoundBase);
      const bool silent = (id >= kSoundBase && id <= kSoundBase + 11) || id == 579 || id == 65535;
      if (!silent) r->soundHandle = owner->Host().PlaySeWithHandle(id);
      break;
    }
    case eSCENE_STOP_SOUNDS:
      owner->Host().StopAllSe();
      break;
    case eSCENE_FADE_OUT:
      Fade(r, c, true);
      break;
    case eSCENE_FADE_IN:
      Fade(r, c, false);
      break;
    case eSCENE_MAP_CAMERA:
      ApplySceneMapCamera(r, c);
      break;
    case eSCENE_LABEL:
      // A second argument of 0 removes. Adding needs a valid location, otherwise the command does
      // nothing and the script goes on.
      if (c.Arg(2) == 0) {
        r->pinLayer->RemoveLabel(static_cast<u32>(c.Arg(1)));
      } else if (GetSceneLocation(c.Arg(1), position)) {
        r->pinLayer->AddLabel(static_cast<u32>(c.Arg(1)), position);
      }
      break;
    case eSCENE_PIN:
      if (c.Arg(2) == 0) {
        r->pinLayer->RemovePin(static_cast<u32>(c.Arg(1)));
      } else if (GetSceneLocation(c.Arg(3), position)) {
        r->pinLayer->AddPin(static_cast<u32>(c.Arg(1)), position, c.Arg(4));
      }
      break;
    case eSCENE_MOVE_PIN:
      if (GetSceneLocation(c.Arg(2), position))
        r->pinLayer->MovePin(static_cast<u32>(c.Arg(1)), position, c.Arg(3), TicksToSeconds(c.Arg(4)));
      break;
    default:  // 10-13 and 18 do nothing at run time; unknown opcodes are passed by
      break;
  }
}

}  // namespace

const SScenePinStyle& GetScenePinStyle(i32 style) {
  return kPinStyles[style >= 0 && style < static_cast<i32>(kScenePinStyleCount) ? style : 0];
}

const SSceneCameraPreset& GetSceneCameraPreset(i32 preset) {
  return kCameraPresets[preset >= 0 && preset < static_cast<i32>(kSceneCameraPresetCount) ? preset : 0];
}

bool GetSceneLocation(i32 location, f32 position[4], u32* kind) {
  if (location < 0) return false;
  const S_MAP_POINT_RECORD* record = g_MapPointTable.GetRecord(static_cast<u32>(location));
  if (!record) return false;
  position[0] = static_cast<f32>(record->x);
  position[1] = static_cast<f32>(record->y);
  position[2] = static_cast<f32>(record->z);
  position[3] = 1.0f;
  if (kind) *kind = record->pageClass;
  return true;
}

// ---- the runner -----------------------------------------------------------------

void SceneScriptRunner::Init(CSceneScriptPlayer* player) {
  owner = player;
  message = player ? &player->GetMessage() : nullptr;
  pinLayer = player ? &player->GetPinLayer() : nullptr;
  commands = nullptr;
  count = 0;
  index = 0;
  ClearWait();
  currentOpcode = kSceneNoOpcode;
}

void SceneScriptRunner::Load(const u8* bytes, i32 n) {
  assert(n >= 0 && (n == 0 || bytes));
  // The bytes are borrowed, not copied: the buffer must live until the next Load, Init or Reset.
  // It must point at the first command, behind the file header.
  commands = bytes;
  count = n;
  index = 0;
}

SSceneCommand SceneScriptRunner::Read(i32 n) const {
  assert(commands && n >= 0 && n < count);
  SSceneCommand c;
  // Copied out, so the buffer needs no alignment; command 3 starts at byte 144.
  std::memcpy(&c, commands + static_cast<size_t>(n) * kSceneScriptCommandBytes, sizeof c);
  return c;
}

void SceneScriptRunner::Prepare(u32 firstCameraFlag) {
  assert(owner);
  // Set before the scan because the camera command found there uses it up: with 1 that first swing
  // takes 0.5 s, and the same command later runs with its own time.
  firstCamera = firstCameraFlag;
  bool cameraApplied = false;
  for (i32 n = 0; n < count; ++n) {
    const SSceneCommand c = Read(n);
    switch (c.op) {
      case eSCENE_TALK:
      case eSCENE_PIN:
      case eSCENE_MOVE_PIN:
        if (c.Low(1) != CSceneScriptPlayer::kNoPerson) owner->AddPerson(c.Low(1));
        break;
      case eSCENE_MAP_CAMERA:
        if (!cameraApplied) ApplySceneMapCamera(this, c);
        cameraApplied = true;
        break;
      // The plate opcode does nothing when the script runs, so this scan is where it takes effect.
      // Absent persons are not added to the list, yet their number is still passed to SetPlate.
      case eSCENE_LOCATION_PLATE: {
        const u16 a = c.Low(1), b = c.Low(3);
        if (a != CSceneScriptPlayer::kNoPerson) owner->AddLocationPerson(a);
        if (b != CSceneScriptPlayer::kNoPerson) owner->AddLocationPerson(b);
        pinLayer->SetPlate(a, static_cast<u32>(c.Arg(2)), b, static_cast<u32>(c.Arg(4)));
        break;
      }
      default:
        break;
    }
  }
}

void SceneScriptRunner::TickWait(f32 ticks) {
  if (!waitActive) return;
  waitElapsed += ticks;
  if (waitElapsed >= waitLength) {
    // Time beyond the wait's end is dropped, and a wait of 0 ends at the first tick. No command
    // runs here; the caller has to execute the script again.
    ClearWait();
    if (owner) owner->SetMayContinue(true);
  }
}

// Owner, message part and pin layer stay linked, so another Load can follow without Init.
void SceneScriptRunner::Reset() {
  commands = nullptr;
  count = 0;
  index = 0;
  ClearWait();
  currentOpcode = kSceneNoOpcode;
}

u32 ExecSceneScriptCommand(SceneScriptRunner* r) {
  assert(r && r->owner);
  if (!r->commands || r->index >= r->count) return 1;
  for (;;) {
    const SSceneCommand c = r->Read(r->index);
    const bool known = c.op >= 0 && c.op < static_cast<i32>(kSceneOpcodeCount);
    r->currentOpcode = known ? static_cast<u16>(c.op) : kSceneNoOpcode;
    if (known) {
      RunCommand(r, c);
    } else {
      r->owner->SetMayContinue(true);
    }
    // Advanced before the stop test, so a stopped script does not repeat its command. If the last
    // command stops, this call returns 0 and the next returns 1. May-continue is not tested on
    // entry; calling too early would cut the stop short.
    ++r->index;
    if (!r->owner->MayContinue()) return 0;
    if (r->index >= r->count) return 1;
  }
}

void ApplySceneMapCamera(SceneScriptRunner* r, const SSceneCommand& c) {
  ISceneMapView& view = r->owner->MapView();
  if (!view.HasCamera()) return;
  f32 position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // Numbers from 1000 up skip the lookup and aim at the world origin; an unknown location ends up
  // there too.
  if (c.Arg(2) < kCameraLocationLimit && !GetSceneLocation(c.Arg(2), position)) {
    position[0] = position[1] = position[2] = 0.0f;
    position[3] = 1.0f;
  }
  f32 seconds = TicksToSeconds(c.Arg(3));
  // Used once: a 120-tick swing takes 0.5 s instead of 2 s, and later ones keep their own time.
  // Without a camera the early return leaves the flag set.
  if (r->firstCamera == 1) {
    seconds = kFirstCameraSeconds;
    r->firstCamera = 0;
  }
  const SSceneCameraPreset& preset = GetSceneCameraPreset(c.Arg(1));
  view.SetOrbitTarget(position, preset.distance, seconds);
  view.SetOrbitAngles(preset.yaw, preset.pitch, seconds);
}

// Scans from the start of the script and leaves the cursor alone, so the same command runs again
// when the script reaches it.
void ApplyFirstMapCamera(SceneScriptRunner* r) {
  assert(r && r->owner);
  for (i32 n = 0; n < r->count; ++n) {
    const SSceneCommand c = r->Read(n);
    if (c.op != eSCENE_MAP_CAMERA) continue;
    ApplySceneMapCamera(r, c);
    r->owner->SetMayContinue(true);
    return;
  }
}
