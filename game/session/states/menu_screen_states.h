#pragma once
// Flow states 22-29: the menu screens pushed over the battle or the camp
// and back. The seven plain screens (22-25, 27-29) share one body driven by
// their row of kMenuScreens: the root factory (game/menu), the sound pause,
// the results that close the screen, where the pop-up panel steps, the 2-D
// layers and the backdrop rule. Enter pauses the sound, creates and opens
// the root (a root that cannot be made ends the game naming the screen) and
// fades in over 0.25 s; each update steps the root and pops, without a
// fade, on a closing result. p1 above 0 (opened over a 3-D state) draws the
// grey backdrop under the screen. The gallery (26, CGalleryMenuState)
// plays the library's gallery entries over itself and changes to its
// second parameter when it closes.
#include "game/session/flow_state.h"
#include "game/data/flow_state_ids.h"

class CMenuLayout;
class CLibraryLayout;

// One plain screen.
struct S_MENU_SCREEN_ROW {
  enum : u8 { kSoundNone = 0, kSoundKeepVoice = 1, kSoundWithVoice = 2 };
  enum : u8 { kPopupNone = 0, kPopupFirst = 1, kPopupAfter = 2 };
  u32 id;
  const char* screen;  // named when its root cannot be made
  // The root with the screen's second parameter handed over; null when it
  // cannot be made.
  CMenuLayout* (*create)(u32 p2);
  bool asyncLoad;      // loads (nothing) on the loader thread and holds the cache
  u8 sound;            // kSound*: what Enter pauses (Leave resumes)
  u8 closes;           // bit r: result r closes the screen
  u8 popup;            // kPopup*: the pop-up panel steps instead of / after the root
  u8 popupLayer;       // 0: not drawn; else drawn before the root (23) or after it
  bool popupBeforeRoot;
  bool termPopup;      // Leave closes the pop-up panel
  bool backdropSplitToo;  // 22 draws the backdrop in split view too
};

// The row of screen `id` (22-25, 27-29); null for any other.
const S_MENU_SCREEN_ROW* GetMenuScreenRow(u32 id);

namespace test {
// Every plain screen's root from `create` instead of its row (null: the rows').
using MenuScreenRootFactory = CMenuLayout* (*)(u32 id, u32 p2);
void SetMenuScreenRootFactory(MenuScreenRootFactory create);
}  // namespace test

class CMenuScreenState : public CFlowState {
 public:
  static constexpr u32 kLayer = 7;
  static constexpr f32 kFadeSeconds = 0.25f;

  explicit CMenuScreenState(u32 id);
  ~CMenuScreenState() override;

  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  void Update(f32 factor) override;
  void Draw() override;
  void Draw2D() override;
  bool NeedsAsyncLoad() override { return m_row && m_row->asyncLoad; }
  bool RaisesHoldCount() override { return NeedsAsyncLoad(); }
  bool LowersHoldCount() override { return NeedsAsyncLoad(); }
  [[nodiscard]] bool Load(u32 p1, u32 p2, u32 p3, u32 p4) override;

  CMenuLayout* GetLayout() const { return m_layout; }
  bool HasBackdrop() const { return m_backdrop != 0; }

 private:
  void Release();

  const S_MENU_SCREEN_ROW* m_row;
  CMenuLayout* m_layout = nullptr;
  u32 m_mode = 19;
  u32 m_backdrop = 0;
  u32 m_soundPaused = 0;
};

template <u32 Id>
CFlowState* NewMenuScreenState() {
  return new CMenuScreenState(Id);
}

// 26. Load and Enter take (p1, p2): p2 the state to change to when the
// gallery closes (an id that names no state: the title, 6), p1 above 0 the
// backdrop. The game mode word is 1 while it is open.
class CGalleryMenuState : public CFlowState {
 public:
  static constexpr u32 kLayer = 7;
  static constexpr f32 kFadeSeconds = 0.25f;
  static constexpr u32 kEntryLimit = 246;
  // The library screen (25) returning (25, 0) asks for entry 244 next.
  static constexpr u32 kReplayEntry = 244;
  static constexpr i32 kMusicLimit = 129;
  static constexpr u32 kMusicStopFrames = 14;

  ~CGalleryMenuState() override;

  bool NeedsAsyncLoad() override { return true; }
  bool RaisesHoldCount() override { return true; }
  bool LowersHoldCount() override { return true; }
  [[nodiscard]] bool Load(u32 p1, u32 p2, u32 p3, u32 p4) override;
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  void Update(f32 factor) override;
  void Draw() override;
  void Draw2D() override;
  bool Resume(u32 p1, u32 p2, u32 p3, u32 p4) override;

  CLibraryLayout* GetLayout() const { return m_layout; }
  u32 GetReturnId() const { return m_returnId; }
  i32 GetRememberedMusic() const { return m_music; }
  bool IsLeaving() const { return m_leaving != 0; }

 private:
  void Release();

  CLibraryLayout* m_layout = nullptr;
  u32 m_backdrop = 0;
  u32 m_returnId = eSTATE_TITLE;
  u32 m_loaded = 0;
  u32 m_leaving = 0;
  i32 m_music = -1;
  u32 m_gameModeSet = 0;
};
