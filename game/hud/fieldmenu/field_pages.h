#pragma once
// The field menu's pages: windows over one page base (CFieldWindow, also the
// base of the menu screens' field-hosted pages) that show one or two parts,
// wait for decide or cancel and close with result 1. The menu families'
// pages 3 and 4, the info part of page 2 and the result part of page 5 come
// from their factories (`IHudFieldPages`); without them, inert stand-ins keep
// the menu usable. Frames.
#include "game/hud/fieldmenu/field_parts.h"
#include "game/ui/menu/menu_window.h"

// A menu window with two queries the field menu asks of its current page.
class CFieldWindow : public CMenuWindow {
 public:
  virtual bool IsPageDone() { return true; }
  virtual bool CanLeavePage() { return true; }
};
using CFieldMenuPage = CFieldWindow;

// Pages 3 and 4 of the menu families as the field menu drives them.
class CFieldFamilyPage : public CFieldWindow {
 public:
  // Page 3's enter handler clears this flag word.
  virtual void ClearEnterFlag() {}
  // Page 4 takes the pending award.
  virtual void TakeAward(u32 /*award*/) {}
};

// The info part of page 2 and the result part of page 5 as the pages drive
// them. The result part's outcome word selects what it shows; bit n of
// `soundFlags` lets outcome n play its sound; `started` is set by its first
// frame, then IsReady is asked.
class CFieldInfoPart : public CMenuPart {
 public:
  virtual void SetInfo(i32 /*id*/, u32 /*mode*/) {}
  void Draw(u32) override {}
};
class CFieldResultPart : public CMenuPart {
 public:
  virtual void SetResult(i32 /*id*/, u32 /*a*/, u32 /*c*/, u32 /*d*/) {}
  virtual bool IsReady() { return true; }
  void Draw(u32) override {}
  u32 outcome = 0;
  u32 started = 0;
  u32 soundFlags = 0;
};

// Stand-ins while the menu families are not there: a page that closes with
// result 1 as soon as it is open.
class CFieldInertPage final : public CFieldFamilyPage {
 public:
  bool OnInit(orgl::IMemoryAllocator*) override { return true; }
  void OnTerm(orgl::IMemoryAllocator*) override {}
  u32 UpdateMain(f32) override;
  u32 awardTaken = ~0u;
  void TakeAward(u32 award) override { awardTaken = award; }
};

constexpr u32 kFieldSeDecide = 1, kFieldSeCancel = 2, kFieldSeResult = 6, kFieldSeOpen = 17, kFieldSeAward = 59;

class CFieldEntryPage : public CFieldWindow {
 public:
  void SetEntry(i32 entry, u32 kind) {
    entryIndex = entry;
    entryKind = kind;
  }
  bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  bool IsPageDone() override { return false; }

  CEntryCard* card = nullptr;
  CFieldEventPicture* picture = nullptr;
  i32 entryIndex = -1;
  u32 entryKind = 5;
};

class CFieldAwardPage : public CFieldWindow {
 public:
  void SetEntry(i32 entry, u32 kind) {
    entryIndex = entry;
    entryKind = kind;
  }
  bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  bool IsPageDone() override { return false; }

  CAwardCard* card = nullptr;
  CFieldEventPicture* picture = nullptr;
  CAwardPresentation* presentation = nullptr;
  i32 entryIndex = -1;
  u32 entryKind = 5;
};

class CFieldInfoPage : public CFieldWindow {
 public:
  void SetInfo(i32 id, u32 mode);
  bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  bool IsPageDone() override { return false; }

  CFieldInfoPart* info = nullptr;
  i32 infoId = -1;
  u32 infoMode = 0;
};

class CFieldResultPage : public CFieldWindow {
 public:
  static constexpr f32 kLead = 15.0f, kOutcomeFrames = 120.0f, kSoundAt = 60.0f;
  void SetArgs(i32 id, u32 a, u32 b, u32 c, u32 d);
  bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  u32 UpdateMain(f32 dt) override;
  void UpdateInput(f32 dt) override;
  bool IsPageDone() override { return false; }

  CFieldResultPart* resultPart = nullptr;
  i32 resultId = -1;
  f32 phaseTime = 0.0f;
  u32 phase = 0;
  u32 resultArgs[5] = {};

 private:
  void EnterPhase(u32 n);
};

// The factories of the menu families' pieces (stand-ins without one) and of
// the field event manager's picture. Null on failure.
[[nodiscard]] CFieldFamilyPage* CreateFieldFamilyPage(u32 page, orgl::IMemoryAllocator* allocator);
[[nodiscard]] CFieldInfoPart* CreateFieldInfoPart(orgl::IMemoryAllocator* allocator);
[[nodiscard]] CFieldResultPart* CreateFieldResultPart(orgl::IMemoryAllocator* allocator);
[[nodiscard]] CFieldEventPicture* CreateFieldEventPicture(orgl::IMemoryAllocator* allocator);
