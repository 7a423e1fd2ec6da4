#pragma once
// The stage's event timelines (file 15861): numbered lists of timed 52-byte
// entries that open gates, raise rivers, show or hide object groups, play
// sounds and effects. Up to ten run at once, each forward or reversed.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/effect/effect_handle.h"

class CStage;

inline constexpr u32 kStageTimelineFile = 15861;
inline constexpr u32 kStageTimelineCount = 160;
inline constexpr u32 kStageTimelineEntries = 64;
inline constexpr u32 kStageTimelineEntryBytes = 52;
inline constexpr u32 kStageTimelineSlots = 10;
inline constexpr u32 kStageTimelineEffects = 64;
inline constexpr u32 kStageTimelineSounds = 64;
inline constexpr u32 kStageTimelineFlagWords = 16;

// The x/z extent of one group object's world box and its place in the list.
struct StageGroupBox {
  u16 listPosition;
  u8 objectByte;
  f32 minX, minZ, maxX, maxZ;
};

// What the actions change beyond the stage itself: the active data's object
// list and records, the stage map's points and the battle world. Every
// group action also sets the changed byte of every object of the list.
class IStageTimelineTarget {
 public:
  virtual ~IStageTimelineTarget() = default;
  virtual void SetGroupDrawn(u8 group, u32 value) = 0;                            // action 0
  virtual void SetGroupRecordBit1(u8 group, u32 value) = 0;                       // action 2
  virtual void SetGroupShown(u8 group, u32 value) = 0;                            // action 3
  virtual void OffsetGroupHeight(u8 group, f32 offset) = 0;                       // action 4
  virtual void SetPointPassage(i16 value, u8 match, u8 side, u32 state) = 0;      // action 5
  virtual void AnimateGroup(u8 group, bool reverse) = 0;                          // action 6
  virtual void SetPointFlag(i16 value, u8 match, u8 side, u32 flag) = 0;          // action 8
  virtual void SetStageFlag(u32 number, u32 value) = 0;                           // action 9, number < 16
  virtual void SetWorldCountdowns(u32 value) = 0;                                 // action 13
  // Action 14: the group's objects in list order, at most `capacity`.
  virtual u32 ListGroupBoxes(u8 group, StageGroupBox* out, u32 capacity) = 0;
  // True while an object of the group has a non-zero animation word.
  virtual bool IsGroupAnimating(u8 group) = 0;
  // List position of the group's first object; 0 when none.
  virtual u16 FindGroupObject(u8 group) = 0;
};

class CStageEventTimelines {
 public:
  struct Slot {
    u16 number;  // 65535: free
    f32 time;    // -1 when free
    u32 reverse;
  };

  // Null when the object cannot be had; a missing or damaged file leaves
  // the timelines (or the damaged sections) empty.
  [[nodiscard]] static CStageEventTimelines* Create(orgl::IMemoryAllocator* allocator, CStage* stage,
                                                    IStageTimelineTarget* target);
  static void Destroy(CStageEventTimelines* timelines);
  // The copy of file bytes the object loads (also what the fuzzer feeds).
  void LoadFile(const u8* file, u64 size);

  // The battle side's object, map and world actions (null: those do nothing).
  void SetTarget(IStageTimelineTarget* target) { m_target = target; }
  void StartTimeline(i16 number, u32 reverse);
  void Update(f32 step);
  void FireStateEntries(i16 number);
  void FinishAll();
  [[nodiscard]] bool IsTimelineSettled(i16 number) const;
  [[nodiscard]] u16 GetTargetObject(i32 timeline, i32 entry) const;

  const Slot& GetSlot(u32 i) const { return m_slots[i]; }
  u32 GetReverseFlag() const { return m_reverse; }
  // Raw entry bytes (52); for tests and the fuzzer.
  const u8* GetEntry(u32 timeline, u32 entry) const;

 private:
  CStageEventTimelines(orgl::IMemoryAllocator* allocator, CStage* stage, IStageTimelineTarget* target);
  void Fire(const u8* entry);
  void FireAction(const u8* entry);
  void FireSoundAndEffect(const u8* entry);
  void EndEffectsAndSounds();

  orgl::IMemoryAllocator* m_allocator;
  CStage* m_stage;
  IStageTimelineTarget* m_target;
  u8* m_entries = nullptr;  // [160][64][52]
  Slot m_slots[kStageTimelineSlots];
  u32 m_reverse = 1;
  EffectHandle m_effects[kStageTimelineEffects];
  u32 m_sounds[kStageTimelineSounds];
};
