#pragma once
// CFreeCharaPage: the character choice of a war played again from the
// chapter select and of a goal. The offer is wider than the story page's:
// every unlocked playable chara may be listed (the war's own fixed charas
// are listed but refused with a message). The first chara and, when
// allowed, a partner are picked from the shared character list on the
// left; two character cards on the right show the slots, a title bar above
// the list names the slot. Steps: 0 choosing slot 0, 1 slot 1, 2 the
// question open. On a cleared war's last slot button 0x1 both chooses and
// sets the scene request's quick-pass flag (no clears it again); a goal
// without an active progress entry may be confirmed with its first chara
// alone (0x800 in step 1). Closes with 1 after yes, 2 after cancel in step
// 0. Main thread only.
#include "game/menu/battleentry/chara_choice.h"
#include "game/menu/menu_factory.h"
#include "game/ui/menu/menu_window.h"
#include "game/ui/parts/menu_dialog.h"

class CMenuCharaList;

// The character card: its chara (70: none) and costume variant.
using CharaCardSetter = void (*)(CMenuObject* card, u32 chara, u32 variant);

class CFreeCharaPage : public CMenuWindow {
 public:
  enum : u32 { kStepFirst = 0, kStepSecond = 1, kStepConfirm = 2 };
  enum : u32 { kResultConfirmed = 1, kResultCancelled = 2 };
  static constexpr u32 kButtonQuickPass = 0x1, kButtonSolo = 0x800;
  static constexpr u32 kQuestionList = 5, kQuestionPair = 127, kQuestionGoalPair = 129, kQuestionSolo = 130;
  static constexpr u32 kRefusedMessage = 176;
  static constexpr u32 kCaptionFree = 296, kCaptionSolo = 15, kCaptionSoloSingle = 16;
  static constexpr u32 kFreeOfferMode = 2;
  static constexpr u32 kShownRows = 8;

  // Null factory: cards that show nothing; null setter: no chara is handed
  // to them.
  explicit CFreeCharaPage(MenuPartFactory cardFactory = nullptr, CharaCardSetter cardSetter = nullptr)
      : makeCard(cardFactory ? cardFactory : CreateMenuStandInPart), setCardChara(cardSetter) {}

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void OnClose() override;
  u32 UpdateMain(f32 dt) override;
  void UpdateInput(f32 dt) override;
  void DrawMain(u32 layer) override;

  void Setup(u32 newMode, u32 newSubject, u32 chara1, u32 chara2);
  void FillFreeCharaList(u32 slot);
  void UpdateFreeCaption();
  void ConfirmFreeChoice();
  void RejectFreeChoice();
  // The step chooses the last choosable slot.
  bool IsLastSlot() const;
  // The last slot of a cleared war.
  bool IsQuickPass() const;

  CMenuDialog titleBar;
  CMenuObject* cards[2] = {};
  CMenuCharaList* charaList = nullptr;
  u32 mode = kChoiceNone;
  u32 subject = ~0u;
  u32 choosableSlots = 0;
  u32 defaultCharas[2] = {kChoiceNoChara, kChoiceNoChara};
  u32 charas[2] = {kChoiceNoChara, kChoiceNoChara};
  u32 step = kStepFirst;
  u32 offerMode = 0;
  u32 closeDecided = 0;
  u32 closeCancelled = 0;
  u32 soloAllowed = 0;
  char question[512] = {};

 private:
  void Choose(u32 slot, u32 chara);
  void ShowCard(u32 slot, u32 chara);
  void Ask(u32 entry);
  // Decide (or the quick pass) on the row under the cursor; false when refused.
  bool TakeRow(u32 slot, bool quick);
  static void OnYes(CMenuWindow* window);
  static void OnNo(CMenuWindow* window);

  MenuPartFactory makeCard;
  CharaCardSetter setCardChara;
};

void SetupFreeCharaPage(CFreeCharaPage* page, u32 mode, u32 subject, u32 chara1, u32 chara2);
CFreeCharaPage* CreateFreeCharaPage(orgl::IMemoryAllocator* allocator, MenuPartFactory cardFactory = nullptr,
                                    CharaCardSetter cardSetter = nullptr);
