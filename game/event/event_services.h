#pragma once
// What the event subsystem calls outside itself that lives above it (the
// flow-state manager, the pads and the achievements of app/, the campaign,
// the battle, the menus): role interfaces set by the composition root. Tests
// install fakes (event_role_fakes.h).
#include "platform/types.h"

// A flow change an event state asks for.
struct EventFlowRequest {
  enum Kind : u32 { kNone, kPop, kChange };
  Kind kind = kNone;
  u32 state = 0;  // kChange
  u32 param1 = 0;
  u32 param2 = 0;
  bool operator==(const EventFlowRequest&) const = default;
};

// The glossary page in its event mode (game/menu), as the field event
// manager drives it while a message names glossary terms: set up, the
// message's terms added in order, opened; stepped each frame while not
// hidden, with the manager's caption, and the selected index read back.
class IEventGlossaryPage {
 public:
  // Mode 1 with the initial selection and the close mask; no terms yet.
  virtual void Setup(u32 selection, u32 closeMask) = 0;
  virtual void AddTerm(u32 term) = 0;
  virtual void Open(u32 player) = 0;
  virtual bool IsHidden() const = 0;
  // The page's step result (2 in the step it has closed).
  virtual u32 Step(f32 dt) = 0;
  virtual void Draw(u32 layer) = 0;
  virtual void SetCaption(u32 message) = 0;
  virtual u32 GetSelectedIndex() const = 0;
  // Terminates and frees the page; the pointer is dead after it.
  virtual void Release() = 0;

 protected:
  ~IEventGlossaryPage() = default;
};

// One speech balloon box of the HUD (its balloon text box), as the balloon
// set drives it. Box states as the menu text boxes: 0 opening, 1 shown,
// 2 closing, 3 closed, 4 stopped.
class IEventBalloonBox {
 public:
  // Fade time (seconds), rectangle (x, y, width, height), text origin;
  // hidden and stopped.
  virtual void Setup(f32 fadeSeconds, const f32 rect[4], i32 originX, i32 originY) = 0;
  // The text, typewriter off, the rectangle, then the fade-in.
  virtual void Open(const char* text, const f32 rect[4]) = 0;
  // Hidden, text reset, closed.
  virtual void Close() = 0;
  virtual u32 GetBoxState() const = 0;
  // The text the box shows ("" once closed).
  virtual const char* GetText() const = 0;
  virtual void Step(f32 frames) = 0;
  virtual void Draw(u32 layer) = 0;
  // Frees the box; the pointer is dead after it.
  virtual void Release() = 0;

 protected:
  ~IEventBalloonBox() = default;
};

// The HUD's parts the field side drives: the field menu's last page and
// the balloon boxes.
class IEventFieldHud {
 public:
  virtual void CloseLastPage() = 0;
  virtual void OpenLastPage() = 0;
  // A new balloon box; null when it cannot be made.
  virtual IEventBalloonBox* CreateBalloonBox() = 0;
  // The field menu's last-page flag (1 while no field event runs).
  virtual void SetLastPageFlag(u32) {}
  // A field menu page holds the frame (the field event manager waits).
  virtual bool IsCurrentPageBusy() { return false; }
  // The last page's cursor; non-zero while it is in use.
  virtual u32 GetLastPageCursor() { return 0; }
  // The field menu's notices of the field event kinds.
  virtual void ShowItemNotice(u32 /*item*/, u32 /*count*/) {}
  virtual void ShowEntryNotice(u32 /*entry*/, u32 /*state*/) {}
  virtual void ShowEntryNoticeAlt(u32 /*entry*/, u32 /*state*/) {}
  virtual void ShowGiftResult(u32 /*person*/, u32 /*oldValue*/, u32 /*newValue*/, u32 /*milestone*/,
                              u32 /*firstGift*/) {}
  virtual void SwitchPage(u32 /*page*/) {}
  // The field menu's notice page that is up closes with `result`.
  virtual void CloseCurrentPage(u32 /*result*/) {}
  // The HUD's item log line (the item's sub-index and the count).
  virtual void AddItemLog(u32 /*subIndex*/, u32 /*count*/) {}
  // The pop-up panel's help panel (CPopupPanel::Show (0, panel, 1, 1, 1, 1)).
  virtual void ShowPopup(u32 /*panel*/) {}

 protected:
  ~IEventFieldHud() = default;
};

