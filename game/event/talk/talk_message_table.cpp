/*
 * Copies a message file into one heap buffer and points an array of C strings into that copy. Load
 * fetches the file and hands its bytes to LoadFromBytes, which reserves the buffer and lets Parse
 * check the header and set the entries; a refused header ends in Unload. A string taken from the
 * buffer is dead after Unload, so callers must not keep it longer. The two helpers at the end use
 * no table state.
 */
#include "game/event/talk/talk_message_table.h"

#include <cstring>
#include <string>

#include "engine/core/memory.h"
#include "game/data/game_data_files.h"

namespace {

const char kEmpty[] = "";

u32 ReadU32(const u8* p) {
  u32 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

void CTalkMessageTable::ResetEntries() {
  for (const char*& e : m_entries) e = kEmpty;
  m_count = 0;
}

void CTalkMessageTable::Init(orgl::IMemoryAllocator* allocator) {
  // Has to come before the allocator changes, so that the buffer goes back to the heap that gave
  // it.
  Unload();
  m_allocator = allocator;
}

void CTalkMessageTable::Unload() {
  ResetEntries();
  if (!m_buffer) return;
  orgl::IMemoryAllocator* heap = m_allocator ? m_allocator : GetGameDataMainHeap();
  if (heap) heap->Free(m_buffer);
  m_buffer = nullptr;
}

bool CTalkMessageTable::LoadFromBytes(const u8* data, u64 size) {
  if (m_buffer) return true;
  if (!data || size > kBufferBytes) return false;
  orgl::IMemoryAllocator* heap = m_allocator ? m_allocator : GetGameDataMainHeap();
  if (!heap) return false;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  // The full 1 MB is reserved whatever the file's size. Bytes past `size` stay unset, so Parse
  // must measure against `size`.
  m_buffer = static_cast<u8*>(heap->AllocAligned(kBufferBytes, 16, &info));
  if (!m_buffer) return false;
  std::memcpy(m_buffer, data, size);
  if (Parse(size)) return true;
  Unload();
  return false;
}

bool CTalkMessageTable::Load(u32 talkNumber, u32 talkKind) {
  if (m_buffer) return true;
  IGameDataFileSource* source = GetGameDataFileSource();
  if (!source) return false;
  u32 size = 0;
  void* file = source->LoadLinkDataFile(FileId(talkNumber, talkKind), nullptr, &size, false);
  if (!file) return false;
  const bool loaded = LoadFromBytes(static_cast<const u8*>(file), size);
  if (orgl::IMemoryAllocator* fileHeap = source->GetFileHeap()) fileHeap->Free(file);
  return loaded;
}

bool CTalkMessageTable::Parse(u64 size) {
  ResetEntries();
  if (size < kHeaderBytes) return false;
  // Sums and products are 64-bit so that they cannot wrap: a count of 0x20000000 times 8 is
  // 0x100000000 and is refused, where 32 bits would give 0.
  const u64 tableAt = ReadU32(m_buffer + 8);
  const u64 areaAt = tableAt + ReadU32(m_buffer + 12);
  const u64 count = ReadU32(m_buffer + 16);
  if (tableAt > size || areaAt > size || count * 8 > size - tableAt) return false;
  m_count = static_cast<u32>(count < kMaxMessages ? count : kMaxMessages);
  const char* area = reinterpret_cast<const char*>(m_buffer + areaAt);
  const u64 areaBytes = size - areaAt;
  for (u32 e = 0; e < 2 * m_count; ++e) {
    const u64 at = ReadU32(m_buffer + tableAt + 4 * e);
    // Only a string that ends inside the file is taken.
    if (at < areaBytes && std::memchr(area + at, 0, areaBytes - at)) m_entries[e] = area + at;
  }
  return true;
}

STalkExpression MapExpression(i32 value, STalkExpression current) {
  // Indexed by value + 1: expression 4 reads slot 5, face 4 with portrait 2.
  constexpr STalkExpression kTable[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 2}, {0, 4}};
  if (value < -1 || value > 5) return current;
  return kTable[value + 1];
}

// Builds the result from a copy of the text, so a replacement that itself contains the token is
// not searched again and the loop ends.
bool ReplaceAll(char* buffer, u32 capacity, const char* token, const char* replacement) {
  if (capacity == 0) return false;
  const size_t tokenLength = std::strlen(token);
  if (tokenLength == 0) return true;
  const size_t length = strnlen(buffer, capacity);
  const std::string source(buffer, length);
  std::string result;
  result.reserve(capacity);
  for (size_t at = 0; at < source.size();) {
    const size_t found = source.find(token, at, tokenLength);
    if (found == std::string::npos) {
      result.append(source, at, std::string::npos);
      break;
    }
    result.append(source, at, found - at);
    result.append(replacement);
    at = found + tokenLength;
  }
  bool fits = true;
  size_t keep = result.size();
  if (keep > capacity - 1) {
    fits = false;
    keep = capacity - 1;
    // Not inside a UTF-8 sequence: back off over continuation bytes.
    while (keep > 0 && (static_cast<u8>(result[keep]) & 0xC0) == 0x80) --keep;
  }
  std::memcpy(buffer, result.data(), keep);
  buffer[keep] = 0;
  return fits;
}
