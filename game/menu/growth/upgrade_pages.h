#pragma once
// The chara list pages of the chara upgrade screen: the roster's joined
// charas on the left (one row a link group), the detail panel of the chara
// under the cursor on the right, the money at the top right. Decide asks in
// the prompt box and, on yes, pays and applies one upgrade and reports it in
// the message box. Pages 3, 4, 5 and 7 raise stage A, B, C and the
// level-cap stage with money; page 2 raises the level from the roster's
// experience stock to a target level the player picks with a number label.
// Stage A's page also hands its chara to the skill page (button 0x2).
// Each opening refills the list from the roster. Main thread only.
#include "game/menu/growth/upgrade_panels.h"
#include "game/menu/menu_factory.h"

class CMenuCharaList;
class CMoneyCounter;
class CUiNumberLabel;
class CCharaSkillPage;

class CUpgradeListPage : public CMenuWindow {
 public:
  static constexpr f32 kListRect[4] = {264, 234, 888, 954};    // left, top, right, bottom
  static constexpr f32 kPanelRect[4] = {984, 300, 1734, 588};  // left, top, right, bottom
  static constexpr f32 kMoneyRect[4] = {1302, 54, 534, 84};    // x, y, width, height
  static constexpr u32 kTextList = 5;
  static constexpr u32 kSeApplied = 6;
  static constexpr i32 kListTextSize = 36, kListRowHeight = 72;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  // Fills the list, snaps the money, sets caption and header.
  void OnOpen() override;
  // The panel follows the cursor's chara.
  u32 UpdateMain(f32 dt) override;

  // The chara of the selected row; 70 without one.
  u32 SelectedChara() const;
  // The selected row; 0 without rows.
  u32 SelectedRow() const;
  u32 RowCount() const;
  bool IsListed(u32 chara) const;

  CMenuCharaList* charaList = nullptr;
  CUpgradePanel* panel = nullptr;
  CMoneyCounter* money = nullptr;

 protected:
  virtual CUpgradePanel* CreatePanel(orgl::IMemoryAllocator* allocator) = 0;
  // The child between the panel and the money part (the number label).
  virtual CMenuObject* ExtraChild() const { return nullptr; }
  [[nodiscard]] virtual bool CreateExtraChildren(orgl::IMemoryAllocator*) { return true; }
  virtual void DestroyExtraChildren(orgl::IMemoryAllocator*) {}
  virtual u32 ColumnKind() const = 0;
  virtual bool LeavesOut(u32 chara) const { (void)chara; return false; }
  // The row's value and badge for a listed chara.
  virtual void RowValues(const CCharaGrowth& growth, u32* valueA, u32* valueB) const = 0;
  virtual u32 Caption() const = 0;
  virtual i32 HeaderKind() const = 0;
  virtual u32 StartRow() const { return 0; }
  virtual void OnListFilled() {}

  void SetListInput(bool on);
  void RefreshSelectedRow();
  // The bank text of list 5 formatted with the chara's name and the values.
  const char* FormatWithName(u32 entry, u32 chara, const i32* values, u32 valueCount);

  char text[512] = {};
};

// Pages 3, 4, 5 and 7: one per-chara upgrade paid with money.
class CStageUpgradePage : public CUpgradeListPage {
 public:
  void UpdateInput(f32 dt) override;

  chara_upgrade::EUpgradeKind Kind() const { return m_kind; }
  u32 PromptEntry() const { return m_prompt; }

 protected:
  CStageUpgradePage(chara_upgrade::EUpgradeKind kind, u32 prompt, u32 message, u32 caption, i32 header, u32 column)
      : m_kind(kind), m_prompt(prompt), m_message(message), m_caption(caption), m_header(header), m_column(column) {}

  u32 ColumnKind() const override { return m_column; }
  u32 Caption() const override { return m_caption; }
  i32 HeaderKind() const override { return m_header; }
  // The number the prompt shows; false when it shows none.
  virtual bool PromptValue(const CCharaGrowth& growth, i32* value) const = 0;
  // The number the message shows, read before the raise.
  virtual i32 MessageValue(const CCharaGrowth& growth) const = 0;
  // A further button (stage A's skill page).
  virtual bool HandleExtraInput(u32 pressed) { (void)pressed; return false; }

 private:
  void Decide();
  static void OnYes(CMenuWindow* window);
  static void OnNo(CMenuWindow* window);

  chara_upgrade::EUpgradeKind m_kind;
  u32 m_prompt, m_message, m_caption;
  i32 m_header;
  u32 m_column;
  u32 m_promptChara = chara_upgrade::kNoChara;
};

class CUpgradeStageAPage : public CStageUpgradePage {
 public:
  static constexpr u32 kSkillButton = 0x2;

