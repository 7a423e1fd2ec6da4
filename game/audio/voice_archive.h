#pragma once
// The voice archive and the event voice tables. "/Data/Sound/Voice/VOICE.BIN"
// (a loose file) begins with its index: a 16-byte head with the u32 entry
// count at offset 4, then one entry per voice id 0-10,578: {u32 position in
// 2,048-byte sectors from the file start, u32 size in bytes}. An event's
// table is the entry of the extra-content archive of kind 6 and the event
// number: the same 16-byte head and entries, positions counted from the
// start of that entry.
#include "platform/types.h"

constexpr char kVoiceArchivePath[] = "/Data/Sound/Voice/VOICE.BIN";
constexpr u32 kVoiceLineCount = 10579;  // ids 0-10,578
constexpr u32 kVoiceTableHeadSize = 16;
constexpr u32 kVoiceEntrySize = 8;
constexpr u32 kVoiceIndexSize = kVoiceTableHeadSize + kVoiceLineCount * kVoiceEntrySize;  // 84,648
constexpr u32 kVoiceSectorSize = 2048;
constexpr u32 kMaxEventVoiceEntries = 1000;  // event ids name entries 0-999
constexpr u32 kFirstEventVoiceId = 100000;
constexpr u32 kLastEventVoiceId = 200000;

// Ordinary ids 0-10,578 and event ids 100,000-200,000.
inline bool IsVoiceId(i32 id) {
  return (id >= 0 && id < static_cast<i32>(kVoiceLineCount)) ||
         (id >= static_cast<i32>(kFirstEventVoiceId) && id <= static_cast<i32>(kLastEventVoiceId));
}
inline bool IsEventVoiceId(i32 id) { return id >= static_cast<i32>(kFirstEventVoiceId) && IsVoiceId(id); }
// The event whose table an event id needs, and its entry there.
inline u32 EventOfVoiceId(i32 id) { return (static_cast<u32>(id) % 100000) / 1000; }
inline u32 EventEntryOfVoiceId(i32 id) { return static_cast<u32>(id) % 1000; }

struct S_VOICE_LINE {
  u64 position;  // bytes from the start of the file or archive entry
  u32 size;
};

// The entry count of a table head, capped at `limit`.
u32 ReadVoiceTableCount(const u8* head, u32 limit);

// A table's entries as read (count x 8 bytes).
class CVoiceTable {
 public:
  void Set(const u8* entries, u32 count) {
    m_entries = entries;
    m_count = entries ? count : 0;
  }
  u32 GetCount() const { return m_count; }
  // False past the count.
  [[nodiscard]] bool GetLine(u32 index, S_VOICE_LINE* out) const;

 private:
  const u8* m_entries = nullptr;
  u32 m_count = 0;
};
