/*
 * Scripts the answers the HUD gets from its services, so a test can run it without the real ones.
 * A call travels from a hud:: function through g_HudServices to a fake, then to the function
 * pointer the test has set, or to a fixed answer when that pointer is null. The fakes live in one
 * static set shared by the whole program: UseHudFakes connects it, ResetHudFakes also empties it,
 * and entries otherwise carry over from one test to the next. Map and unit data work by
 * inheritance instead: a test derives from a defaults class and overrides the queries it needs.
 */
#pragma once
// The HUD's roles as tests and fuzz targets fill them: each call goes to the
// entry of its name, and a null entry gives what the HUD does without the
// role.
#include "game/hud/hud_services.h"

namespace test {

struct HudSoundFake final : IHudSound {
  // Entries are plain function pointers, so a lambda fits only if it captures nothing; whatever it
  // records has to sit in static or global variables. The same holds for the other fakes.
  bool (*requestVoice)(u32 channel, i32 id) = nullptr;
  void (*stopVoice)(u32 channel, u32 fadeMs, bool cancel) = nullptr;
  bool (*isVoiceBusy)(u32 channel) = nullptr;
  bool (*isVoiceStreamBusy)() = nullptr;
  bool (*isVoicePlaying)(u32 channel) = nullptr;
  void (*fadeInVoice)(u32 channel, f32 seconds) = nullptr;
  void (*pauseAllSound)(bool withVoice) = nullptr;
  void (*resumeAllSound)() = nullptr;

  // The && tests the pointer before calling through it, so a null entry yields false: a request is
  // refused, and the busy and playing queries below report silence. Code that waits for a voice to
  // finish therefore does not wait at all on an empty fake.
  bool RequestVoice(u32 channel, i32 id) override { return requestVoice && requestVoice(channel, id); }
  void StopVoice(u32 channel, u32 fadeMs, bool cancel) override {
    if (stopVoice) stopVoice(channel, fadeMs, cancel);
  }
  bool IsVoiceBusy(u32 channel) override { return isVoiceBusy && isVoiceBusy(channel); }
  bool IsVoiceStreamBusy() override { return isVoiceStreamBusy && isVoiceStreamBusy(); }
  bool IsVoicePlaying(u32 channel) override { return isVoicePlaying && isVoicePlaying(channel); }
  void FadeInVoice(u32 channel, f32 seconds) override {
    if (fadeInVoice) fadeInVoice(channel, seconds);
  }
  void PauseAllSound(bool withVoice) override {
    if (pauseAllSound) pauseAllSound(withVoice);
  }
  void ResumeAllSound() override {
    if (resumeAllSound) resumeAllSound();
  }
};

struct HudGameDataFake final : IHudGameData {
  void (*personDisplayName)(u32 person, char* out, u32 outSize) = nullptr;
  const SUiSpriteRecord* (*personIconImage)(u32 person, u32 variant) = nullptr;
  const SUiSpriteRecord* (*personPortrait)(u32 person, u32 variant) = nullptr;
  u32 (*customBodyIndex)(u32 person) = nullptr;
  u8 (*scenarioEntryByte)(u32 n) = nullptr;
  void (*scenarioGaugeThresholds)(u32* first, u32* second) = nullptr;
  u32 (*scenarioBattleLength)(u32 scenarioId) = nullptr;
  const char* (*hudText)(u32 which, u32 n) = nullptr;
  bool (*goalInfo)(u32 row, u32 goal, SHudGoalInfo* out) = nullptr;
  void (*tipRecord)(u32 tip, u8* displayKind, u8* alternative) = nullptr;
  i32 (*titleCategory)() = nullptr;
  u32 (*currentAreaIndex)() = nullptr;
  u32 (*modeRecordIndex)() = nullptr;
  bool (*modeRecord)(u32 index, u32* score, u8 medals[3]) = nullptr;

