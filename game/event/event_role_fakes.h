/*
 * Lets a test replace one answer at a time: it assigns a function to an entry, and the override of
 * that role passes its arguments on unchanged. The entries are bare function pointers, so a lambda
 * put there can't capture, and whatever it records must live in static or global storage. Event
 * code reaches a fake through g_EventServices, which Reset points at the roles it installs.
 * Entries are filled after Reset, since it clears them.
 */
#pragma once
// The event subsystem's roles as tests, fuzz targets and benches fill them:
// each call goes to the entry of its name, and a null entry gives what the
// events do without the role. EventRoleFakes holds one of each.
#include "game/event/event_services.h"

namespace test {

// With null entries the commands do nothing and the queries match what the wrappers in
// event_services.cpp answer without a shell: no buttons, no exit request, mask 0x4 and frame mode
// 1. A changed fallback has to change in both places.
struct EventShellFake final : IEventShell {
  u32 (*pressedButtons)(u32 player) = nullptr;
  bool (*isFlowExitRequested)() = nullptr;
  void (*applyFlowRequest)(const EventFlowRequest& request) = nullptr;
  void (*pushFlowState)(u32 state, u32 parameter) = nullptr;
  void (*popFlowState)() = nullptr;
  void (*unlockAchievement)(u32 id) = nullptr;
  void (*setPlayerMapping)(u32 player, u32 mode, u32 own) = nullptr;
  u32 (*decideButtonMask)() = nullptr;
  u32 (*frameMode)() = nullptr;

  u32 PressedButtons(u32 player) override { return pressedButtons ? pressedButtons(player) : 0; }
  bool IsFlowExitRequested() override { return isFlowExitRequested && isFlowExitRequested(); }
  void ApplyFlowRequest(const EventFlowRequest& request) override {
    if (applyFlowRequest) applyFlowRequest(request);
  }
  void PushFlowState(u32 state, u32 parameter) override {
    if (pushFlowState) pushFlowState(state, parameter);
  }
  void PopFlowState() override {
    if (popFlowState) popFlowState();
  }
  void UnlockAchievement(u32 id) override {
    if (unlockAchievement) unlockAchievement(id);
  }
  void SetPlayerMapping(u32 player, u32 mode, u32 own) override {
    if (setPlayerMapping) setPlayerMapping(player, mode, own);
  }
  // Only bit 2 is set, so a pressedButtons entry has to include 0x4 for its result to match this
  // mask.
  u32 DecideButtonMask() override { return decideButtonMask ? decideButtonMask() : 0x4u; }
  u32 FrameMode() override { return frameMode ? frameMode() : 1u; }
};

// Several fallbacks are not zero: both character queries answer 70, the map point 0xFFFFFFFF and
// the milestone -1. A test that needs 0 from one of them must set its entry.
struct EventSequenceFake final : IEventSequence {
  void (*setSequenceFlag)(u32 bit, bool on) = nullptr;
  bool (*isPointStateKept)() = nullptr;
  void (*setSequenceParameter)(u32 value) = nullptr;
  u32 (*currentChara)() = nullptr;
  void (*requestSequence)(u32 type, u32 value, u32 priority) = nullptr;
  u32 (*currentMapPoint)() = nullptr;
  void (*setFieldProgressBit)(u32 bit) = nullptr;
  i32 (*collectionMilestone)() = nullptr;
  u32 (*cafeVisitChara)() = nullptr;
  void (*setCafeVisitChara)(u32 chara) = nullptr;

  void SetSequenceFlag(u32 bit, bool on) override {
    if (setSequenceFlag) setSequenceFlag(bit, on);
  }
  bool IsPointStateKept() override { return isPointStateKept && isPointStateKept(); }
  void SetSequenceParameter(u32 value) override {
    if (setSequenceParameter) setSequenceParameter(value);
  }
  u32 CurrentChara() override { return currentChara ? currentChara() : 70u; }
  void RequestSequence(u32 type, u32 value, u32 priority) override {
    if (requestSequence) requestSequence(type, value, priority);
  }
  u32 CurrentMapPoint() override { return currentMapPoint ? currentMapPoint() : 0xFFFFFFFFu; }
  void SetFieldProgressBit(u32 bit) override {
    if (setFieldProgressBit) setFieldProgressBit(bit);
  }
  i32 CollectionMilestone() override { return collectionMilestone ? collectionMilestone() : -1; }
  u32 CafeVisitChara() override { return cafeVisitChara ? cafeVisitChara() : 70u; }
  // Nothing is stored here. A value set through this call comes back from CafeVisitChara only if
  // the test's two functions share a variable.
  void SetCafeVisitChara(u32 chara) override {
    if (setCafeVisitChara) setCafeVisitChara(chara);
  }
};

struct EventPersonsFake final : IEventPersons {
  bool (*personTalk)(const COfficer* officer, SFieldPersonTalk* out) = nullptr;
  bool (*personAcceptsGifts)(i32 personIndex) = nullptr;
  bool (*roleHasBusiness)(u32 role) = nullptr;
  const IFieldEventData* (*fieldEventData)() = nullptr;

  // Without an entry the answer is false and out is not written; GetEventPersonTalk then returns a
  // default SFieldPersonTalk.
  bool PersonTalk(const COfficer* officer, SFieldPersonTalk* out) override {
    return personTalk && personTalk(officer, out);
  }
  bool PersonAcceptsGifts(i32 personIndex) override { return personAcceptsGifts && personAcceptsGifts(personIndex); }
  // The negated test makes a null entry answer true, unlike PersonAcceptsGifts above. A test about
  // a role without business must therefore set an entry that returns false.
  bool RoleHasBusiness(u32 role) override { return !roleHasBusiness || roleHasBusiness(role); }
  const IFieldEventData* FieldEventData() override { return fieldEventData ? fieldEventData() : nullptr; }
};

struct EventOffersFake final : IEventOffers {
  bool (*offerRecord)(u32 offer, SFieldOffer* out) = nullptr;
  u32 (*offerProgress)(u32 offer) = nullptr;

