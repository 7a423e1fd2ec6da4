#pragma once
// What the UI framework takes from other subsystems. Each owner puts its
// object into g_UiServices when it starts and clears it when it stops; an
// empty entry falls back to the value given at each helper below.
#include "platform/types.h"

namespace orgl {
class CDX11HLPixelShader;
class IMemoryAllocator;
}  // namespace orgl

// The application frame: the back-buffer size the 2-D layer scales to, the
// frame mode, and the three pixel shaders the 2-D layer shares.
class IUiFrame {
 public:
  virtual ~IUiFrame() = default;
  virtual u32 GetResolutionWidth() = 0;
  virtual u32 GetRenderHeight() = 0;
  // 2: 30 frames a second; any other value 60.
  virtual u32 GetFrameMode() = 0;
  // Makes shared pixel shader `index` (0-2) the 2-D pixel shader (variant 5)
  // unless it is already; nothing for a shader that was not loaded.
  virtual void BindShared2DPixelShader(u32 index) = 0;
  // The shader itself, null when not loaded.
  virtual orgl::CDX11HLPixelShader* GetShared2DPixelShader(u32 index) = 0;
  // The main loop's frame-skip countdown (it sleeps 30 ms a frame while it
  // runs): the loading screen keeps it up while it shows.
  virtual void SetFrameSkipCountdown(u32 frames) = 0;
  // Set once the game has been asked to quit.
  virtual bool IsQuitting() = 0;
  // Returns once the graphics context has executed everything recorded.
  virtual void FlushGraphics() = 0;
  // The id of the flow state on top of the stack.
  virtual u32 GetFlowStateId() = 0;
};

struct SUiSpriteRecord;
class CCharaGrowth;

// The battle-wide state the UI reads and changes: the battle flag word (a
// u64 the in-battle flow states read), the players and their unit records.
class IUiBattle {
 public:
  virtual ~IUiBattle() = default;
  virtual void SetBattleFlagBits(u64 bits, bool on) = 0;
  // The battle flag word as it stands.
  virtual u64 GetBattleFlagWord() = 0;
  // The person id of player slot 0-3; kUiNoPerson for none.
  virtual u32 GetPlayerPerson(u32 slot) = 0;
  // A person's portrait from the image bank for player slot 0 or 1; null
  // while it is not loaded.
  virtual const SUiSpriteRecord* GetCharacterPortrait(u32 person, u32 slot) = 0;
  // The growth record player slot 0-3 brought into the battle (the copy in
  // its unit record); null without a battle or for another slot.
  virtual const CCharaGrowth* GetUnitGrowth(u32 slot) = 0;
};
constexpr u32 kUiNoPerson = 70;
// Set while a pop-up that asked for it is up.
constexpr u64 kBattleFlagPopup = 0x400000;

// The game effect manager's screen-space pass (pass 1, group 8).
class IUiScreenEffects {
 public:
  virtual ~IUiScreenEffects() = default;
  virtual void DrawScreenEffects() = 0;
};

// One player's pad words (game-button bits) and sticks (left x, y, right
// x, y; about -1..1).
struct S_UI_PAD {
  u32 held;
  u32 pressed;  // went down this frame
  u32 repeat;   // pressed, then after 16 frames held every 4
  f32 stick[4];
};

// Pad buttons the UI reads.
constexpr u32 kUiButtonDecide = 0x4, kUiButtonCancel = 0x8, kUiButtonPageBack = 0x40, kUiButtonPageForward = 0x80,
              kUiButtonStart = 0x800, kUiButtonUp = 0x200000, kUiButtonRight = 0x400000,
              kUiButtonDown = 0x800000, kUiButtonLeft = 0x1000000;

// The application's pads (players 0 and 1).
class IUiInput {
 public:
  virtual ~IUiInput() = default;
  virtual S_UI_PAD GetPad(u32 player) = 0;
  // Runs a motor (0 or 1) of the player's pad for `frames` frames.
  virtual void SetPadVibration(u32 player, u32 motor, u32 frames, f32 strength) = 0;
};

// Sound effects: 0 cursor, 1 decide, 2 cancel, 4 refusal, 17 a box opens.
class IUiSound {
 public:
  virtual ~IUiSound() = default;
  virtual void PlaySe(u32 id, f32 pitch) = 0;
};
constexpr u32 kSeCursor = 0, kSeDecide = 1, kSeCancel = 2, kSeRefuse = 4, kSeOpen = 17;

struct S_UI_SERVICES {
  orgl::IMemoryAllocator* mainHeap;  // UI objects and the 2-D ring
  IUiFrame* frame;
  IUiScreenEffects* screenEffects;
  IUiInput* input;
  IUiSound* sound;
  IUiBattle* battle;
};
extern S_UI_SERVICES g_UiServices;

// The frame's values, with the virtual screen's when no frame is installed.
u32 UiResolutionWidth();
u32 UiRenderHeight();
u32 UiFrameMode();
// Frames a second of the current frame mode (30 or 60).
inline u32 UiFramesPerSecond() { return UiFrameMode() == 2 ? 30 : 60; }
void UiBindShared2DPixelShader(u32 index);
// A player's pad (all zero without input or for a player other than 0, 1).
S_UI_PAD UiGetPad(u32 player);
void UiPlaySe(u32 id);
// Nothing without input.
void UiSetPadVibration(u32 player, u32 motor, u32 frames, f32 strength);
// Nothing without a frame; false without one.
void UiSetFrameSkipCountdown(u32 frames);
bool UiIsQuitting();
void UiFlushGraphics();
// ~0u without a frame.
u32 UiFlowStateId();
void UiSetBattleFlagBits(u64 bits, bool on);
// 0 without a battle.
u64 UiBattleFlagWord();
// kUiNoPerson and null without a battle.
u32 UiPlayerPerson(u32 slot);
const SUiSpriteRecord* UiCharacterPortrait(u32 person, u32 slot);
const CCharaGrowth* UiUnitGrowth(u32 slot);
orgl::CDX11HLPixelShader* UiShared2DPixelShader(u32 index);
