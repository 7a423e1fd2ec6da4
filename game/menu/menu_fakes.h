/*
 * Answers the menus' battle and map queries from public fields and keeps what the menus write or
 * ask, so a test can drive both directions. Setters such as SetOfficerMoveGoal change the officer
 * view that GetOfficer copies out, so a menu reads its own order back on its next query. Other
 * writes land in side arrays, counters or request lists that the test reads directly. The
 * eventSystem, textManager and messageLog switches shut off their queries but leave the stored
 * data in place. No method clears the request lists or counters, so a test that reuses a fake
 * resets them itself.
 */
#pragma once
// Test doubles of the menus' services. Install them through g_MenuServices
// in a test's set-up and clear the entries in its tear-down.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/menu/menu_battle.h"

// ---- the field menus' battle -------------------------------------------------------------------
// A scripted battle: officers, goals, texts, the field's war progress copy
// and stage points, all plain fields a test sets.
class CFakeMenuBattle final : public IMenuBattle {
 public:
  struct SOfficer {
    bool present = false;
    SMenuOfficer view{};
    std::string name;
  };

  CFakeMenuBattle() {
    for (u32 n = 0; n < kMenuOfficerCount; ++n) officers[n].name = "officer" + std::to_string(n);
  }

  // Officer n on `side` with a troop at (x, z) (both stored positions).
  SMenuOfficer& PutOfficer(u32 n, i32 side, f32 x, f32 z) {
    // The index is not checked here, so n must be below kMenuOfficerCount. The view starts from
    // defaults on each call, which drops an earlier target or move goal, while the name and the
    // side arrays such as moveMode stay.
    SOfficer& o = officers[n];
    o.present = true;
    o.view = SMenuOfficer{};
    o.view.side = side;
    o.view.hasTroop = 1;
    o.view.positions[0][0] = o.view.positions[1][0] = x;
    o.view.positions[0][1] = o.view.positions[1][1] = z;
    return o.view;
  }
  // Goals are numbered by the order of these calls, from 0. The returned reference points into a
  // vector, so finish editing one goal before the next PutGoal, which may move the storage.
  SMenuGoal& PutGoal(u8 state) {
    SMenuGoal goal{};
    goal.state = state;
    // memset writes the marker into each byte, so all officer and point entries start as unused
    // and a test fills in just the ones it needs.
    std::memset(goal.officers, kMenuGoalIndexNone, sizeof goal.officers);
    std::memset(goal.points, kMenuGoalIndexNone, sizeof goal.points);
    goals.push_back(goal);
    return goals.back();
  }