// A menu page the field event queue holds (the item list page, the field
// menu's sub-dialog): stepped, drawn, opened and closed by the queue.
class IEventFieldPage {
 public:
  virtual bool IsHidden() const = 0;
  virtual bool IsVisible() const = 0;
  virtual void Close() = 0;
  virtual void Step(f32 frames) = 0;
  virtual void Render(u32 layer) = 0;
  // The list's row count (the item page's rows; 0 for others).
  virtual u32 RowCount() const = 0;
  virtual void Open() = 0;
  virtual void Hide() = 0;
  // The sub-dialog's mode and rectangle.
  virtual void SetMode(u32 /*mode*/) {}
  virtual void SetRect(i32 /*left*/, i32 /*top*/, i32 /*right*/, i32 /*bottom*/) {}
  // The item page: the gift mode for a person (caption 149), the step's
  // result (0 running, 1 confirmed, 2 cancelled) and the selected row.
  virtual void SetGiftMode(u32 /*person*/) {}
  // The item page's list for the activities, set before it opens: 1 the
  // selection for mini-game 1, 2 for mini-game 3, 3 the placement.
  virtual void SetSelectionMode(u32 /*mode*/) {}
  virtual u32 StepPage(f32 /*frames*/) { return 0; }
  virtual u32 SelectedCategory() const { return 0; }
  virtual u32 SelectedItem() const { return 0; }
  virtual u32 SelectedCount() const { return 0; }
  virtual void SetInputLock(u32 /*lock*/) {}
  // Term and free; the pointer is dead after it.
  virtual void Release() = 0;

 protected:
  ~IEventFieldPage() = default;
};

// The pages of the menus the field event queue opens. A page the build
// lacks (Has... false) is not made and the queue runs without it; one it
// has but cannot make fails the queue's set-up.
class IEventFieldPages {
 public:
  virtual ~IEventFieldPages() = default;
  [[nodiscard]] virtual bool HasItemListPage() const = 0;
  [[nodiscard]] virtual bool HasFieldSubDialog() const = 0;
  // CreateItemListPage and CreateFieldSubDialog: null when they fail.
  [[nodiscard]] virtual IEventFieldPage* CreateItemListPage() = 0;
  [[nodiscard]] virtual IEventFieldPage* CreateFieldSubDialog() = 0;
};

struct COfficer;

