#pragma once
// CHudMissionPanel: the mission display at the lower right of the battle
// screen. Shows one of up to 22 missions at a time (title bar, a dot per
// listed mission, counter, time limit, result stamp or warning blink, and an
// emblem for notification missions), rotates through the active ones every
// 3 s, jumps to notification missions at once and removes missions at once or
// 10 s later. What it shows comes from the battle event system through
// IHudMissionSource.
#include "engine/core/utility.h"
#include "game/hud/hud_common.h"
#include "game/hud/hud_officer_rows.h"
#include "game/ui/menu/menu_object.h"

class CHudAnnouncePanel;
class CHudBannerBase;
class CHudBriefingBanner;

// The fields of a mission record the panel reads.
struct SHudMissionRecord {
  static constexpr u8 kNone = 255;
  static constexpr u8 kNoCounter = 23;
  static constexpr u16 kNoWarning = 65535;
  static constexpr u8 kNoResult = 4;
  static constexpr i32 kCellEnd = 0x7FFFFFFF;
  u8 status = 0;  // 0: counted in the dot row
  // The objective's flags: new, succeeded, failed, settled.
  static constexpr u8 kListed = 1u << 0;
  static constexpr u8 kNotifyA = 1u << 2;  // succeeded: emblem sound A
  static constexpr u8 kNotifyB = 1u << 3;  // failed: emblem sound B
  static constexpr u8 kNotified = kNotifyA | kNotifyB;
  static constexpr u8 kEndsBriefingLayout = 1u << 4;
  u8 flags = 0;
  u32 objectiveSubKind = 0;
  u8 objectiveKind = kNoCounter;
  u16 targetCount = 0;
  u8 targetOfficers[3] = {kNone, kNone, kNone};
  u8 stagePoints[2] = {kNone, kNone};
  // Shown on the battle map; each list ends at its first kNone (cells at
  // kCellEnd).
  u8 mapOfficers[18] = {kNone};
  // The objective's large stage points, then its small ones (the record
  // keeps the objective record's order).
  u8 mapTroops[8] = {kNone};
  u8 furtherTroops[8] = {kNone};
  i32 cells[4][2] = {{kCellEnd, kCellEnd}};
  i32 secondCells[8][2] = {{kCellEnd, kCellEnd}};
  u16 warningSlot = kNoWarning;
  u8 result = kNoResult;
};

// The battle event system's mission list and queries, and the target
// display the panel drives. Null records mean "no such mission".
class IHudMissionSource {
 public:
  virtual ~IHudMissionSource() = default;
  virtual const SHudMissionRecord* GetMission(u32 index) = 0;
  // The objective's progress (its briefing-time value while a briefing runs).
  virtual i32 GetProgress(u32 index, bool briefingTime) = 0;
  // The counter icon variant 0-8.
  virtual u32 GetCounterVariant(u32 index) = 0;
  virtual bool HasTimeLimit(u32 index) = 0;
  // Remaining seconds of the time limit; -1 none.
  virtual f32 GetTimeLimit(u32 index, bool briefingTime) = 0;
  // Remaining seconds of a warning timer; -1 none.
  virtual f32 GetWarningTime(u32 slot) = 0;
  // The target display: three officers (255 none) and one stage point with
  // its side (255 none).
  virtual void SetTargets(const u8 officers[3], u8 stagePoint, u32 side) = 0;
  virtual void UpdateTargets(f32 seconds) = 0;
  virtual void DrawTargets(u32 layer) = 0;
  // Where the mission wants force 0-3 to go (a target officer's character, a
  // target troop or a goal cell's centre); false without a goal.
  virtual bool ResolveForceGoal(u32 index, u32 force, f32* x, f32* z) = 0;
  // Whole seconds of real time since the removal request was made.
  virtual i64 RealSecondsSince(const Stopwatch& watch) = 0;
  // The battle state's mission-list flag: the battle starts with its
  // unfinished missions listed.
  virtual bool HasMissionList() = 0;
  // The mission's display name; never null.
  virtual const char* GetMissionName(u32 /*index*/) = 0;
};

struct SHudMissionContext {
  const CUiResourceGroup* hudGroup = nullptr;
  IHudMissionSource* source = nullptr;
  CHudAnnouncePanel* announce = nullptr;
  CHudBriefingBanner* briefingBanner = nullptr;
  const CHudBannerBase* cutInBanner = nullptr;
};

