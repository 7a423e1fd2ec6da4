#pragma once
// What the hits, sounds and action effects read of an action record, read
// once when its table is bound: the hit timing of the character's own
// volumes while the action runs (the record's head decoded into an
// AttackData) and its sound events and effect records, bounded by the
// layout's action buffer and effect table. The decoded records are found
// again by the record's address; they stay until the battle world goes.
#include <span>

#include "game/battle/action_tables.h"
#include "game/battle/attack_volume.h"
#include "game/battle/character_hits.h"
#include "platform/types.h"

struct ShotParam;

// The record's head as an attack window header: the window flags, the hit
// value and reaction type, start and end (the layouts coincide).
inline const SAttackWindowHeader& AttackWindowOf(const ActionRecord& record) {
  return *reinterpret_cast<const SAttackWindowHeader*>(&record);
}
static_assert(offsetof(ActionRecord, windowStart) == offsetof(SAttackWindowHeader, activeFrom) &&
              offsetof(ActionRecord, windowEnd) == offsetof(SAttackWindowHeader, activeUntil) &&
              offsetof(ActionRecord, hitValue) == offsetof(SAttackWindowHeader, value) &&
              offsetof(ActionRecord, reactionType) == offsetof(SAttackWindowHeader, reactionType));

// The hit timing of an action or shot record: its head (flags, hit value,
// reaction type, retry time) and the stated defaults of the attack fields no
// record places. A retry time that is not finite refuses the instance for
// good (-1). The one decoder of every AttackData.
[[nodiscard]] AttackData DecodeHitTiming(u64 flags, u16 value, u16 reactionType, f32 retryTime);
[[nodiscard]] AttackData DecodeActionHitTiming(const ActionRecord& record);
[[nodiscard]] AttackData DecodeShotHitTiming(const ShotParam& shot);

// The sound slots of a layout's action buffer (12 bytes each).
constexpr u32 kActionSoundSlotBytes = 12;
constexpr u32 kActionSoundBufferSlots = 1536;

// One decoded record.
struct SActionRecordInfo {
  AttackData attack;
  const u8* soundEvents = nullptr;  // within the layout's action buffer; null: none
  u32 soundEventBytes = 0;
  u32 firstEffect = 0;  // within the data set's effect table; count 0: none
  u32 effectCount = 0;

  std::span<const u8> SoundEvents() const { return {soundEvents, soundEventBytes}; }
  bool operator==(const SActionRecordInfo&) const = default;
};

// A table of records as the layout loader leaves it: the records, the
// action buffer their sound slots point into and the count of the effect
// table their effect ranges index.
struct SActionRecordSource {
  const ActionRecord* records = nullptr;
  u32 count = 0;
  std::span<const u8> soundBuffer;  // empty: no record has sound events
  u32 effectTableCount = 0;
};
// Decodes each record of the table (once: a table bound again with the same
// bytes keeps its decoding; one whose bytes changed is decoded anew, the old
// decoding kept for whoever still holds it). Main thread. Returns the table's
// decodings, one per record; null for an empty table.
const SActionRecordInfo* BindActionRecordInfos(const SActionRecordSource& source);
// The decoding of a bound record; null for a record no bound table holds
// (the world's zeroed record, a record a test made by hand). Main thread.
[[nodiscard]] const SActionRecordInfo* FindActionRecordInfo(const ActionRecord* record);
// Drops every decoding (the battle world's end).
void ReleaseActionRecordInfos();
// Decodes one record as BindActionRecordInfos does.
[[nodiscard]] SActionRecordInfo DecodeActionRecordInfo(const ActionRecord& record, std::span<const u8> soundBuffer,
                                                       u32 effectTableCount);

// Fields the action code names that no record places: each reads its
// "none" value, so that what reads it stays off until the field is placed.
constexpr u16 kActionFieldNone = 65535;
// No timeline shots.
constexpr u32 ActionShotTimelineId(const ActionRecord&) { return kActionFieldNone; }
constexpr f32 ActionTimelineOffset(const ActionRecord&) { return 0.0f; }
// The launch-sound ticks of the tick window: a step of 0 counts one tick.
constexpr f32 ActionTickStep(const ActionRecord&) { return 0.0f; }
// Category 27 picks no voice.
constexpr u16 kActionVoiceCategoryNone = 27;
constexpr u16 ActionVoiceCategory(const ActionRecord&) { return kActionVoiceCategoryNone; }
constexpr f32 ActionVoiceTime(const ActionRecord&) { return 0.0f; }
constexpr f32 ActionLockTime(const ActionRecord&) { return 0.0f; }
constexpr u16 ActionAttachmentSlot(const ActionRecord&) { return kActionFieldNone; }
constexpr u16 ActionCueId(const ActionRecord&) { return kActionFieldNone; }
// The hold of a grab from the action: the fallback bone.
constexpr u16 kActionGrabKindFallback = 21;
constexpr u16 ActionGrabKind(const ActionRecord&) { return kActionGrabKindFallback; }
// Hit levels 0-2 give reaction levels 13-15; "other" gives 30.
constexpr u16 ActionHitLevel(const ActionRecord&) { return kActionFieldNone; }
constexpr u16 ActionType(const ActionRecord&) { return 0; }
constexpr u16 ActionGroup(const ActionRecord&) { return 0; }