  bool GetOfficer(u32 officer, SMenuOfficer* out) override {
    if (officer >= kMenuOfficerCount || !officers[officer].present) return false;
    *out = officers[officer].view;
    return true;
  }
  void GetOfficerName(u32 officer, char* out, u32 size) override {
    // A name is given for absent officers too, because `present` is not looked at. An index past
    // the table gives an empty string.
    Copy(officer < kMenuOfficerCount ? officers[officer].name : std::string(), out, size);
  }
  void GetSideName(i32 side, char* out, u32 size) override { Copy("side" + std::to_string(side), out, size); }
  bool HasEventSystem() override { return eventSystem; }
  u32 GetGoalCount() override { return eventSystem ? static_cast<u32>(goals.size()) : 0; }
  bool GetGoal(u32 n, SMenuGoal* out) override {
    if (!eventSystem || n >= goals.size()) return false;
    *out = goals[n];
    return true;
  }
  bool HasTextManager() override { return textManager; }
  bool GetObjectiveText(char* out, u32 size, u32 variant) override {
    // A variant of 2 or more gives empty text but still returns true while the text manager is on.
    // The result tells whether the manager exists, not whether the text was found.
    Copy(textManager && variant < 2 ? objectiveTexts[variant] : std::string(), out, size);
    return textManager;
  }
  bool GetGoalText(char* out, u32 size, u32 goal) override {
    Copy(textManager ? "goal" + std::to_string(goal) : std::string(), out, size);
    return textManager;
  }
  const u8* GetFieldWarProgress(u32 war) override {
    // The pointer leads into the fake's own table, so bytes a test changes later show through a
    // pointer the menu already holds.
    return war < 62 && hasFieldProgress ? fieldProgress[war] : nullptr;
  }
  const u8* GetSavedWarProgress(u32 war) override { return war < 62 && hasSavedProgress ? savedProgress[war] : nullptr; }
  u32 GetFieldFlagWord() override { return fieldFlags; }
  bool GetForceObjectFlags(u32 force, u8* firstFlagByte) override {
    // Force 1 is the one force that can have an object here; for others the call fails and leaves
    // the output byte untouched.
    if (force != 1 || !forceObject) return false;
    *firstFlagByte = forceObjectFlags;
    return true;
  }
  bool HasBattleRewardCounts() override { return rewardCounts; }
  bool HasGatheredMaterials() override { return gatheredMaterials; }
  bool GetStagePoint(u32 point, f32 out[2]) override {
    if (point >= 64 || !stagePoints[point][2]) return false;
    out[0] = stagePoints[point][0];
    out[1] = stagePoints[point][1];
    return true;
  }
  void GetStagePointName(u32 point, char* out, u32 size) override { Copy("point" + std::to_string(point), out, size); }
  bool GetGoalDisplay(u32 goal, SMenuGoalDisplay* out) override {
    // Looked up by goal number and independent of `goals`: a display can exist for a goal that
    // PutGoal never added, and the reverse.
    const auto it = goalDisplays.find(goal);
    if (!eventSystem || it == goalDisplays.end()) return false;
    *out = it->second;
    return true;
  }
  SMenuGoalDisplay& PutGoalDisplay(u32 goal, const std::string& title, const std::string& detail, u8 flag) {
    // A second call for the same goal replaces its display. Map entries do not move, so the
    // returned reference survives later calls for other goals.
    SMenuGoalDisplay& d = goalDisplays[goal];
    d = SMenuGoalDisplay{};
    Copy(title, d.title, sizeof d.title);
    Copy(detail, d.detail, sizeof d.detail);
    d.flag = flag;
    return d;
  }
  bool HasMessageLog() override { return messageLog; }
  bool GetLogEntry(u32 slot, SMenuLogEntry* out) override {
    if (!messageLog || slot >= kMenuLogEntries) return false;
    *out = log[slot];
    return true;
  }
  u32 GetLogWriteIndex() override { return messageLog ? logWriteIndex : 0; }
  const SUiSpriteRecord* GetPersonIcon(u32 person, u32 side) override {
    // The request is recorded before the answer, so it is listed even when personIcon is null.
    iconRequests.push_back({person, side});
    return personIcon;
  }
  const SUiSpriteRecord* GetPersonPortrait(u32 person, u32 variant) override {
    portraitRequests.push_back({person, variant});
    return personPortrait;
  }
  // The ring as the fixture writer lays it out (50 x 416 bytes).
  void LoadLog(const std::vector<u8>& ring, u32 writeIndex) {
    // Clearing first means a ring shorter than the log leaves zeroed entries behind it, not those
    // of an earlier load. Bytes beyond the log's size are ignored by the copy below.
    std::memset(static_cast<void*>(log), 0, sizeof log);
    std::memcpy(static_cast<void*>(log), ring.data(), ring.size() < sizeof log ? ring.size() : sizeof log);
    logWriteIndex = writeIndex;
  }

