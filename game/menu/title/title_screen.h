#pragma once
// The title screen of flow state 6: the title picture with the logo and the
// bottom band (an overlay page under every page), the press-start prompt
// and the title menu (new game, continue, the further mode, options, quit).
// The screen changes no progress data: it reads whether save slots are in
// use and the system progress flags.
//
// The owner's calls: CreateTitleScreen, SetStart, OpenWithParam(0), then
// Step and Render every frame. A step answering 1 means an entry was
// decided: the owner reads exitCode (10 new game, 11 continue, 12 the
// further mode, 9 options), writes kNoExit back and changes state. Quit
// goes through the application (g_MenuServices.quitFromTitle) and answers
// 0. With an online service (SetOnlineEntry) the menu lists the online
// entry, which opens page 3, the picture choice page: its decided entry is
// the page's online request (GetPage3State: 1 the first picture, 2 the
// second, online play), which the owner reads every frame. Main thread
// only.
#include "game/menu/menu_factory.h"
#include "game/ui/menu/menu_layout.h"

class CPictureChoicePage;

struct SUiSpriteRecord;

constexpr u32 kTitleSheetId = 17219;
// Sprite n of the title sheet in whichever UI group holds it; null without.
const SUiSpriteRecord* GetTitleSprite(u32 n);

// The title picture, logo and band; drawn on layer 2 whatever it is given.
class CTitleBackdropPage : public CMenuWindow {
 public:
  enum : u32 { kFadeIn = 0, kLogoOnly = 1, kFadeOut = 2 };
  // Alpha units a second.
  static constexpr f32 kRiseRate = 2125.0f, kFallRate = 2040.0f;
  static constexpr u32 kLayer = 2;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator*) override {}
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  u32 fadeMode = kFadeIn;
  f32 bandAlpha = 0.0f;
  f32 logoAlpha = 0.0f;
};

// The press-start prompt: decide or pad bit 0x800 closes with 1.
class CPressStartPage : public CMenuWindow {
 public:
  static constexpr u32 kStartButton = 0x800;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator*) override { return true; }
  void OnTerm(orgl::IMemoryAllocator*) override {}
  void OnOpen() override { promptAlpha = 0.0f; }
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  f32 promptAlpha = 0.0f;
};

// The entry column of the title menu.
class CTitleMenuList : public CMenuPart {
 public:
  static constexpr u32 kCapacity = 7;
  static constexpr u32 kEmpty = 7;
  struct SEntry {
    u32 kind = kEmpty;
    u32 enabled = 0;
  };

  void UpdateInput(f32 dt) override;
  void Draw(u32 layer) override;

  void Clear();
  void Append(u32 kind, bool enabled);
  // The kind under the cursor; kEmpty without entries.
  u32 CursorKind() const { return cursor < count ? entries[cursor].kind : kEmpty; }

  SEntry entries[kCapacity];
  u32 pad = 0;
  u32 count = 0;
  u32 cursor = 0;
  u32 inputEnabled = 0;
};

class CTitleMenuPage : public CMenuWindow {
 public:
  enum : u32 { kNewGame = 0, kContinue = 1, kFurtherMode = 2, kOnline = 3, kOptions = 5, kQuit = 6 };
  // System progress flag bits: the further mode shown, and enabled.
  static constexpr u8 kFurtherShown = 1, kFurtherEnabled = 4;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  // The decided word in the step the entry was decided, else 0.
  u32 UpdateMain(f32 dt) override;

  static void OnPromptYes(CMenuWindow* window);
  static void OnPromptNo(CMenuWindow* window);

  CTitleMenuList* list = nullptr;
  u32 preselectedKind = kNewGame;
  u32 onlineEntry = 0;  // the online entry is listed
  u32 decided = 0;  // also holds the page's input

 private:
  void Decide();
  u32 reported = 0;
};

class CTitleScreen : public CMenuLayout {
 public:
  enum : i32 { kBackdrop = 0, kPressStart = 1, kMenu = 2, kSubPage = 3, kPageCount = 4 };
  enum : u32 { kExitOptions = 9, kExitNewGame = 10, kExitContinue = 11, kExitFurtherMode = 12 };

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen(u32 param) override;
  i32 GetPageCount() const override { return kPageCount; }

  // The page the screen opens on (1 press start, 2 the menu) and the kind
  // the menu's cursor starts on.
  void SetStart(u32 page, u32 kind);
  // Whether the menu lists the online entry (the program has a service).
  void SetOnlineEntry(bool listed);
  // The state word of page 3 (the picture choice page's chosen action); 0
  // while there is none.
  u32 GetPage3State() const;
  void ClearPage3State();

  static void OnPageEnter(CMenuLayout* layout);
  static u32 OnPageResult(CMenuLayout* layout, u32 result);

  CTitleBackdropPage* backdrop = nullptr;
  CPressStartPage* pressStart = nullptr;
  CTitleMenuPage* menuPage = nullptr;
  CPictureChoicePage* subPage = nullptr;
  u32 startPage = kPressStart;
};

CTitleScreen* CreateTitleScreen(orgl::IMemoryAllocator* allocator);
