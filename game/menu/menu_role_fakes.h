/*
 * Stands in for the menus' service roles with objects whose behaviour is set one function pointer
 * at a time. UseMenuFakes points g_MenuServices at a single shared set and returns it, and a test
 * then assigns the entries it cares about. The menus call the virtual methods, which forward to an
 * entry or fall back to a fixed or simple answer. Entries are plain pointers, so a lambda with
 * captures does not fit, and state it needs has to live in statics or globals. The battle results
 * have a base class instead, from which a test overrides single queries.
 */
#pragma once
// The menus' roles as tests and fuzz targets fill them: each call goes to
// the entry of its name, and a null entry gives what the menus do without
// the role.
#include "game/menu/menu_battle_results.h"
#include "game/menu/menu_services.h"

namespace test {

// Calls to a null entry leave no trace, so a test that wants to count or check them has to set the
// entry.
struct MenuSoundFake final : IMenuSound {
  void (*stopVoice)(u32 channel, u32 fadeMs, u32 flush) = nullptr;
  bool (*requestVoice)(i32 id) = nullptr;
  void (*startVoice)() = nullptr;
  bool (*isVoiceBusy)() = nullptr;
  void (*playBgm)(u32 track, u32 second, bool fromStart) = nullptr;
  void (*stopBgm)(u32 frames) = nullptr;
  i32 (*playingBgmTrack)() = nullptr;
  i32 (*playingBgmSection)() = nullptr;
  u32 (*pendingBgmTrack)() = nullptr;
  void (*resetBgmTrackFlags)() = nullptr;

  void StopVoice(u32 channel, u32 fadeMs, u32 flush) override {
    if (stopVoice) stopVoice(channel, fadeMs, flush);
  }
  // The null check comes first and short-circuits, so an unset entry reads as a refused request.
  // The other bool queries of these fakes use the same form.
  bool RequestVoice(i32 id) override { return requestVoice && requestVoice(id); }
  void StartVoice() override {
    if (startVoice) startVoice();
  }
  bool IsVoiceBusy() override { return isVoiceBusy && isVoiceBusy(); }
  void PlayBgm(u32 track, u32 second, bool fromStart) override {
    if (playBgm) playBgm(track, second, fromStart);
  }
  void StopBgm(u32 frames) override {
    if (stopBgm) stopBgm(frames);
  }
  // -1 rather than 0 when unset, so that track 0 remains a possible answer from an entry.
  i32 PlayingBgmTrack() override { return playingBgmTrack ? playingBgmTrack() : -1; }
  i32 PlayingBgmSection() override { return playingBgmSection ? playingBgmSection() : -1; }
  // The unset answer is 129 here, not the -1 of the two playing queries, and the return type is
  // unsigned. Tests that compare pending and playing tracks should set both entries.
  u32 PendingBgmTrack() override { return pendingBgmTrack ? pendingBgmTrack() : 129u; }
  void ResetBgmTrackFlags() override {
    if (resetBgmTrackFlags) resetBgmTrackFlags();
  }
};

struct MenuShellFake final : IMenuShell {
  u32 (*decideButtonMask)() = nullptr;
  bool (*isKeyDown)(u32 code) = nullptr;
  bool (*anyKeyDown)() = nullptr;
  u32 (*keySlotCode)(u32 slot) = nullptr;
  void (*quitFromTitle)() = nullptr;

  // No buttons by default, so a menu under test sees no decide press through this mask until the
  // entry is set.
  u32 DecideButtonMask() override { return decideButtonMask ? decideButtonMask() : 0u; }
  bool IsKeyDown(u32 code) override { return isKeyDown && isKeyDown(code); }
  bool AnyKeyDown() override { return anyKeyDown && anyKeyDown(); }
  u32 KeySlotCode(u32 slot) override { return keySlotCode ? keySlotCode(slot) : 0u; }
  void QuitFromTitle() override {
    if (quitFromTitle) quitFromTitle();
  }
};

struct MenuScenesFake final : IMenuScenes {
  const SUiSpriteRecord* (*customCharaPortrait)() = nullptr;
  void (*refreshSceneRenderSettings)(u32 flag) = nullptr;
  IMenuPortraitScene* (*portraitScene)() = nullptr;
  IMenuModelPreview* (*modelPreview)() = nullptr;