// A story mini-game object (game/minigame) as the field activities drive
// it: stepped and drawn while it runs, its words read once it is done.
class CCharacter;
class CSceneCamera;
struct SStoryMiniGameWords {
  u32 done = 0;    // 0 while the game runs
  u32 result = 0;  // game 1: 0-1 lost, 2-3 won; game 3: 0-3 the grade
  i32 prizeItem = -1;  // game 3: the selected item, whose rarity is the bonus level
  u32 prizeCount = 0;
  u32 choice = 0;  // game 2: the position the player picked
  u32 state = 0;
  CCharacter* actor = nullptr;  // the acting character; null: the field's player
  // Game 2, set by the field side before its first step (`started` 1): the
  // three prizes (-1 none) after prizes `swapIndex` and 2 changed places,
  // the place level, the activity's spot and the point the game looks at.
  u32 started = 0;
  i32 prizes[3] = {-1, -1, -1};
  u32 swapIndex = 0;
  u32 level = 0;
  f32 spot[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  f32 focus[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};
class IEventStoryMiniGame {
 public:
  virtual void Step(f32 step) = 0;
  virtual void Draw(u32 layer) = 0;
  virtual SStoryMiniGameWords& Words() = 0;
  // The game's own camera while it drives the view (game 2); null otherwise.
  virtual const CSceneCamera* Camera() const { return nullptr; }
  // Destroys the game; the pointer is dead after it.
  virtual void Release() = 0;

 protected:
  ~IEventStoryMiniGame() = default;
};
// The story mini-games' maker.
class IEventStoryMiniGames {
 public:
  virtual ~IEventStoryMiniGames() = default;
  // Game 1, 2 or 3; null when it cannot be made.
  [[nodiscard]] virtual IEventStoryMiniGame* Create(u32 game) = 0;
};

// The data the field event kinds read: the field texts (bank 17535 list 5),
// the progress entry names (17536 list 22), the conversation tables with
// their texts (rows of 12 bytes: u16 id, u16 speaker, u8 listener, u8 voice,
// u8 portrait, a byte, u8 gesture, three bytes) and the battle-event
// conversation lists (rows of seven u16 words), the progress entry rows
// (44 bytes) and the point table's header words. Null answers: none.
class IFieldEventData {
 public:
  enum : u32 { kMainTable = 0, kPointTable = 1, kRequestTable = 2 };
  static constexpr u32 kTalkRowSize = 12, kBattleTalkWords = 7, kEntryRowSize = 44;
  virtual const char* FieldText(u32 n) const = 0;
  virtual const char* EntryName(u32 n) const = 0;
  virtual const u8* ConversationRows(u32 table, u32* rowCount) const = 0;
  virtual const char* ConversationText(u32 table, u32 row) const = 0;
  virtual const u16* BattleTalkRows(u32 list, u32* rowCount) const = 0;
  virtual const char* BattleTalkText(u32 list, u32 row) const = 0;
  virtual const u8* ProgressEntryRow(u32 n) const = 0;
  virtual u32 PointHeaderWord(u32 n) const = 0;
  // Person p's 48-byte data row (u16 words: 1 chara, 3-5 gift factors,
  // 8 reward item, 9-12 and 13-16 the replies, 21-22 special replies).
  virtual const u8* PersonGiftRow(u32 /*person*/) const { return nullptr; }
  // Byte n of chara c's 44-byte data row (34 reaction class, 42 flags); 0 none.
  virtual u8 CharaDataByte(u32 /*chara*/, u32 /*n*/) const { return 0; }
  // Word n of the options table (37 the affinity milestone).
  virtual u32 OptionWord(u32 /*n*/) const { return 0xFFFFFFFF; }

 protected:
  ~IFieldEventData() = default;
};

// The battle-entry sequence's war-map page, its pin widgets and the pin
// layer's plate (the war-map page family of the menus), as the 2-D scene
// script player drives them. Points are of the 1920 x 1080 virtual screen.
class IEventWarMapPages {
 public:
  virtual bool IsPageHidden() = 0;
  virtual bool IsPageOpening() = 0;
  virtual void OpenPage() = 0;
  virtual void ShowPage() = 0;
  virtual void SetPageParam(u32 id, u32 value) = 0;
  // The pin layer's page set up with the war record's map value.
  virtual void InitPinLayer(u32 mapValue) = 0;
  virtual void SetPlate(u32 personA, u32 valueA, u32 personB, u32 valueB) = 0;
  // The layer's own parts (the plate) at the layer's alpha.
  virtual void DrawPinLayer(u8 alpha, u32 layer) = 0;
  // Pin widget `id` (a person) centred on (x, y) in mode 0-8.
  virtual void DrawPin(u32 id, u32 mode, f32 x, f32 y, u8 alpha, u32 layer) = 0;

 protected:
  ~IEventWarMapPages() = default;
};

// A person's talk record (the field event manager's talk, role, offer and
// balloon words); the officer record does not carry it.
struct SFieldPersonTalk {
  static constexpr u32 kNoMessage = 0x7FFFFFFF;
  u32 role = 0;  // 0 not talkable, 1-18
  u32 greeting = kNoMessage, secondMessage = kNoMessage, refusal = kNoMessage, farewell = kNoMessage,
      balloonMessage = kNoMessage;
  u32 specialWord = 0;
  // The conversation (battle-event list) played when the pair talk's
  // question is declined.
  u32 followUp = kNoMessage;
  u32 offerIndex = 255;  // 127 or less: an offer
  u32 offerMode = 0;
  i32 personIndex = -1;
};

// An offer a person makes (the offer table's 44-byte record) and its
// progress bytes.
struct SFieldOffer {
  static constexpr u32 kRecordSize = 44;
  static constexpr u32 kNoItem = 286;  // item words at or above it give nothing
  u16 messages[6] = {};  // words 10, 11, 13, 14, 16, 18
  u16 item = kNoItem;    // word 17
  u8 count = 0;          // byte 38
  u8 flags = 0;          // byte 40: kFlagSecondOffer, kFlagPlaceTalk
  static constexpr u8 kFlagSecondOffer = 1u << 2;  // a second offer follows
  static constexpr u8 kFlagPlaceTalk = 1u << 5;    // the place talk follows once it is done
  enum : u32 { kFirst = 0, kNext = 1, kRevisit = 2, kDone = 3, kGive = 4, kGiveMessage = 5 };
};
// Reads a 44-byte offer record; false (out untouched) for a short one.
[[nodiscard]] bool ReadFieldOffer(const u8* bytes, u32 size, SFieldOffer* out);

class IStageViewServices;
class CStageMap;

// The shell above the events: the pads, the flow-state manager, the
// achievements, the input mapper and the frame mode.
class IEventShell {
 public:
  virtual ~IEventShell() = default;
  // The buttons player `player` (0 or 1) newly pressed this frame.
  virtual u32 PressedButtons(u32 player) = 0;
  // Whether the online session asks the running flow state to leave.
  virtual bool IsFlowExitRequested() = 0;
  // Applies a pop or a change at once.
  virtual void ApplyFlowRequest(const EventFlowRequest& request) = 0;
  // PushFlowState (state, parameter) and PopFlowState.
  virtual void PushFlowState(u32 state, u32 parameter) = 0;
  virtual void PopFlowState() = 0;
  // Asks for achievement `id` (skipped in the chapters that lock them).
  virtual void UnlockAchievement(u32 id) = 0;
  // CInputMapper::SetPlayerMapping(player, mode, own): player 1 on the
  // shared key table (own 0) while field events run.
  virtual void SetPlayerMapping(u32 player, u32 mode, u32 own) = 0;
  // The button layout's decide mask.
  virtual u32 DecideButtonMask() = 0;
  // The flow manager's frame-mode word (1 = 60 frames a second, 2 = 30).
  virtual u32 FrameMode() = 0;
};

// The sequence state, the sequence queue and the progress data.
class IEventSequence {
 public:
  virtual ~IEventSequence() = default;
  // Sets or clears a bit of the sequence state's flag word (bit 20 while
  // a director conversation runs).
  virtual void SetSequenceFlag(u32 bit, bool on) = 0;
  // The sequence state's keep-point-state byte: field points take their
  // enabled state from the site records.
  virtual bool IsPointStateKept() = 0;
  // The sequence state's parameter word: the escort's chara index, 70 none.
  virtual void SetSequenceParameter(u32 value) = 0;
  // The current chara (the sequence state's chara index, 70 none).
  virtual u32 CurrentChara() = 0;
  // RequestSequence (type, value, priority) of the sequence queue.
  virtual void RequestSequence(u32 type, u32 value, u32 priority) = 0;
  // The current map point word (sequence request type 3); 0xFFFFFFFF none.
  virtual u32 CurrentMapPoint() = 0;
  // Bit n of the progress field byte (3 a place talk, 0-2 the activities).
  virtual void SetFieldProgressBit(u32 bit) = 0;
  // The first collection milestone (0-4 for 10, 25, 50, 75, 100 per cent)
  // reached and not yet noted, which it notes; -1 none.
  virtual i32 CollectionMilestone() = 0;
  // The café visit chara (the field menu's café page sets it; 70 none).
  virtual u32 CafeVisitChara() = 0;
  virtual void SetCafeVisitChara(u32 /*chara*/) = 0;
};

// The persons of the field and the data the field event kinds read.
class IEventPersons {
 public:
  virtual ~IEventPersons() = default;
  // The talk record of the officer's person; false: none (not talkable).
  virtual bool PersonTalk(const COfficer* officer, SFieldPersonTalk* out) = 0;
  // Flag 16 of the world state's person record (the person takes gifts).
  virtual bool PersonAcceptsGifts(i32 personIndex) = 0;
  // Role business checks 1-4 and 9 (a person of the role has business
  // with the player).
  virtual bool RoleHasBusiness(u32 role) = 0;
  // The field event kinds' data; null: none (texts read empty, no
  // conversation plays).
  virtual const IFieldEventData* FieldEventData() = 0;
};

// The offer table and the progress data's offer bytes (a null role: no
// offer table, an offer person only greets).
class IEventOffers {
 public:
  virtual ~IEventOffers() = default;
  // Offer record o of the offer table; false: none.
  virtual bool OfferRecord(u32 offer, SFieldOffer* out) = 0;
  // The offer's progress bytes: the state (1 offered, 2 done) in bits 0-7,
  // the flags (kOfferProgressRevisit) in bits 8-15.
  virtual u32 OfferProgress(u32 offer) = 0;
};
constexpr u32 kOfferProgressRevisit = 1u << 0;  // of the flags byte: the person was visited before

// The battle around an event: its world's characters, the character
// models' flag, the clock, the battle event system, the views and the HUD.
class IEventBattle {
 public:
  virtual ~IEventBattle() = default;
  // Hides the battle world's characters for an event scene (true) and shows
  // them again (false); nothing without a battle world.
  virtual void HideBattleCharacters(bool hide) = 0;
  // The character models' shared flag word: 0 while an event scene runs.
  virtual void SetCharacterModelFlag(u32 value) = 0;
  // The battle clock shows day.
  virtual bool IsDaytime() = 0;
  // CBattleEventSystem::SetPhase (a, b) when the battle event system exists.
  virtual void SetBattleEventPhase(u32 a, u32 b) = 0;
  // What the player view of a stage an event scene builds for itself draws
  // through; null: such a stage gets no view (nothing of it is drawn).
  virtual IStageViewServices* StageViews() = 0;
  // The stage map a stage an event scene builds for itself plays on, put
  // in the stage map's slot by its owner (a map there is kept and
  // returned); null when it cannot be made. FreeStageMap takes it out of
  // the slot and frees it.
  virtual CStageMap* MakeStageMap() = 0;
  virtual void FreeStageMap() = 0;
  // The field menu and balloon boxes; null while the HUD has none.
  virtual IEventFieldHud* FieldHud() = 0;
};

// The menus' pages the events open: the glossary page and the war-map
// page family with its location names.
class IEventMenus {
 public:
  virtual ~IEventMenus() = default;
  // Makes the glossary page (CreateGlossaryPage); null when it cannot be made.
  virtual IEventGlossaryPage* CreateGlossaryPage() = 0;
  // The war-map page family; null: none built (the 2-D player keeps its
  // pins and draws none, the page never holds it).
  virtual IEventWarMapPages* WarMapPages() = 0;
  // The war map's location-name table ("" or null: no name).
  virtual const char* WarMapLocationName(u32 location) = 0;
};

// What the event subsystem calls above itself: role interfaces grouped by
// the provider that owns the data, set by the composition root. A null
// role is a provider the build lacks: its queries answer "none" and its
// calls do nothing.
struct S_EVENT_SERVICES {
  // Null: nothing pressed, no exit asked, no flow change, no achievement,
  // the mapping kept, decide mask 0x4, frame mode 1.
  IEventShell* shell = nullptr;
  // Null: no flag or parameter kept, points not kept, chara 70, no
  // sequence request, no map point, no field bit, no milestone.
  IEventSequence* sequence = nullptr;
  // Null: no person talks or takes gifts, every role has business, no data.
  IEventPersons* persons = nullptr;
  // Null: no offer table (an offer person only greets).
  IEventOffers* offers = nullptr;
  // Null: no battle world, flag or event system, night, no view, no HUD.
  IEventBattle* battle = nullptr;
  // Null: no glossary page is made (the field events run without it), no
  // war-map pages, no location names.
  IEventMenus* menus = nullptr;
  // The field event queue's pages; null: none in the build (no page is
  // made, the queue runs without them).
  IEventFieldPages* fieldPages = nullptr;
  // The three story mini-games; null: none (no activity starts).
  IEventStoryMiniGames* storyMiniGames = nullptr;
};

extern S_EVENT_SERVICES g_EventServices;

// The entries with their "none" answers.
u32 EventPressedButtons(u32 player);
bool IsEventFlowExitRequested();
void ApplyEventFlowRequest(const EventFlowRequest& request);
void UnlockEventAchievement(u32 id);
void HideEventBattleCharacters(bool hide);
void SetEventCharacterModelFlag(u32 value);
IEventGlossaryPage* CreateEventGlossaryPage();
IEventFieldHud* GetEventFieldHud();
void SetEventSequenceFlag(u32 bit, bool on);
bool IsEventPointStateKept();
IEventFieldPage* CreateEventItemListPage();
IEventFieldPage* CreateEventFieldSubDialog();
void SetEventPlayerMapping(u32 player, u32 mode, u32 own);
// The talk record; the defaults (not talkable) when none.
SFieldPersonTalk GetEventPersonTalk(const COfficer* officer);

void SetEventSequenceParameter(u32 value);
u32 EventDecideButtonMask();
IEventWarMapPages* GetEventWarMapPages();
// Never null ("" when none).
const char* GetEventWarMapLocationName(u32 location);
u32 EventFrameMode();
void PushEventFlowState(u32 state, u32 parameter);
void PopEventFlowState();
void RequestEventSequence(u32 type, u32 value, u32 priority);
// 0xFFFFFFFF when none.
u32 EventCurrentMapPoint();
void SetEventFieldProgressBit(u32 bit);
// -1 when none.
i32 EventCollectionMilestone();
// 70 when none.
u32 EventCurrentChara();
// 70 when none.
u32 EventCafeVisitChara();
void SetEventCafeVisitChara(u32 chara);
bool EventPersonAcceptsGifts(i32 personIndex);
// True without the role: every role has business.
bool EventRoleHasBusiness(u32 role);
const IFieldEventData* GetFieldEventData();
bool IsEventDaytime();
void SetEventBattlePhase(u32 a, u32 b);
IStageViewServices* GetEventStageViews();
