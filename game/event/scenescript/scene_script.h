#pragma once
// The 2-D scene script: a flat list of 48-byte commands (a u32 count, 12
// spare bytes, then the commands from offset 16; each an i32 opcode and
// eleven 32-bit arguments, times in ticks of 1/60 s) that tells a short
// scene over the war map: narration and talk with portraits, pins and
// location labels, camera swings, music, sounds and fades.
// SceneScriptRunner is the command cursor inside the player;
// ExecSceneScriptCommand runs commands until one stops the loop or the
// script ends. Main thread only.
#include "game/event/talk/talk_script.h"
#include "platform/types.h"

class CSceneScriptPlayer;
class CScenePlayerMessage;
class CScenePinLayer;

inline constexpr u32 kSceneScriptFileBase = 16017;
inline constexpr u32 kSceneSharedDataFile = 16016;
// The talk script's file layout.
inline constexpr u32 kSceneScriptHeaderBytes = kTalkScriptHeaderSize;
inline constexpr u32 kSceneScriptCommandBytes = kTalkCommandSize;
inline constexpr u16 kSceneNoOpcode = 65535;
inline constexpr u32 kSceneOpcodeCount = 19;

enum ESceneOpcode : i32 {
  eSCENE_WAIT = 0,
  eSCENE_NARRATION = 1,
  eSCENE_TALK = 2,
  eSCENE_CLOSE_TEXT = 3,
  eSCENE_PLAY_MUSIC = 4,
  eSCENE_STOP_MUSIC = 5,
  eSCENE_PLAY_SOUND = 6,
  eSCENE_STOP_SOUNDS = 7,
  eSCENE_FADE_OUT = 8,
  eSCENE_FADE_IN = 9,
  eSCENE_MAP_CAMERA = 14,
  eSCENE_LABEL = 15,
  eSCENE_PIN = 16,
  eSCENE_MOVE_PIN = 17,
  eSCENE_LOCATION_PLATE = 18,
};

// One command as read from the file: the talk script's.
using SSceneCommand = STalkCommand;

// Pixel offset from a pin's screen point and the pin widget's mode at rest
// (a moving pin shows mode 8).
struct SScenePinStyle {
  i32 dx, dy;
  u32 widgetMode;
};
inline constexpr u32 kScenePinStyleCount = 9;
inline constexpr u32 kSceneMovingPinMode = 8;
// A style outside 0-8 reads as style 0.
const SScenePinStyle& GetScenePinStyle(i32 style);

// Orbit distance in world units, yaw and pitch in radians.
struct SSceneCameraPreset {
  f32 distance, yaw, pitch;
};
inline constexpr u32 kSceneCameraPresetCount = 4;
// A preset outside 0-3 reads as preset 0.
const SSceneCameraPreset& GetSceneCameraPreset(i32 preset);

// A location of the war map's location table: (x, y, z, 1) and its kind.
// False, `position` untouched, for an index outside the table.
[[nodiscard]] bool GetSceneLocation(i32 location, f32 position[4], u32* kind = nullptr);

class SceneScriptRunner {
 public:
  // Points the runner at the owner's parts; empty, no opcode, timer off.
  void Init(CSceneScriptPlayer* owner);
  // `commands` holds `count` whole commands (the caller checked the file).
  void Load(const u8* commands, i32 count);
  // Portraits, location persons and the plate of the script; the first
  // map camera at once.
  void Prepare(u32 firstCameraFlag);
  void TickWait(f32 ticks);
  void ClearWait() { waitElapsed = 0.0f, waitLength = 0.0f, waitActive = 0; }
  void Reset();

  // Command `n`; `n` must lie inside the script.
  SSceneCommand Read(i32 n) const;
  bool IsWaiting() const { return waitActive != 0; }

  const u8* commands = nullptr;
  i32 count = 0;
  CSceneScriptPlayer* owner = nullptr;
  CScenePlayerMessage* message = nullptr;
  CScenePinLayer* pinLayer = nullptr;
  u16 currentOpcode = kSceneNoOpcode;
  // Wider than the file's 16-bit index: a long script cannot wrap it.
  i32 index = 0;
  f32 waitElapsed = 0.0f, waitLength = 0.0f;
  u32 waitActive = 0;
  u32 firstCamera = 0;
  u32 soundHandle = 0;
};

// 1 when the script has ended, 0 when it stopped to wait.
[[nodiscard]] u32 ExecSceneScriptCommand(SceneScriptRunner* runner);
// The script's first map-camera command applied at once and may-continue
// set, with or without a camera; nothing without such a command.
void ApplyFirstMapCamera(SceneScriptRunner* runner);
// Opcode 14 with the runner's first-camera rule.
void ApplySceneMapCamera(SceneScriptRunner* runner, const SSceneCommand& command);