  const SUiSpriteRecord* CustomCharaPortrait() override {
    return customCharaPortrait ? customCharaPortrait() : nullptr;
  }
  void RefreshSceneRenderSettings(u32 flag) override {
    if (refreshSceneRenderSettings) refreshSceneRenderSettings(flag);
  }
  // May return null, as may ModelPreview. A test that needs the scene returns a pointer to an
  // object that outlives the menu's use of it.
  IMenuPortraitScene* PortraitScene() override { return portraitScene ? portraitScene() : nullptr; }
  IMenuModelPreview* ModelPreview() override { return modelPreview ? modelPreview() : nullptr; }
};

struct MenuWarMapFake final : IMenuWarMap {
  bool (*moveMapCamera)(f32 x, f32 y, f32 z, f32 seconds) = nullptr;
  void (*setMapIconShown)(i32 place, u32 shown) = nullptr;
  void (*focusMapIcon)(i32 place) = nullptr;

  // Unset, the move is reported as not done and the coordinates are dropped.
  bool MoveMapCamera(f32 x, f32 y, f32 z, f32 seconds) override {
    return moveMapCamera && moveMapCamera(x, y, z, seconds);
  }
  void SetMapIconShown(i32 place, u32 shown) override {
    if (setMapIconShown) setMapIconShown(place, shown);
  }
  void FocusMapIcon(i32 place) override {
    if (focusMapIcon) focusMapIcon(place);
  }
};

// The entries do not know of each other. Setting playerSlotCount to return 2 does not make
// PlayerSlotChara or PlayerCharaRecord answer for slot 1, so a two-player test sets the related
// entries together, over shared statics.
struct MenuPlayerSlotsFake final : IMenuPlayerSlots {
  u32 (*gameModeWord)() = nullptr;
  u32 (*playerSlotChara)(u32 slot) = nullptr;
  u32 (*playerSlotOfPad)(u32 entry) = nullptr;
  u32 (*playerSlotCount)() = nullptr;
  const CPlayerCharaRecord* (*playerCharaRecord)(u32 slot) = nullptr;
  bool (*copyPlayerCharaRecord)(u32 slot, CPlayerCharaRecord* out) = nullptr;
  void (*syncPlayerCharaRecord)(u32 slot, u32 chara) = nullptr;
  bool (*ownSlotRecordOnly)() = nullptr;
  void (*markPlayerCharaFlag)(u32 slot, u32 bit) = nullptr;
  void (*writeBattleItemSetCopy)(u32 set, u32 place, u32 id) = nullptr;
  void (*writeChosenItemSetCopy)(u32 set) = nullptr;

  u32 GameModeWord() override { return gameModeWord ? gameModeWord() : 0u; }
  u32 PlayerSlotChara(u32 slot) override {
    // Reads as three cases: a set entry answers for all slots; otherwise slot 0 asks
    // menu::FirstPartyChara() at each call, so it follows changes there; any other slot gives 70.
    return playerSlotChara ? playerSlotChara(slot) : slot == 0 ? menu::FirstPartyChara() : 70u;
  }
  // Unset, pads 0 and 1 map to the slot of the same number and entry 2 or above gives ~0u.
  u32 PlayerSlotOfPad(u32 entry) override { return playerSlotOfPad ? playerSlotOfPad(entry) : entry < 2 ? entry : ~0u; }
  u32 PlayerSlotCount() override { return playerSlotCount ? playerSlotCount() : 1u; }
  const CPlayerCharaRecord* PlayerCharaRecord(u32 slot) override {
    return playerCharaRecord ? playerCharaRecord(slot) : nullptr;
  }
  bool CopyPlayerCharaRecord(u32 slot, CPlayerCharaRecord* out) override {
    // Does not fall back on playerCharaRecord: with just that entry set, this still returns false
    // and leaves `out` unwritten.
    return copyPlayerCharaRecord && copyPlayerCharaRecord(slot, out);
  }
  void SyncPlayerCharaRecord(u32 slot, u32 chara) override {
    if (syncPlayerCharaRecord) syncPlayerCharaRecord(slot, chara);
  }
  bool OwnSlotRecordOnly() override { return ownSlotRecordOnly && ownSlotRecordOnly(); }
  void MarkPlayerCharaFlag(u32 slot, u32 bit) override {
    if (markPlayerCharaFlag) markPlayerCharaFlag(slot, bit);
  }
  void WriteBattleItemSetCopy(u32 set, u32 place, u32 id) override {
    if (writeBattleItemSetCopy) writeBattleItemSetCopy(set, place, id);
  }
  void WriteChosenItemSetCopy(u32 set) override {
    if (writeChosenItemSetCopy) writeChosenItemSetCopy(set);
  }
};

struct MenuRunningBattleFake final : IMenuRunningBattle {
  // The array length is part of the type, so an entry must take exactly eight words; the same
  // holds for the 130 of materialSnapshot.
  u32 (*hudMapPins)(u32 (&out)[8]) = nullptr;
  IMenuBattle* (*battle)() = nullptr;
  IMenuBattleMap* (*battleMap)() = nullptr;
  i32 (*currentWarIndex)() = nullptr;
  bool (*materialSnapshot)(u16 (&out)[130]) = nullptr;
  u32 (*battlePointsGained)() = nullptr;
  u32 (*battleRewardCounter)() = nullptr;
  IMenuBattleResults* (*battleResults)() = nullptr;