  // With a null entry the buffer is left as it came in. That is enough when the call arrives
  // through hud::PersonDisplayName, which has already made it an empty string; a test calling the
  // fake directly has to initialise the buffer itself.
  void PersonDisplayName(u32 person, char* out, u32 outSize) override {
    if (personDisplayName) personDisplayName(person, out, outSize);
  }
  const SUiSpriteRecord* PersonIconImage(u32 person, u32 variant) override {
    return personIconImage ? personIconImage(person, variant) : nullptr;
  }
  const SUiSpriteRecord* PersonPortrait(u32 person, u32 variant) override {
    return personPortrait ? personPortrait(person, variant) : nullptr;
  }
  u32 CustomBodyIndex(u32 person) override { return customBodyIndex ? customBodyIndex(person) : 0; }
  u8 ScenarioEntryByte(u32 n) override { return scenarioEntryByte ? scenarioEntryByte(n) : 0; }
  // Writes nothing when the entry is null, so the caller sees the zeros
  // hud::ScenarioGaugeThresholds stored beforehand. A test's function may likewise set just one of
  // the two and leave the other at 0.
  void ScenarioGaugeThresholds(u32* first, u32* second) override {
    if (scenarioGaugeThresholds) scenarioGaugeThresholds(first, second);
  }
  u32 ScenarioBattleLength(u32 scenarioId) override {
    return scenarioBattleLength ? scenarioBattleLength(scenarioId) : 0;
  }
  // Null here does not reach the HUD's drawing code: hud::HudText treats null and an empty string
  // alike and falls back to its built-in text. A test that wants to see a line vanish cannot do it
  // by returning "" for a kind that has such a fallback.
  const char* HudText(u32 which, u32 n) override { return hudText ? hudText(which, n) : nullptr; }
  bool GoalInfo(u32 row, u32 goal, SHudGoalInfo* out) override { return goalInfo && goalInfo(row, goal, out); }
  // An empty entry keeps what hud::TipRecord preset, a display kind of 0 and an alternative of
  // 255.
  void TipRecord(u32 tip, u8* displayKind, u8* alternative) override {
    if (tipRecord) tipRecord(tip, displayKind, alternative);
  }
  i32 TitleCategory() override { return titleCategory ? titleCategory() : -1; }  // no title card
  // Zero would be a poor default, as it could be taken for a real area. The 13 has to stay equal
  // to the fallback in hud::CurrentAreaIndex, or an empty fake and a missing role would answer
  // differently.
  u32 CurrentAreaIndex() override { return currentAreaIndex ? currentAreaIndex() : 13; }  // no gauge
  u32 ModeRecordIndex() override { return modeRecordIndex ? modeRecordIndex() : 0; }
  // The medals parameter is really a pointer despite the [3], so the compiler does not check the
  // length: a test's function must write no more than three bytes.
  bool ModeRecord(u32 index, u32* score, u8 medals[3]) override {
    return modeRecord && modeRecord(index, score, medals);
  }
};

struct HudShellFake final : IHudShell {
  u32 (*onlineStatus)() = nullptr;
  u32 (*decideButtonMask)() = nullptr;
  // The shell's actions return nothing, so a test that wants to know whether one ran has to set
  // the entry and count calls in it; with a null entry the call leaves no trace.
  void (*setPlayerMapping)(u32 player, u32 shared, u32 flag) = nullptr;
  bool (*menuResourcesLoading)() = nullptr;
  void (*unloadMenuResources)() = nullptr;
  void (*flushBackReads)() = nullptr;

  u32 OnlineStatus() override { return onlineStatus ? onlineStatus() : 0; }
  // The 0 is turned into 4 by hud::DecideButtonMask, which in turn makes hud::CancelButtonMask
  // give 8. To test the swapped layout, return 8 here: decide is then 8 and cancel 4.
  u32 DecideButtonMask() override { return decideButtonMask ? decideButtonMask() : 0; }  // 0: decide on 4
  void SetPlayerMapping(u32 player, u32 shared, u32 flag) override {
    if (setPlayerMapping) setPlayerMapping(player, shared, flag);
  }
  bool MenuResourcesLoading() override { return menuResourcesLoading && menuResourcesLoading(); }
  void UnloadMenuResources() override {
    if (unloadMenuResources) unloadMenuResources();
  }
  void FlushBackReads() override {
    if (flushBackReads) flushBackReads();
  }
};

struct HudAwardsFake final : IHudAwards {
  // The fake stores no award states. After SetAwardState(3, 1), AwardState(3) still gives 0 unless
  // the test's two functions share a variable. In the same way ClearPendingAward does not change
  // what PendingAward returns, so a test that loops until nothing is pending must make its own
  // entry return -1 after the clear.
  u8 (*awardState)(u32 award) = nullptr;
  void (*setAwardState)(u32 award, u8 state) = nullptr;
  i32 (*pendingAward)() = nullptr;
  void (*clearPendingAward)() = nullptr;