  CUpgradeStageAPage() : CStageUpgradePage(chara_upgrade::eSTAGE_A, 133, 134, 244, 53, 0) {}
  // Called by the root's enter handler.
  void SetSkillPage(CCharaSkillPage* page) { skillPage = page; }

  CCharaSkillPage* skillPage = nullptr;
  u32 rememberedRow = 0;

 protected:
  CUpgradePanel* CreatePanel(orgl::IMemoryAllocator* allocator) override;
  bool LeavesOut(u32 chara) const override;
  void RowValues(const CCharaGrowth& growth, u32* valueA, u32* valueB) const override;
  u32 StartRow() const override { return rememberedRow; }
  bool PromptValue(const CCharaGrowth& growth, i32* value) const override;
  i32 MessageValue(const CCharaGrowth& growth) const override;
  bool HandleExtraInput(u32 pressed) override;
};

class CUpgradeStageBPage : public CStageUpgradePage {
 public:
  CUpgradeStageBPage() : CStageUpgradePage(chara_upgrade::eSTAGE_B, 135, 136, 248, 51, 2) {}

 protected:
  CUpgradePanel* CreatePanel(orgl::IMemoryAllocator* allocator) override;
  bool LeavesOut(u32 chara) const override;
  void RowValues(const CCharaGrowth& growth, u32* valueA, u32* valueB) const override;
  bool PromptValue(const CCharaGrowth&, i32*) const override { return false; }
  i32 MessageValue(const CCharaGrowth& growth) const override;
};

class CUpgradeStageCPage : public CStageUpgradePage {
 public:
  CUpgradeStageCPage() : CStageUpgradePage(chara_upgrade::eSTAGE_C, 141, 142, 250, 52, 3) {}

 protected:
  CUpgradePanel* CreatePanel(orgl::IMemoryAllocator* allocator) override;
  bool LeavesOut(u32 chara) const override;
  void RowValues(const CCharaGrowth& growth, u32* valueA, u32* valueB) const override;
  bool PromptValue(const CCharaGrowth&, i32*) const override { return false; }
  i32 MessageValue(const CCharaGrowth& growth) const override;
};

class CLevelCapPage : public CStageUpgradePage {
 public:
  CLevelCapPage() : CStageUpgradePage(chara_upgrade::eLEVEL_CAP, 137, 138, 254, 48, 1) {}

 protected:
  CUpgradePanel* CreatePanel(orgl::IMemoryAllocator* allocator) override;
  void RowValues(const CCharaGrowth& growth, u32* valueA, u32* valueB) const override;
  bool PromptValue(const CCharaGrowth& growth, i32* value) const override;
  i32 MessageValue(const CCharaGrowth& growth) const override;
};

// Page 2: the level raised from the experience stock.
class CExpStockLevelPage : public CUpgradeListPage {
 public:
  static constexpr u32 kPromptEntry = 143, kMessageEntry = 144;
  static constexpr u32 kCaption = 242, kCaptionChoosing = 243;
  static constexpr i32 kHeader = 49;
  static constexpr f32 kLabelLeft = 720, kLabelRight = 864, kLabelTop = 228, kLabelBottom = 312, kLabelPitch = 72;
  static constexpr i32 kLabelMax = 99;

  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;

  CUiNumberLabel* numberLabel = nullptr;
  u32 targetLevel = 1;
  u32 highestLevel = 1;
  u32 currentLevel = 0;
  u32 choosing = 0;

 protected:
  CUpgradePanel* CreatePanel(orgl::IMemoryAllocator* allocator) override;
  CMenuObject* ExtraChild() const override;
  [[nodiscard]] bool CreateExtraChildren(orgl::IMemoryAllocator* allocator) override;
  void DestroyExtraChildren(orgl::IMemoryAllocator* allocator) override;
  u32 ColumnKind() const override { return 1; }
  void RowValues(const CCharaGrowth& growth, u32* valueA, u32* valueB) const override;
  u32 Caption() const override { return choosing ? kCaptionChoosing : kCaption; }
  i32 HeaderKind() const override { return kHeader; }
  void OnListFilled() override;

 private:
  void StartChoosing(u32 chara);
  void StopChoosing();
  void MoveTarget(u32 pressed);
  static void OnYes(CMenuWindow* window);

  u32 m_chara = chara_upgrade::kNoChara;
};

CMenuWindow* CreateExpStockLevelPage(orgl::IMemoryAllocator* allocator);
CMenuWindow* CreateUpgradeStageAPage(orgl::IMemoryAllocator* allocator);
CMenuWindow* CreateUpgradeStageBPage(orgl::IMemoryAllocator* allocator);
CMenuWindow* CreateUpgradeStageCPage(orgl::IMemoryAllocator* allocator);
CMenuWindow* CreateLevelCapPage(orgl::IMemoryAllocator* allocator);