  // Unset, the count is 0 and `out` is not filled, so callers must not read past the returned
  // count.
  u32 HudMapPins(u32 (&out)[8]) override { return hudMapPins ? hudMapPins(out) : 0u; }
  // To run a menu on a CFakeMenuBattle, set the entry to a function that returns the address of a
  // static one. BattleMap works the same way with CFakeMenuBattleMap.
  IMenuBattle* Battle() override { return battle ? battle() : nullptr; }
  IMenuBattleMap* BattleMap() override { return battleMap ? battleMap() : nullptr; }
  // -1 stands for no war, since 0 is a valid index into the war tables.
  i32 CurrentWarIndex() override { return currentWarIndex ? currentWarIndex() : -1; }
  bool MaterialSnapshot(u16 (&out)[130]) override { return materialSnapshot && materialSnapshot(out); }
  u32 BattlePointsGained() override { return battlePointsGained ? battlePointsGained() : 0u; }
  u32 BattleRewardCounter() override { return battleRewardCounter ? battleRewardCounter() : 0u; }
  IMenuBattleResults* BattleResults() override { return battleResults ? battleResults() : nullptr; }
};

struct MenuWarEventsFake final : IMenuWarEvents {
  void (*releaseWarEventLists)() = nullptr;
  bool (*loadWarEventData)(const u8* data, u32 size) = nullptr;
  bool (*composeWarGoal)(u32 goal, u32 firstGoal, SMenuGoalText* out) = nullptr;
  u32 (*warGoalState)(u32 goal) = nullptr;
  u32 (*warGoalKind)(u32 goal) = nullptr;

  void ReleaseWarEventLists() override {
    if (releaseWarEventLists) releaseWarEventLists();
  }
  bool LoadWarEventData(const u8* data, u32 size) override { return loadWarEventData && loadWarEventData(data, size); }
  // On false `out` keeps what the caller had in it, both for an unset entry and for one that
  // returns without writing.
  bool ComposeWarGoal(u32 goal, u32 firstGoal, SMenuGoalText* out) override {
    return composeWarGoal && composeWarGoal(goal, firstGoal, out);
  }
  u32 WarGoalState(u32 goal) override { return warGoalState ? warGoalState(goal) : 0u; }
  u32 WarGoalKind(u32 goal) override { return warGoalKind ? warGoalKind(goal) : 0u; }
};

struct MenuFieldFake final : IMenuField {
  bool (*requestSequenceType15)(i32 priority) = nullptr;
  bool (*requestSequenceType4)(i32 priority) = nullptr;
  u32 (*cafeVisitChara)() = nullptr;
  void (*setCafeVisitChara)(u32 chara) = nullptr;
  u32 (*fieldEventChara)() = nullptr;
  void (*requestFieldSwitch)() = nullptr;
  bool (*isFieldSwitchAllowed)() = nullptr;
  u32 (*playerCharacterCount)() = nullptr;