  u8 AwardState(u32 award) override { return awardState ? awardState(award) : 0; }
  void SetAwardState(u32 award, u8 state) override {
    if (setAwardState) setAwardState(award, state);
  }
  i32 PendingAward() override { return pendingAward ? pendingAward() : -1; }  // none
  void ClearPendingAward() override {
    if (clearPendingAward) clearPendingAward();
  }
};

struct HudMapMarkersFake final : IHudMapMarkers {
  // Entering or leaving large mode does not change what IsMapLargeMode reports, since the three
  // entries know nothing of each other. A test that follows the mode needs one static flag that
  // enterMapLargeMode sets, leaveMapLargeMode clears and isMapLargeMode returns.
  void (*enterMapLargeMode)() = nullptr;
  bool (*isMapLargeMode)() = nullptr;
  void (*leaveMapLargeMode)() = nullptr;
  void (*setMapRect)(f32 x, f32 y, f32 w, f32 h) = nullptr;
  void (*addMapMarker)(f32 x, f32 z, u32 colour, u32 style) = nullptr;
  void (*addMapGrowingPing)(f32 x, f32 z, u32 style) = nullptr;
  void (*addMapShrinkingPing)(f32 x, f32 z, u32 style) = nullptr;
  bool (*officerMapPosition)(u32 officer, f32* x, f32* z, u32* force) = nullptr;
  bool (*troopMapPosition)(u32 troop, u32 lookup, f32* x, f32* z) = nullptr;
  bool (*forceLeaderPosition)(u32 force, f32* x, f32* z) = nullptr;
  void (*setForceRoute)(u32 force, f32 fromX, f32 fromZ, f32 toX, f32 toZ) = nullptr;
  void (*setWorldMarkers)(u32 list, u32 kind, const i32* values, u32 count) = nullptr;
  const SHudEventMarkerSet* (*eventMarkerSet)(u32 n) = nullptr;

  void EnterMapLargeMode() override {
    if (enterMapLargeMode) enterMapLargeMode();
  }
  bool IsMapLargeMode() override { return isMapLargeMode && isMapLargeMode(); }
  void LeaveMapLargeMode() override {
    if (leaveMapLargeMode) leaveMapLargeMode();
  }
  void SetMapRect(f32 x, f32 y, f32 w, f32 h) override {
    if (setMapRect) setMapRect(x, y, w, h);
  }
  void AddMapMarker(f32 x, f32 z, u32 colour, u32 style) override {
    if (addMapMarker) addMapMarker(x, z, colour, style);
  }
  void AddMapGrowingPing(f32 x, f32 z, u32 style) override {
    if (addMapGrowingPing) addMapGrowingPing(x, z, style);
  }
  void AddMapShrinkingPing(f32 x, f32 z, u32 style) override {
    if (addMapShrinkingPing) addMapShrinkingPing(x, z, style);
  }
  // On a null entry this and the two position queries below return false and leave the outputs
  // unwritten, so the coordinates mean something only after a true result.
  bool OfficerMapPosition(u32 officer, f32* x, f32* z, u32* force) override {
    return officerMapPosition && officerMapPosition(officer, x, z, force);
  }
  bool TroopMapPosition(u32 troop, u32 lookup, f32* x, f32* z) override {
    return troopMapPosition && troopMapPosition(troop, lookup, x, z);
  }
  bool ForceLeaderPosition(u32 force, f32* x, f32* z) override {
    return forceLeaderPosition && forceLeaderPosition(force, x, z);
  }
  void SetForceRoute(u32 force, f32 fromX, f32 fromZ, f32 toX, f32 toZ) override {
    if (setForceRoute) setForceRoute(force, fromX, fromZ, toX, toZ);
  }
  // Passes the values pointer straight on without copying the array. A test's function that wants
  // to check the values later should copy count of them during the call, as the array belongs to
  // the caller.
  void SetWorldMarkers(u32 list, u32 kind, const i32* values, u32 count) override {
    if (setWorldMarkers) setWorldMarkers(list, kind, values, count);
  }
  const SHudEventMarkerSet* EventMarkerSet(u32 n) override { return eventMarkerSet ? eventMarkerSet(n) : nullptr; }
};

struct HudBattleRulesFake final : IHudBattleRules {
  void (*expireIdleWindowTimers)() = nullptr;
  void (*startTargetFade)() = nullptr;
  bool (*missionEndsBriefingLayout)() = nullptr;
  // The queries that return bool use it to say whether the outputs were filled. A test's function
  // that returns true should therefore write each output, because this fake supplies no values of
  // its own.
  bool (*effectTimer)(u32 k, f32* remaining, f32* total) = nullptr;
  bool (*playerReadout)(u32 player, SHudPlayerReadout* out) = nullptr;
  void (*postBattleEvent)(u32 kind, const u8* block, u32 size) = nullptr;
  bool (*playerCamera)(u32 player, f32 viewProjection[16], f32 eye[3]) = nullptr;
  bool (*troopLeaderLife)(const CTroop* troop, f32* life, f32* maxLife) = nullptr;
  void (*troopDisplayName)(const CTroop* troop, char* out, u32 outSize) = nullptr;
  bool (*stagePointValue)(u32 point, i32* value, i32* maxValue) = nullptr;
  bool (*firstEventWord)(u32 word, u32* out) = nullptr;

