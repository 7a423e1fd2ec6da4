#pragma once
// A talk's messages: one message file (file 17998 + talk number for talk
// kind 0, the number itself for other kinds) copied into a 1 MB buffer,
// and 400 string entries into it, the speaker name and the text of each of
// at most 200 messages. Helpers the 2-D player and the viewer share:
// MapExpression and ReplaceAll.
//
// The file is outside bytes: the offset table, the string area and every
// string must lie inside the file and each string must end with a NUL
// inside it. A string that does not reads as "", a header that does not
// fails Load. Main thread (or the scene loader while the scene is not run).
#include "platform/types.h"

namespace orgl {
class IMemoryAllocator;
}

class CTalkMessageTable {
 public:
  static constexpr u32 kBufferBytes = 1u << 20;
  static constexpr u32 kMaxMessages = 200;
  static constexpr u32 kEntryCount = 2 * kMaxMessages;
  static constexpr u32 kFileBase = 17998;
  static constexpr u32 kHeaderBytes = 20;

  CTalkMessageTable() { ResetEntries(); }
  ~CTalkMessageTable() { Unload(); }
  CTalkMessageTable(const CTalkMessageTable&) = delete;
  CTalkMessageTable& operator=(const CTalkMessageTable&) = delete;

  // No buffer; the buffer comes from `allocator` (null: the main heap).
  void Init(orgl::IMemoryAllocator* allocator = nullptr);
  // True at once while a file is held. False, nothing held, when the
  // buffer cannot be had, the file is missing, larger than 1 MB or its
  // header does not fit it.
  [[nodiscard]] bool Load(u32 talkNumber, u32 talkKind);
  // The bytes of a file, as Load takes them (the buffer is reserved here).
  [[nodiscard]] bool LoadFromBytes(const u8* data, u64 size);
  void Unload();

  bool IsLoaded() const { return m_buffer != nullptr; }
  u32 GetMessageCount() const { return m_count; }
  // Entry 0-399; "" past the file's entries.
  const char* GetEntry(u32 index) const { return index < kEntryCount ? m_entries[index] : ""; }
  // Message `index`'s speaker name and text; an index outside 0-199 reads message 0.
  const char* GetSpeaker(i32 index) const { return m_entries[2 * ClampIndex(index)]; }
  const char* GetText(i32 index) const { return m_entries[2 * ClampIndex(index) + 1]; }

  static u32 ClampIndex(i32 index) { return index < 0 || index >= static_cast<i32>(kMaxMessages) ? 0 : index; }
  static u32 FileId(u32 talkNumber, u32 talkKind) { return talkKind == 0 ? talkNumber + kFileBase : talkNumber; }

 private:
  void ResetEntries();
  [[nodiscard]] bool Parse(u64 size);

  orgl::IMemoryAllocator* m_allocator = nullptr;
  u8* m_buffer = nullptr;
  u32 m_count = 0;
  const char* m_entries[kEntryCount];
};

// A talk expression (-1..5) as the model's face index and the portrait
// index; other values leave both as they are.
struct STalkExpression {
  i32 face;
  i32 portrait;
};
STalkExpression MapExpression(i32 value, STalkExpression current);

// Every occurrence of `token` in the NUL-terminated text in `buffer`
// replaced by `replacement`, within `capacity` bytes: a result that does
// not fit is cut on a character boundary (false then). An empty token
// changes nothing.
bool ReplaceAll(char* buffer, u32 capacity, const char* token, const char* replacement);
