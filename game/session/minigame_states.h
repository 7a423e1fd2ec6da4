#pragma once
// Flow states 55-69: the mini-game selection and the launchers. The
// selection (55) is a text list of the fourteen games and a spare row;
// deciding a row pushes its launcher. A launcher (56-69, one class over a
// table row) builds the game's holder on the loader thread, with the
// pictures some games need, drives it every frame and pops once the player
// has quit; the selection then resumes where it was. Nothing is handed back.
#include "game/session/flow_state.h"
#include "game/ui/menu/menu_cursor.h"

class CMenuScrollBar;
class CMiniGameHolder;
struct SMiniGameKind;

constexpr u32 kMiniGameRowCount = 15;
constexpr u32 kMiniGameVisibleRows = 14;

// The list's rows: names and the launcher each pushes (the second word is
// never read).
extern const char* const MiniGameNameTable[kMiniGameRowCount];
struct S_MINI_GAME_STATE_ROW {
  u32 stateId;
  u32 unused;
};
extern const S_MINI_GAME_STATE_ROW MiniGameStateTable[kMiniGameRowCount];

class CMiniGameSelectState final : public CFlowState {
 public:
  // The scroll bar, the cursor on row 0 and a 0.25 s fade-in.
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  // Nothing while the screen fades. The cursor moves with the pad (wrapping,
  // the first visible row following); decide pushes the row's launcher (a
  // row whose game is not built yet is refused with sound 4), else cancel
  // pops.
  void Update(f32 factor) override;
  // The 14 visible rows from y 110, 22 apart; "->" in colour 4 at x 70 on
  // the cursor's row.
  void Draw2D() override;
  bool NeedsAsyncLoad() override { return true; }

  u32 GetCursor() const { return m_cursor.cursor; }
  u32 GetTop() const { return m_top; }

 private:
  CMenuCursor m_cursor;
  CMenuScrollBar* m_bar = nullptr;
  u32 m_top = 0;
};

// What a launcher does besides building and driving its game.
enum class EMiniGameLaunchEnter : u8 {
  kNone,
  kPollSprites,    // completes the scene sprite group its Load read
  kPrepareHolder,  // the game's own preparation of the holder (false fails Enter)
};
enum class EMiniGameLaunchLeave : u8 {
  kNone,
  kUnloadSpritesFirst,  // the scene sprite group, then the holder
  kUnloadSpritesAfter,  // the holder, then the scene sprite group
  kReleaseExtraFirst,   // the holder's extra object, then the holder
};

struct S_MINI_GAME_LAUNCHER {
  u32 stateId;
  const SMiniGameKind* game;  // null: the list refuses the row
  u32 spriteFiles;            // files 8982, 8983 ... read into the scene sprite group
  bool testsAfterUpdate;      // the finished word tested after the update, not before
  EMiniGameLaunchEnter enter;
  EMiniGameLaunchLeave leave;
};

// The row of launcher state 56-69; null for other ids.
const S_MINI_GAME_LAUNCHER* GetMiniGameLauncher(u32 stateId);

class CMiniGameLaunchState final : public CFlowState {
 public:
  static constexpr u32 kFirstPictureFile = 8982;

  explicit CMiniGameLaunchState(const S_MINI_GAME_LAUNCHER& row) : m_row(row) {}

  // Loader thread: the holder on the main heap, then the row's pictures in
  // one batch of the archive manager. False when either fails.
  [[nodiscard]] bool Load(u32 p1, u32 p2, u32 p3, u32 p4) override;
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  // Nothing while the screen fades; otherwise the holder's update and a pop
  // once it has finished (tested before or after the update, as the row says).
  void Update(f32 factor) override;
  void Draw() override;
  void Draw2D() override;
  bool NeedsAsyncLoad() override { return true; }

  CMiniGameHolder* GetHolder() const { return m_holder; }

 private:
  void DestroyHolder();

  const S_MINI_GAME_LAUNCHER& m_row;
  CMiniGameHolder* m_holder = nullptr;
};

// The creator of launcher state `Id` for the flow-state table.
template <u32 Id>
CFlowState* NewMiniGameLaunchState() {
  const S_MINI_GAME_LAUNCHER* row = GetMiniGameLauncher(Id);
  return row ? new CMiniGameLaunchState(*row) : nullptr;
}

namespace test {
// Gives launcher `stateId` another game (null: its own again).
void SetMiniGameLauncherGame(u32 stateId, const SMiniGameKind* game);
// Leaves launcher `stateId` without a game (the list refuses its row) until
// SetMiniGameLauncherGame gives it one.
void RemoveMiniGameLauncherGame(u32 stateId);
}  // namespace test