  bool RequestSequenceType15(i32 priority) override { return requestSequenceType15 && requestSequenceType15(priority); }
  bool RequestSequenceType4(i32 priority) override { return requestSequenceType4 && requestSequenceType4(priority); }
  // Not linked to SetCafeVisitChara: a value set there comes back here just when a test gives both
  // entries one shared static.
  u32 CafeVisitChara() override { return cafeVisitChara ? cafeVisitChara() : 70u; }
  void SetCafeVisitChara(u32 chara) override {
    if (setCafeVisitChara) setCafeVisitChara(chara);
  }
  u32 FieldEventChara() override { return fieldEventChara ? fieldEventChara() : 70u; }
  void RequestFieldSwitch() override {
    if (requestFieldSwitch) requestFieldSwitch();
  }
  bool IsFieldSwitchAllowed() override { return isFieldSwitchAllowed && isFieldSwitchAllowed(); }
  u32 PlayerCharacterCount() override { return playerCharacterCount ? playerCharacterCount() : 1u; }
};

// One fake of each role.
struct MenuRoleFakes {
  MenuSoundFake sound;
  MenuShellFake shell;
  MenuScenesFake scenes;
  MenuWarMapFake warMap;
  MenuPlayerSlotsFake playerSlots;
  MenuRunningBattleFake battle;
  MenuWarEventsFake warEvents;
  MenuFieldFake field;
};

// The fakes the menus' roles point at once a test asks for them. Empty
// fakes answer as the missing roles do; roles that were cleared (or pointed
// elsewhere) get empty fakes again, as clearing the services cleared every
// entry.
inline MenuRoleFakes& UseMenuFakes() {
  // One object for the whole program, even when several source files include this header, since
  // the function is inline. Its address never changes, so g_MenuServices can hold pointers into
  // it.
  static MenuRoleFakes fakes;
  SMenuServices& s = g_MenuServices;
  // All eight roles must still point here for the entries to be kept. If a test clears just
  // `sound`, the next call also drops a playerSlotCount set before, and PlayerSlotCount answers 1
  // again. A new role needs a line in this test and in the assignments below.
  if (s.sound == &fakes.sound && s.shell == &fakes.shell && s.scenes == &fakes.scenes && s.warMap == &fakes.warMap &&
      s.playerSlots == &fakes.playerSlots && s.battle == &fakes.battle && s.warEvents == &fakes.warEvents &&
      s.field == &fakes.field)
    return fakes;
  // Assigning in place nulls the entries but keeps the addresses, so references from earlier calls
  // stay valid. Entries written through such a reference after the services were cleared are lost
  // here; call UseMenuFakes again before setting them.
  fakes = MenuRoleFakes{};
  s.sound = &fakes.sound;
  s.shell = &fakes.shell;
  s.scenes = &fakes.scenes;
  s.warMap = &fakes.warMap;
  s.playerSlots = &fakes.playerSlots;
  s.battle = &fakes.battle;
  s.warEvents = &fakes.warEvents;
  s.field = &fakes.field;
  return fakes;
}

// The battle results as a result-page test fills them: every query it does
// not answer itself answers "none".
class MenuBattleResultsDefaults : public IMenuBattleResults {
 public:
  // A test derives from this class, overrides what it needs and hands the object out through the
  // battleResults entry of MenuRunningBattleFake.
  u32 ResultCode() override { return 8; }
  u32 ScenarioMissionCount() override { return 0; }
  bool ObtainedSkills() override { return false; }
  bool MaterialGained() override { return false; }
  SMenuGradeResult GradeResult() override { return {}; }
  // Bonuses, achievements and stage rewards are dropped without a record; a test that checks them
  // overrides these methods and counts.
  void AddGradeBonus() override {}
  void CountBestGradeAchievements(i32 /*stage*/, u32 /*grade*/) override {}
  u32 RewardTotal() override { return 0; }
  // Sets the count and leaves the rest of the tables as the caller passed them, so the rows hold
  // nothing to read.
  void MissionTables(SMenuMissionTables& out) override { out.count = 0; }
  bool RewardBoosted(u32 /*slot*/) override { return false; }
  void AddStageReward(u32 /*slot*/) override {}
  // 70 is also what the unset character queries above answer, so the default results and roles
  // agree.
  u32 PlayerCharacter(u32 /*slot*/) override { return 70; }
  bool GrowthRecord(u32 /*position*/, CCharaGrowth& /*out*/) override { return false; }
  bool RosterRecordBefore(u32 /*chara*/, CCharaGrowth& /*out*/) override { return false; }
  u32 ObtainedSkillList(SMenuObtainedSkill (&/*out*/)[kObtainedSkills]) override { return 0; }
  bool ExtraSkill(SMenuObtainedSkill& /*out*/) override { return false; }
  u32 MoneyGain() override { return 0; }
  u32 SkillCompensation() override { return 0; }
  // -1 keeps an absent level apart from level 0.
  i32 StartGoalLevel(u32 /*row*/, u32 /*goal*/) override { return -1; }
};

}  // namespace test