  void ExpireIdleWindowTimers() override {
    if (expireIdleWindowTimers) expireIdleWindowTimers();
  }
  void StartTargetFade() override {
    if (startTargetFade) startTargetFade();
  }
  bool MissionEndsBriefingLayout() override { return missionEndsBriefingLayout && missionEndsBriefingLayout(); }
  bool EffectTimer(u32 k, f32* remaining, f32* total) override {
    return effectTimer && effectTimer(k, remaining, total);
  }
  bool PlayerReadout(u32 player, SHudPlayerReadout* out) override {
    return playerReadout && playerReadout(player, out);
  }
  // The block is raw bytes with its length in size, forwarded untouched. Without an entry the
  // event is dropped, so a test that expects one must set postBattleEvent before the HUD code
  // runs.
  void PostBattleEvent(u32 kind, const u8* block, u32 size) override {
    if (postBattleEvent) postBattleEvent(kind, block, size);
  }
  bool PlayerCamera(u32 player, f32 viewProjection[16], f32 eye[3]) override {
    return playerCamera && playerCamera(player, viewProjection, eye);
  }
  bool TroopLeaderLife(const CTroop* troop, f32* life, f32* maxLife) override {
    return troopLeaderLife && troopLeaderLife(troop, life, maxLife);
  }
  void TroopDisplayName(const CTroop* troop, char* out, u32 outSize) override {
    if (troopDisplayName) troopDisplayName(troop, out, outSize);
  }
  bool StagePointValue(u32 point, i32* value, i32* maxValue) override {
    return stagePointValue && stagePointValue(point, value, maxValue);
  }
  bool FirstEventWord(u32 word, u32* out) override { return firstEventWord && firstEventWord(word, out); }
};

struct HudSupportCallFake final : IHudSupportCall {
  u32 (*battleConstant)(u32 word) = nullptr;
  // No balance is kept here: SpendCallPoints(30) does not lower what CallPoints returns. A test of
  // spending lets both functions work on one static counter, say 100 before the call and 70 after
  // it. The cut-in pair is just as separate, so starting one does not make IsCallCutInRunning
  // true.
  u32 (*callPoints)() = nullptr;
  u32 (*spendCallPoints)(u32 cost) = nullptr;
  void (*startCallCutIn)() = nullptr;
  bool (*isCallCutInRunning)() = nullptr;
  void (*raiseOrderActive)() = nullptr;
  void (*clearOrderActive)() = nullptr;