  bool GetForce(u32 force, SMenuForce* out) override {
    if (force >= 2 || !forcePresent[force]) return false;
    *out = forces[force];
    return true;
  }
  void SetForceOrder(u32 force, u32 order) override {
    if (force < 2) forces[force].order = order;
    // Counts each call, also one with a force outside the table that changed nothing, so a test
    // can catch stray writes.
    ++orderWrites;
  }
  void SetForceTargetCell(u32 force, i32 column, i32 row) override {
    if (force >= 2) return;
    targetCell[force][0] = column;
    targetCell[force][1] = row;
  }
  void SetOfficerTarget(u32 officer, i32 target) override {
    if (officer >= kMenuOfficerCount) return;
    // A negative target clears the flag and stores 0. Target 0 also stores 0 but sets the flag, so
    // hasTarget has to be read before targetOfficer.
    officers[officer].view.hasTarget = target >= 0 ? 1 : 0;
    officers[officer].view.targetOfficer = target >= 0 ? static_cast<u32>(target) : 0;
  }
  void SetOfficerMoveGoal(u32 officer, const f32 goal[2]) override {
    if (officer >= kMenuOfficerCount) return;
    officers[officer].view.moveGoal[0] = goal[0];
    officers[officer].view.moveGoal[1] = goal[1];
  }
  void SetOfficerMoveGoalX(u32 officer, f32 x) override {
    if (officer < kMenuOfficerCount) officers[officer].view.moveGoal[0] = x;
  }
  void SetOfficerMoveWords(u32 officer, u32 mode, u32 second) override {
    if (officer >= kMenuOfficerCount) return;
    // These two words are kept beside the view, so GetOfficer does not report them; a test checks
    // the arrays.
    moveMode[officer] = mode;
    secondMoveWord[officer] = second;
  }
  void SetOfficerRouteDirty(u32 officer, bool dirty) override {
    if (officer < kMenuOfficerCount) routeDirty[officer] = dirty;
  }
  void RaiseOfficerUpdateFlag(u32 officer) override {
    if (officer < kMenuOfficerCount) updateFlag[officer] = true;
  }
  u32 GetCurrentPlayerWord() override { return currentPlayer; }
  // A 50 x 50 grid of walkable cells by default; routeCells overrides.
  bool GetRouteCell(i32 x, i32 z, SMenuRouteCell* out) override {
    // The grid limits come before the overrides: an entry in routeCells at (50, 0) is not reached
    // until routeGridSize is raised above 50.
    if (x < 0 || z < 0 || x >= routeGridSize || z >= routeGridSize) return false;
    // Without an override the cell is built from its position, so cell (3, 7) answers {4, 8, 1,
    // 0}.
    const auto it = routeCells.find({x, z});
    *out = it != routeCells.end() ? it->second : SMenuRouteCell{x + 1, z + 1, 1, 0};
    return true;
  }
  void StopRouteTableBuild() override { ++routeBuildStops; }
  bool GetCursorArea(u32 mapIndex, u8 out[4]) override {
    // A refused request is not recorded, unlike those for icons and portraits, so cursorAreaMaps
    // lists just the answered ones.
    if (!hasCursorArea) return false;
    cursorAreaMaps.push_back(mapIndex);
    std::memcpy(out, cursorArea, 4);
    return true;
  }
  u32 PlayGroupVoice(u32 group, u32 index, u32 variant, f32 pitch) override {
    voices.push_back({group, index, variant, pitch});
    // The handle is the list's size after the push: the first voice gets 1, and handle h belongs
    // to voices[h - 1]. Handle 0 therefore stays free to mean no voice, as IsVoicePlaying expects.
    // Emptying `voices` starts the handles over.
    return static_cast<u32>(voices.size());
  }
  bool IsVoicePlaying(u32 handle) override { return handle != 0 && voicePlaying; }

  struct SVoice {
    u32 group, index, variant;
    f32 pitch;
  };
  bool forcePresent[2] = {};
  SMenuForce forces[2] = {};
  // Starts at -2 so that a test can tell an untouched cell from one written with 0 or -1.
  i32 targetCell[2][2] = {{-2, -2}, {-2, -2}};
  u32 orderWrites = 0;
  u32 moveMode[kMenuOfficerCount] = {};
  u32 secondMoveWord[kMenuOfficerCount] = {};
  bool routeDirty[kMenuOfficerCount] = {};
  bool updateFlag[kMenuOfficerCount] = {};
  u32 currentPlayer = 0;
  i32 routeGridSize = 50;
  std::map<std::pair<i32, i32>, SMenuRouteCell> routeCells;
  u32 routeBuildStops = 0;
  bool hasCursorArea = false;
  u8 cursorArea[4] = {};
  std::vector<u32> cursorAreaMaps;
  std::vector<SVoice> voices;
  bool voicePlaying = false;

  SOfficer officers[kMenuOfficerCount];
  std::vector<SMenuGoal> goals;
  bool eventSystem = true;
  bool textManager = true;
  std::string objectiveTexts[2] = {"objective0", "objective1"};
  bool hasFieldProgress = true;
  u8 fieldProgress[62][kMenuWarProgressBytes] = {};
  // Null by default: the campaign's war records stand.
  bool hasSavedProgress = false;
  u8 savedProgress[62][kMenuWarProgressBytes] = {};
  u32 fieldFlags = 0;
  bool forceObject = true;
  u8 forceObjectFlags = 0;
  bool rewardCounts = false;
  bool gatheredMaterials = false;
  f32 stagePoints[64][3] = {};  // x, z, present
  std::map<u32, SMenuGoalDisplay> goalDisplays;
  bool messageLog = true;
  SMenuLogEntry log[kMenuLogEntries] = {};
  u32 logWriteIndex = 0;
  const SUiSpriteRecord* personIcon = nullptr;
  std::vector<std::pair<u32, u32>> iconRequests;
  const SUiSpriteRecord* personPortrait = nullptr;
  std::vector<std::pair<u32, u32>> portraitRequests;  // {person, variant}