  // On a null entry out keeps what the caller had in it, so only a true result makes it a record.
  // An entry can decode raw bytes with ReadFieldOffer and return its result directly.
  bool OfferRecord(u32 offer, SFieldOffer* out) override { return offerRecord && offerRecord(offer, out); }
  u32 OfferProgress(u32 offer) override { return offerProgress ? offerProgress(offer) : 0; }
};

struct EventBattleFake final : IEventBattle {
  void (*hideBattleCharacters)(bool hide) = nullptr;
  void (*setCharacterModelFlag)(u32 value) = nullptr;
  bool (*isDaytime)() = nullptr;
  void (*setBattleEventPhase)(u32 a, u32 b) = nullptr;
  IStageViewServices* (*stageViews)() = nullptr;
  CStageMap* (*makeStageMap)() = nullptr;
  void (*freeStageMap)() = nullptr;
  IEventFieldHud* (*fieldHud)() = nullptr;

  void HideBattleCharacters(bool hide) override {
    if (hideBattleCharacters) hideBattleCharacters(hide);
  }
  void SetCharacterModelFlag(u32 value) override {
    if (setCharacterModelFlag) setCharacterModelFlag(value);
  }
  bool IsDaytime() override { return isDaytime && isDaytime(); }
  void SetBattleEventPhase(u32 a, u32 b) override {
    if (setBattleEventPhase) setBattleEventPhase(a, b);
  }
  IStageViewServices* StageViews() override { return stageViews ? stageViews() : nullptr; }
  // Making and freeing are separate entries and the fake remembers no map, so a test that supplies
  // a map must also see that it is freed.
  CStageMap* MakeStageMap() override { return makeStageMap ? makeStageMap() : nullptr; }
  void FreeStageMap() override {
    if (freeStageMap) freeStageMap();
  }
  IEventFieldHud* FieldHud() override { return fieldHud ? fieldHud() : nullptr; }
};

struct EventMenusFake final : IEventMenus {
  IEventGlossaryPage* (*createGlossaryPage)() = nullptr;
  IEventWarMapPages* (*warMapPages)() = nullptr;
  const char* (*warMapLocationName)(u32 location) = nullptr;

  IEventGlossaryPage* CreateGlossaryPage() override { return createGlossaryPage ? createGlossaryPage() : nullptr; }
  IEventWarMapPages* WarMapPages() override { return warMapPages ? warMapPages() : nullptr; }
  // The null fallback can reach code that calls the role directly; GetEventWarMapLocationName
  // turns it into an empty string.
  const char* WarMapLocationName(u32 location) override {
    return warMapLocationName ? warMapLocationName(location) : nullptr;
  }
};

// A null maker is a page the build lacks.
struct EventFieldPagesFake final : IEventFieldPages {
  IEventFieldPage* (*createItemListPage)() = nullptr;
  IEventFieldPage* (*createFieldSubDialog)() = nullptr;

  // Reports that a maker is set, not that it will succeed: with a maker that returns null this is
  // true and CreateItemListPage still gives null.
  bool HasItemListPage() const override { return createItemListPage != nullptr; }
  bool HasFieldSubDialog() const override { return createFieldSubDialog != nullptr; }
  IEventFieldPage* CreateItemListPage() override { return createItemListPage ? createItemListPage() : nullptr; }
  IEventFieldPage* CreateFieldSubDialog() override {
    return createFieldSubDialog ? createFieldSubDialog() : nullptr;
  }
};

struct EventStoryMiniGamesFake final : IEventStoryMiniGames {
  IEventStoryMiniGame* (*create)(u32 game) = nullptr;

  // Null means either no maker or a maker that refused this game; the caller can't tell the two
  // apart.
  IEventStoryMiniGame* Create(u32 game) override { return create ? create(game) : nullptr; }
};

struct EventRoleFakes {
  EventShellFake shell;
  EventSequenceFake sequence;
  EventPersonsFake persons;
  EventOffersFake offers;
  EventBattleFake battle;
  EventMenusFake menus;
  EventFieldPagesFake fieldPages;
  EventStoryMiniGamesFake storyMiniGames;

  // Every entry back to null, g_EventServices emptied and the shell,
  // sequence, persons and battle fakes installed; a test that gives an
  // offer table, a page, the field pages or the story games installs
  // offers, menus, fieldPages or storyMiniGames itself (their null roles
  // have meanings of their own).
  void Reset() {
    // Assigning a fresh fake clears the entries in place. The object keeps its address, so a role
    // pointer taken earlier still points at it.
    shell = {};
    sequence = {};
    persons = {};
    offers = {};
    battle = {};
    menus = {};
    fieldPages = {};
    storyMiniGames = {};
    // Empties the roles first, so offers, menus, fieldPages or storyMiniGames installed by an
    // earlier test don't carry over into the next one.
    g_EventServices = {};
    g_EventServices.shell = &shell;
    g_EventServices.sequence = &sequence;
    g_EventServices.persons = &persons;
    g_EventServices.battle = &battle;
  }
};

// The one set the tests of a binary share (unity builds join their files).
inline EventRoleFakes s_eventFakes;

}  // namespace test
