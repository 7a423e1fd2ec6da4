/*
 * Checks and attaches script blocks found in an event file. EventFileView locates a block through
 * the entry list and hands SetData the rest of the file; Parse then verifies the header and table
 * before any offset is stored. Later reads rely on those checks, so a block with data attached has
 * always passed Parse.
 */
#include "game/event/scene/event_file.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/core/memory.h"

namespace {

// Copies byte by byte because script data need not be aligned; the result is little-endian only on
// a little-endian machine.
template <typename T>
T ReadLe(const u8* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}

}  // namespace

void CScriptBlock::Clear() {
  m_data = nullptr;
  m_size = 0;
  m_owner = nullptr;
}

// Without an owner the bytes are only forgotten, not freed.
void CScriptBlock::Release() {
  if (m_data && m_owner) m_owner->Free(const_cast<u8*>(m_data));
  Clear();
}

void CEventScriptBlock::Clear() {
  CScriptBlock::Clear();
  m_commands = m_table = m_pool = 0;
  m_tableCount = 0;
}

bool CEventScriptBlock::SetData(const u8* data, size_t size) {
  Clear();
  if (!data) return false;
  m_data = data;
  m_size = size;
  if (Parse()) return true;
  Clear();
  return false;
}

bool CEventScriptBlock::SetOwnedData(const u8* data, size_t size, orgl::IMemoryAllocator* owner) {
  Release();
  if (!SetData(data, size)) return false;
  // Set last, because SetData clears the owner and refused bytes must not be freed here.
  m_owner = owner;
  return true;
}

bool CEventScriptBlock::Parse() {
  if (!m_data || m_size < kHeaderSize) return false;
  if (ReadLe<u16>(m_data) != kMagic || ReadLe<u16>(m_data + 2) != kVersion) return false;
  // Both stored offsets count from the end of the 28-byte header.
  const size_t commands = kHeaderSize + ReadLe<u16>(m_data + 16);
  const size_t table = kHeaderSize + ReadLe<u16>(m_data + 26);
  // The range tests come first so that the subtraction cannot wrap below zero.
  if (commands > m_size || table > m_size || m_size - table < 4) return false;
  const u32 count = ReadLe<u32>(m_data + table);
  // Dividing the space avoids multiplying an unchecked count, which could overflow.
  if ((m_size - table - 4) / 8 < count) return false;
  m_commands = commands;
  m_table = table;
  m_tableCount = count;
  m_pool = table + 4 + size_t{8} * count;
  return true;
}

u16 CEventScriptBlock::GetCommandCount() const { return m_data ? ReadLe<u16>(m_data + 4) : 0; }

const u8* CEventScriptBlock::GetTableBytes(u16 index, size_t* available) const {
  if (available) *available = 0;
  if (!m_data || index == kNoEntry || index >= m_tableCount) return nullptr;
  // The offset is the second word of the 8-byte entry.
  const u32 offset = ReadLe<u32>(m_data + m_table + 4 + size_t{8} * index + 4);
  // Parse keeps m_pool within m_size. An offset exactly at the end passes, with 0 bytes available.
  if (offset > m_size - m_pool) return nullptr;
  if (available) *available = m_size - m_pool - offset;
  return m_data + m_pool + offset;
}

int EventFileView::GetScriptCount() const {
  if (!data || size < 4) return 0;
  const i32 count = ReadLe<i32>(data);
  if (count <= 0) return 0;
  // Only entries that lie inside the file count.
  const size_t fits = (size - 4) / 8;
  return static_cast<int>(std::min(static_cast<size_t>(count), fits));
}

bool EventFileView::AttachScript(int index, CEventScriptBlock* block) const {
  assert(block);
  // Clearing first leaves the block empty on every refusal below.
  block->Clear();
  if (index < 0 || index >= kMaxScripts || index >= GetScriptCount()) return false;
  const i32 offset = ReadLe<i32>(data + 4 + size_t{8} * static_cast<size_t>(index));
  if (offset < 0 || static_cast<size_t>(offset) >= size) return false;
  return block->SetData(data + offset, size - static_cast<size_t>(offset));
}