class CHudMissionPanel : public CMenuObject {
 public:
  static constexpr u32 kMissions = 22;
  static constexpr u32 kNone = 0xFFFFFFFF;
  static constexpr u32 kNameBytes = 256;
  static constexpr f32 kRotation = 3.0f, kSwitchHalf = 0.0625f, kSwitch = 0.125f, kNotify = 3.0f;
  static constexpr i64 kRemovalDelay = 10;

  explicit CHudMissionPanel(const SHudMissionContext& context);

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator*) override {}
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  virtual void UpdateMain(f32 seconds);
  virtual void DrawTitleBar(u32 layer);
  virtual void DrawTitle(u32 layer);
  virtual void LayoutTitle();

  void AddMission(u32 index, const char* name);
  void AddMissionQuiet(u32 index, const char* name);
  void RemoveMission(u32 index);
  void ScheduleRemoval(u32 index);
  void UpdatePendingRemoval();
  bool IsShownAfterDecision() const { return pendingRemove != 0; }
  void RefreshTargets();
  // A mission was decided: the one on show takes its result stamp (or loses
  // its blink) at once; any other fetches it when it is next shown.
  void RecordResult(u32 index);
  // The mission on show asks the announcement to end its briefing layout.
  [[nodiscard]] bool OnShowEndsBriefingLayout() const;
  // The mission on show's officers, troops and cells as markers on the
  // battle map (style 2), every frame.
  void AddMapMarkers();
  // Each force's route from its leader to the mission's goal for it.
  void SetForceRoutes();
  // The mission's officers, troops, troop ids and cells to the battle's
  // world markers (kinds 2, 2, 0, 0).
  void SetWorldMarkers(u32 index);
  // A newly announced mission's page: the mission on show (the one just
  // added) marks its targets in the world; nothing without one.
  void OpenObjectivePage();
  void ShowResultStamp();
  void ShowWarningBlink();

  // "%02d'%02d”%02d" of minutes, seconds and hundredths.
  static void FormatTimeLimit(f32 seconds, char* out, u32 size);
  // Counter icon sprite and colour of an objective variant and sub-kind.
  static void CounterIcon(u32 variant, u32 subKind, u32* sprite, u32* colour);

  struct SEntry {
    char name[kNameBytes];
    f32 showTime;
  };

  SHudMissionContext ctx;
  // The mission's target officers and stage point at the right of the
  // screen; the briefing banner starts their fade (hud::StartTargetFade).
  CHudOfficerRows targetRows;
  SEntry entries[kMissions];
  char title[kNameBytes] = {};
  u32 current = kNone, next = kNone;
  f32 switchTime = -1.0f;
  i32 titleX = 1266, titleY = 774, titleW = 570, titleH = 48;
  u32 rowIndex = 0;
  u8 counterShown = 0;
  i32 counterValue = 0, counterTarget = 0;
  u32 counterIcon = 130, counterColor = 24;
  u32 hasTimeLimit = 0;
  u8 result = SHudMissionRecord::kNoResult;
  const SUiSpriteRecord* stampSprite = nullptr;
  const SUiSpriteRecord* blinkSprite = nullptr;
  u32 stampShown = 0, blinkShown = 0;
  u32 blinkSlot = SHudMissionRecord::kNoWarning;
  u32 announce = 0;
  u32 notifyStarted = 0, notifySound = 0;
  f32 notifyTime = kNotify;
  u32 pendingRemove = 0, pendingIndex = 0;
  Stopwatch pendingWatch{};
  f32 frameTime = 0.0f;
  u32 listMask = 0, listCount = 0;
  i32 listPos = -1;

 private:
  const SHudMissionRecord* Record(u32 index) const;
  bool BriefingRuns() const;
  void MakeCurrent(u32 index);
  void FetchResultOrWarning();
  void Recount();
  void UpdateCounter();
  void PassToAnnouncement();
  u8 TitleAlpha() const;
  void DrawDots(u32 layer);
  void DrawStampAndBlink(u32 layer);
  void DrawEmblem(u32 layer);
  void DrawCounterRow(u32 layer);
  void DrawTimeLimitRow(u32 layer);
};