  u32 BattleConstant(u32 word) override { return battleConstant ? battleConstant(word) : 0; }
  u32 CallPoints() override { return callPoints ? callPoints() : 0; }
  u32 SpendCallPoints(u32 cost) override { return spendCallPoints ? spendCallPoints(cost) : 0; }
  void StartCallCutIn() override {
    if (startCallCutIn) startCallCutIn();
  }
  bool IsCallCutInRunning() override { return isCallCutInRunning && isCallCutInRunning(); }
  void RaiseOrderActive() override {
    if (raiseOrderActive) raiseOrderActive();
  }
  void ClearOrderActive() override {
    if (clearOrderActive) clearOrderActive();
  }
};

// One fake of each role the tests fill (the field pages keep the HUD's own
// stand-ins).
struct HudRoleFakes {
  // The fakes are held by value, so their addresses are those of the enclosing object. Assigning a
  // fresh HudRoleFakes over it replaces the entries but moves nothing, which is why the role
  // pointers survive a reset.
  HudSoundFake sound;
  HudGameDataFake gameData;
  HudShellFake shell;
  HudAwardsFake awards;
  HudMapMarkersFake markers;
  HudBattleRulesFake rules;
  HudSupportCallFake support;
};

// The fakes the HUD's roles point at once a test asks for them. Empty fakes
// answer as the missing roles do; roles that were cleared (or pointed
// elsewhere) get empty fakes again, as clearing the services cleared every
// entry.
inline HudRoleFakes& UseHudFakes() {
  // Being a static local of an inline function, this is a single object for the whole program even
  // when several source files include the header. It outlives each test, so g_HudServices is not
  // left pointing at a dead fake when a test returns.
  static HudRoleFakes fakes;
  SHudServices& s = g_HudServices;
  // Entries are kept only if all seven roles still point here, so a test may call this repeatedly
  // while filling its fakes. One difference is enough to empty the whole set: after s.sound =
  // nullptr, the next call also drops the entries of gameData and the other five. Any role added
  // to HudRoleFakes needs a line both in this test and in the assignments below.
  if (s.sound == &fakes.sound && s.gameData == &fakes.gameData && s.shell == &fakes.shell &&
      s.awards == &fakes.awards && s.markers == &fakes.markers && s.rules == &fakes.rules &&
      s.support == &fakes.support)
    return fakes;
  fakes = HudRoleFakes{};
  s.sound = &fakes.sound;
  s.gameData = &fakes.gameData;
  s.shell = &fakes.shell;
  s.awards = &fakes.awards;
  s.markers = &fakes.markers;
  s.rules = &fakes.rules;
  s.support = &fakes.support;
  return fakes;
}

// Empty fakes, the roles pointed at them.
inline HudRoleFakes& ResetHudFakes() {
  HudRoleFakes& fakes = UseHudFakes();
  // Needed for the case where the roles were already connected: UseHudFakes then returns at once
  // with the old entries still set. References a test took earlier stay valid and see the emptied
  // entries.
  fakes = HudRoleFakes{};
  return fakes;
}

// A battle map's data as a test or benchmark fills it: every query it does
// not answer itself answers "none" (no stage map, route grid or area map).
class HudMapDataDefaults : public IHudMapData {
 public:
  // Counts and lookups agree with each other: none counted, none found. A subclass that raises a
  // count should override the matching getter too, or a loop over the count will receive null
  // officers or forces, or false for each point.
  u32 GetOfficerCount() override { return 0; }
  const COfficer* GetOfficer(u32) override { return nullptr; }
  bool GetTroopMember(const CTroop* /*troop*/, u32 /*n*/, SHudTroopMember*) override { return false; }
  u32 GetForceCount() override { return 0; }
  const CForce* GetForce(u32) override { return nullptr; }
  bool GetForcePosition(u32 /*force*/, f32* /*x*/, f32* /*z*/) override { return false; }
  bool HasStageMap() override { return false; }
  u32 GetPointCount() override { return 0; }
  bool GetPoint(u32, SHudStagePoint*) override { return false; }
  bool GetPointCell(u32 /*point*/, u32 /*n*/, u8* /*x*/, u8* /*y*/) override { return false; }
  // Answers with the dedicated no-point value rather than 0, because points are addressed by
  // unsigned numbers and 0 could be the first of them.
  u32 GetCellPoint(u32 /*x*/, u32 /*y*/) override { return kHudNoPoint; }
  u32 GetMapCellMarker(u32 /*kind*/, u32 /*x*/, u32 /*y*/) override { return 0; }
  u32 GetStagePointState(u32 /*kind*/, u32 /*point*/) override { return 0; }
  bool IsPointCellBlocked(u32) override { return false; }
  bool HasRouteGrid() override { return false; }
  // Leaves both sizes unwritten. Code under test has to ask HasRouteGrid first or initialise its
  // variables; GetRouteEntry below treats its mask and distance the same way.
  void GetRouteGridSize(u32*, u32*) override {}
  bool GetRouteCell(i32 /*x*/, i32 /*y*/, SHudRouteCell*) override { return false; }
  bool IsRouteGridRebuilding() override { return false; }
  void GetRouteEntry(i32 /*fromX*/, i32 /*fromY*/, i32 /*toX*/, i32 /*toY*/, u32 /*layer*/,
                     u32* /*mask*/, u32* /*distance*/) override {}
  bool StepRouteCell(i32 /*x*/, i32 /*y*/, u32 /*direction*/, i32* /*outX*/, i32* /*outY*/) override { return false; }
  bool CanRouteStep(i32 /*x*/, i32 /*y*/, u32 /*direction*/, u32 /*layer*/) override { return false; }
  bool HasAreaMap() override { return false; }
  // Area lookups signal failure with -1, since the result is a signed number in which 0 could be a
  // real area. The two conversions further down do so as well and leave their output coordinates
  // unwritten.
  i32 FindAreaAt(f32, f32) override { return -1; }
  i32 FindAreaAtMapPos(f32, f32) override { return -1; }
  i32 ConvertWorldToAreaMap(f32 /*x*/, f32 /*z*/, f32* /*outX*/, f32* /*outZ*/) override { return -1; }
  i32 TransformToAreaMap(f32 /*x*/, f32 /*z*/, f32* /*outX*/, f32* /*outZ*/) override { return -1; }
  f32 GetAreaRotationAt(f32, f32) override { return 0.0f; }
  bool IsAreaCellInRoom(i32, i32) override { return false; }
  bool IsAreaCellRoomOpen(i32, i32) override { return false; }
  bool IsFogBitSet(u32, u32) override { return false; }
  void ClearFogBit(u32, u32) override {}
  void UpdateExplorationProgress() override {}
  u16 GetScenarioMapId(u32) override { return 0; }
  i32 GetSightRadius() override { return -1; }
  u32 GetCurrentStageNumber() override { return 0; }
  bool GetSiteObject(u32 /*n*/, SHudSiteObject*, bool* /*shown*/) override { return false; }
  bool IsWorldSiteShown(u32) override { return false; }
  bool IsWorldSitePending(u32) override { return false; }
  bool IsWorldSiteComplete(u32) override { return false; }
  const SUiSpriteRecord* GetPlayerPortrait(u32) override { return nullptr; }
};

// The HUD's units as a test or benchmark fills them: no command, reference
// values of 100 and the usual activity radius unless it answers itself.
class HudUnitsDefaults : public IHudUnits {
 public:
  // With no commands, a loop over the units ends before it starts. A subclass that adds some has
  // to override GetCommand, IsActive and ReadLabelUnit along with the count, since their defaults
  // still answer null and false.
  u32 GetCommandCount() override { return 0; }
  const CAiCommand* GetCommand(u32 /*i*/) override { return nullptr; }
  bool IsActive(const CAiCommand* /*command*/) override { return false; }
  bool ReadLabelUnit(const CAiCommand* /*command*/, SHudLabelUnit* /*out*/) override { return false; }
  f32 GetReferenceValue(u32 /*player*/) override { return 100.0f; }
  f32 GetPlayerDistance(u32 /*player*/, const CAiCommand* /*command*/) override { return 100.0f; }
  // The radius is given squared: 4000 * 4000 = 16000000. The default distance of 100 squares to
  // 10000, so a unit counts as well inside the radius unless a test overrides one of the two.
  f32 GetActivityRadiusSq() override { return 16000000.0f; }
  bool GetCharacterAnchor(const CCharacter* /*character*/, f32 /*out*/[3]) override { return false; }
};

}  // namespace test
