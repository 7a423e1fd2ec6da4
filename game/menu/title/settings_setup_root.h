#pragma once
// The settings set-up root of flow state 7: the game options, controls,
// pad button and key assignment pages on their own over the title
// background, before a new game goes on. It reports only whether the player
// accepted (close result 1, from the controls page) or backed out (2, from
// the game options page); the owner decides what follows.
//
// Pages: 0 game options (A), 1 controls (B), 2 pad buttons (C), 3 none,
// 4 key assignment (D). A decides into B; B backs out to A, asks for D with
// result 4 and accepts with 1; C and D back out to B. The owner's calls:
// CreateSettingsSetupRoot, SetBackground, OpenWithParam(0), then Step and
// Render(7) every frame; Destroy in its Leave. Main thread only.
#include "game/menu/menu_factory.h"
#include "game/ui/menu/menu_layout.h"

class CKeyAssignPage;
class CPadButtonPage;
struct SUiSpriteRecord;

// What the set-up root uses of a settings page.
class ISettingsSetupPage {
 public:
  virtual CMenuWindow* Window() = 0;
  // Raised when the player stored a change.
  virtual u32& ChangedFlag() = 0;
  // The page's further flag word (pages A and B; 0 at creation).
  virtual void SetFlagWord(u32) = 0;
  // Page A: the page's mode (2: run by the set-up).
  virtual void SetDisplayMode(u32) = 0;
  // Page C: loaded for the pad with the reset flag, then its values taken
  // as the ones to compare with.
  virtual void RefreshForPad(u32, u32) = 0;
  virtual void RefreshValues() = 0;
  // Page D: the pad it serves.
  virtual void SetPad(u32) = 0;
  // Page B: its links to page C and to page D with the host's mode and the
  // entered-from-A flag (0: the values being edited stay).
  virtual void SetPadLink(ISettingsSetupPage*, u32, u32) = 0;
  virtual void SetKeyLink(ISettingsSetupPage*, u32, u32) = 0;
  virtual CPadButtonPage* AsPadButtonPage() = 0;
  virtual CKeyAssignPage* AsKeyAssignPage() = 0;

 protected:
  ~ISettingsSetupPage() = default;
};

using SettingsSetupPageFactory = ISettingsSetupPage* (*)(orgl::IMemoryAllocator* allocator);

// The four settings pages' factories, in the order the root makes them.
struct SSettingsSetupFactories {
  SettingsSetupPageFactory a, b, d, c;
};

ISettingsSetupPage* CreateSystemSettingsPageA(orgl::IMemoryAllocator* allocator);
ISettingsSetupPage* CreateSystemSettingsPageB(orgl::IMemoryAllocator* allocator);
ISettingsSetupPage* CreateSystemSettingsPageC(orgl::IMemoryAllocator* allocator);
ISettingsSetupPage* CreateSystemSettingsPageD(orgl::IMemoryAllocator* allocator);
inline constexpr SSettingsSetupFactories kSystemSettingsPages = {CreateSystemSettingsPageA, CreateSystemSettingsPageB,
                                                                 CreateSystemSettingsPageD, CreateSystemSettingsPageC};

class CSettingsSetupRoot : public CMenuLayout {
 public:
  enum : i32 { kPageA = 0, kPageB = 1, kPageC = 2, kPageEmpty = 3, kPageD = 4, kPageCount = 5 };
  // The host id the controls page gets with its links.
  static constexpr u32 kHostMode = 2;

  explicit CSettingsSetupRoot(const SSettingsSetupFactories& factories = kSystemSettingsPages)
      : m_factories(factories) {}

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen(u32 param) override;
  bool UsesCaption() const override { return true; }
  i32 GetPageCount() const override { return kPageCount; }
  void DrawMain(u32 layer) override;

  // The title background (sheet 16747), drawn over the whole screen; null:
  // none.
  void SetBackground(const SUiSpriteRecord* sprite) { background = sprite; }
  // Raises the root's changed flag when a page raised its own; clears the
  // four pages' flags.
  void CollectChanges();

  static void OnEnterPage(CMenuLayout* layout);
  static u32 OnPageResult(CMenuLayout* layout, u32 result);

  ISettingsSetupPage* pageA = nullptr;
  ISettingsSetupPage* pageB = nullptr;
  ISettingsSetupPage* pageD = nullptr;
  ISettingsSetupPage* pageC = nullptr;
  u32 changed = 0;
  u32 enteredFromA = 1;
  const SUiSpriteRecord* background = nullptr;

 private:
  SSettingsSetupFactories m_factories;
};

CSettingsSetupRoot* CreateSettingsSetupRoot(orgl::IMemoryAllocator* allocator,
                                            const SSettingsSetupFactories& factories = kSystemSettingsPages);