 private:
  static void Copy(const std::string& text, char* out, u32 size) {
    // With no room there is not even space for the terminator, so nothing is written. Otherwise
    // the text is cut to size - 1 characters and terminated: "officer12" into 5 bytes gives
    // "offi".
    if (!size) return;
    std::snprintf(out, size, "%s", text.c_str());
  }
};

// A recording map object: modes, view rectangles, updates and draws in
// order, the three marker lists with their capacities, a linear projection
// (screen = world / 100 + offset) and the HUD's label entries.
class CFakeMenuBattleMap final : public IMenuBattleMap {
 public:
  // `kind` is 0 for markers in listA and listB; the HUD page entries carry the caller's kind.
  struct SMarker {
    f32 position[2];
    i32 kind;
    u32 value;
  };
  static constexpr u32 kListA = 16, kListB = 16, kEntries = 32;

  void SetCompactMode() override { calls.push_back("compact"); }
  void SetFullMode() override { calls.push_back("full"); }
  void SetViewRect(const f32 rect[4]) override {
    std::memcpy(viewRect, rect, sizeof viewRect);
    // The rectangle itself is overwritten by the next call, while `calls` keeps the order of mode
    // and view changes. Updates and draws have lists of their own, so their order against these is
    // not recorded.
    calls.push_back("view");
  }
  void Update(f32 seconds) override { updates.push_back(seconds); }
  void Draw(u32 flag) override { draws.push_back(flag); }
  void WorldToScreen(f32 out[2], const f32 world[2]) override {
    // With an offset of (10, 20), world (2500, -300) lands on screen (35, 17).
    out[0] = world[0] / 100.0f + projectionOffset[0];
    out[1] = world[1] / 100.0f + projectionOffset[1];
  }
  // The index is checked for range but does not select a word: all 12 icons share iconFlags. With
  // iconFlags 5, bits 0 and 2 answer true for each of them. The bit limit also keeps the shift
  // within the 32-bit word.
  bool TestIconFlag(u8 bit, i32 index) override { return index >= 0 && index < 12 && bit < 32 && (iconFlags >> bit & 1) != 0; }
  bool AddMarkerA(const f32 position[2], u32 value) override { return Append(listA, kListA, position, 0, value); }
  bool AddMarkerB(const f32 position[2], u32 value) override { return Append(listB, kListB, position, 0, value); }
  bool AddHudPageEntry(const f32 position[2], i32 kind, u32 value) override {
    return Append(entries, kEntries, position, kind, value);
  }
  void SetRoutePreview(const f32 goal[2], const f32 start[2], u32 slot) override {
    routeGoal[0] = goal[0];
    routeGoal[1] = goal[1];
    routeStart[0] = start[0];
    routeStart[1] = start[1];
    routeSlot = slot;
  }
  u32 GetMapIndex() override { return mapIndex; }
  void GetDrawOffset(f32 out[2]) override {
    out[0] = drawOffset[0];
    out[1] = drawOffset[1];
  }
  void GetLabelEntries(u32 (&out)[kMenuMapLabels]) override { std::memcpy(out, labels, sizeof out); }
  u32 GetRouteWord() override { return routeWord; }
  // Bits are added and stay set; a test assigns routeWord to clear them.
  void RaiseRouteWordBits(u32 bits) override { routeWord |= bits; }

  std::vector<std::string> calls;
  std::vector<f32> updates;
  std::vector<u32> draws;
  f32 viewRect[4] = {};
  std::vector<SMarker> listA, listB, entries;
  f32 projectionOffset[2] = {0.0f, 0.0f};
  u32 iconFlags = 0;
  f32 routeGoal[2] = {}, routeStart[2] = {};
  // All bits set marks that no preview was requested yet, since 0 could be a real slot.
  u32 routeSlot = ~0u;
  u32 mapIndex = 0;
  f32 drawOffset[2] = {0.0f, 0.0f};
  // Eight initialisers for kMenuMapLabels entries: if that constant grows, the added entries start
  // at 0 instead of 0xFFFF unless this list grows too.
  u32 labels[kMenuMapLabels] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  u32 routeWord = 0;

 private:
  static bool Append(std::vector<SMarker>& list, u32 capacity, const f32 position[2], i32 kind, u32 value) {
    // A full list refuses the marker and stays as it was: the 17th AddMarkerA returns false. Menus
    // can thus be tested against the limits.
    if (list.size() >= capacity) return false;
    list.push_back({{position[0], position[1]}, kind, value});
    return true;
  }
};
