#pragma once
// The shell game, a story game of the field: three item panels show the
// event's items, each drops into one of three covers, the covers are
// shuffled and the player picks one; the item under it is the prize. The
// game drives its own camera, which the field event manager adopts while
// `cameraInUse` is set, and shows captions 186 and 203.
//
// Phases: 1 intro, 2 countdown, 3 shuffle, 4 pause, 5 pick, 6 end (the game
// rests there until destroyed). Phase 0 is not used.
#include "game/battle/player/game_camera.h"
#include "game/minigame/mini_game_base.h"
#include "game/minigame/minigame_services.h"

constexpr u32 kShellCoverCount = 3;
// Seconds a swap takes by difficulty, before 0.03 s off per level.
constexpr f32 kShellSwapTime[3] = {1.0f, 0.4f, 0.25f};
constexpr f32 kShellLevelStep = 0.03f;
constexpr f32 kShellShuffleSeconds = 4.5f;
constexpr f32 kShellSlot[kShellCoverCount][2] = {{402.0f, 540.0f}, {882.0f, 540.0f}, {1362.0f, 540.0f}};
constexpr f32 kShellFieldOfView = 0.7330383f;  // 42 degrees
// The last item id the event data may name; later ones show as none.
constexpr i32 kShellLastItem = 285;
// Captions, sounds, effects and the player's actions.
constexpr u32 kShellPromptCaption = 186, kShellPickCaption = 203;
constexpr u32 kShellSeDecide = 1, kShellSeReveal = 11, kShellSeBeat = 36, kShellSeCursor = 55, kShellSeCount = 64,
              kShellSeLand = 65, kShellSeSweep = 182;
constexpr i32 kShellEffectReveal = 421, kShellEffectPanel = 1254, kShellEffectPrizePanel = 1299;
constexpr i32 kShellActionWatched = 1670, kShellActionEnd = 1600;
// Pad bits of the cursor.
constexpr u32 kShellPadRight = 0x400000, kShellPadLeft = 0x1000000;

struct ShellGameContext {
  u32 finished = 0;
  u32 difficulty = 1;
  u32 coverCount = kShellCoverCount;
  u32 prizeCover = 0;
  u32 chosenCover = 0;
  i32 slotOrder[kShellCoverCount] = {0, 1, 2};
  f32 coverPosition[kShellCoverCount][2] = {{402.0f, 540.0f}, {882.0f, 540.0f}, {1362.0f, 540.0f}};
  CCharacter* character = nullptr;
  f32 eventCameraPosition[4] = {};
  f32 anchor[4] = {};
  i32 itemId[kShellCoverCount] = {-1, -1, -1};
  u32 cameraInUse = 0;
  CGameCamera camera;
  u32 level = 0;
};

// Seconds one swap takes (may be 0 or below for a high level).
[[nodiscard]] f32 ShellSwapDuration(u32 difficulty, u32 level);
// A cover's drawn top and height at `frac` of a swap: full size from 0.2 to
// 0.8, squashed towards both ends (the bottom stays put at a render height
// of 1080).
struct SShellCoverBox {
  f32 top, height;
};
[[nodiscard]] SShellCoverBox ShellSwapCoverBox(f32 frac, f32 renderHeight, f32 top);

class CShellIntroStep final : public TMiniGameStep<ShellGameContext> {
 public:
  void Enter() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;

  f32 t = 0.0f;
  u32 waitForPrompt = 1;
  u32 promptShown = 0;
  u32 closing = 0;
  u32 cameraReady = 0;
  u32 firstSweepSound = 0;
  u32 secondSweepSound = 0;
  f32 beatTimer = 0.0f;
  i32 beatCount = 0;
  i32 panelsShown = 0;
  u32 panelEffect[kShellCoverCount] = {};
  u32 coversReady = 0;

 private:
  void PlaceCamera(ShellGameContext& c);
  void UpdatePanelEffects(ShellGameContext& c);
};

class CShellCountdownStep final : public TMiniGameStep<ShellGameContext> {
 public:
  void Enter() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;

  f32 t = 0.0f;  // the digit shown is the base's count
};

class CShellShuffleStep final : public TMiniGameStep<ShellGameContext> {
 public:
  void Enter() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;

  f32 total = 0.0f;
  f32 swapT = 0.0f;
  u32 swapping = 0;
  f32 from[kShellCoverCount][2] = {};
  f32 to[kShellCoverCount][2] = {};
};

class CShellPauseStep final : public TMiniGameStep<ShellGameContext> {
 public:
  i32 Update(f32 dt) override { return StepUpdateDelayToPhase5(*this, dt); }
  void Draw2D() override;
};

class CShellPickStep final : public TMiniGameStep<ShellGameContext> {
 public:
  void Enter() override;
  void Leave() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;

  i32 cursor = 0;
  u32 decided = 0;
  u32 endActionSeen = 0;
  f32 t = 0.0f;
  u32 effectStarted = 0;
  u32 effect = 0;

 private:
  i32 Finish(ShellGameContext& c);
};

class CShellEndStep final : public TMiniGameStep<ShellGameContext> {
 public:
  i32 Update(f32) override { return StepUpdateStay(); }
  void Draw2D() override { StepDrawNone(); }
};

class CShellGame final : public CMiniGameBase {
 public:
  explicit CShellGame(orgl::IMemoryAllocator* allocator) : CMiniGameBase(allocator) {}
  [[nodiscard]] bool Init();
};

class ShellGameHolder final : public CMiniGameHolder {
 public:
  // Tag 45; null, with nothing left allocated, when the heap refuses.
  [[nodiscard]] static ShellGameHolder* Create(orgl::IMemoryAllocator* heap);

  CShellGame game;
  ShellGameContext context{};

 private:
  explicit ShellGameHolder(orgl::IMemoryAllocator* heap) : game(heap) { Attach(&game, &context.finished); }
};

// Null when the holder cannot be had; the starter then skips the event.
[[nodiscard]] ShellGameHolder* CreateShellGame(orgl::IMemoryAllocator* heap);
// The camera, the game with its steps and the holder. Nothing for null.
void DestroyShellGame(orgl::IMemoryAllocator* heap, ShellGameHolder* holder);
// The first n (at most 3) ids, in order.
void SetShellGameItems(ShellGameHolder* holder, u32 n, const i32* ids);
// The event's id as the context stores it: -1 for none or past item 285.
[[nodiscard]] inline i32 ShellItemId(i32 id) { return id < 0 || id > kShellLastItem ? -1 : id; }
