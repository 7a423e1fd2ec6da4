#pragma once
// The event file: a container of up to two script blocks, and the block
// holder that the script contexts read. Event files are outside bytes: every
// offset and count is checked against the bytes actually attached.
#include <cstddef>

#include "platform/types.h"

namespace orgl {
class IMemoryAllocator;
}

// Base block holder: owns nothing unless told to (see SetOwnedData).
class CScriptBlock {
 public:
  virtual ~CScriptBlock() = default;
  virtual void Clear();
  // Frees owned bytes through their allocator, then forgets them.
  virtual void Release();
  void ReleaseData() { Release(); }
  [[nodiscard]] virtual bool Parse() { return false; }

  [[nodiscard]] bool IsEmpty() const { return m_data == nullptr; }
  const u8* GetData() const { return m_data; }
  size_t GetSize() const { return m_size; }

 protected:
  const u8* m_data = nullptr;
  size_t m_size = 0;
  orgl::IMemoryAllocator* m_owner = nullptr;
};

class CEventScriptBlock : public CScriptBlock {
 public:
  static constexpr u16 kMagic = 0x3947;
  static constexpr u16 kVersion = 3;
  static constexpr size_t kHeaderSize = 28;
  static constexpr u16 kNoEntry = 0xFFFF;

  ~CEventScriptBlock() override { Release(); }
  void Clear() override;
  // False for no bytes or a header, command stream or value table that does
  // not fit `size`; the block is then empty.
  [[nodiscard]] bool Parse() override;
  // Attaches bytes the block does not own (they live in the event file).
  [[nodiscard]] bool SetData(const u8* data, size_t size);
  // Attaches bytes the block frees through `owner` on Release; refused
  // bytes stay the caller's.
  [[nodiscard]] bool SetOwnedData(const u8* data, size_t size, orgl::IMemoryAllocator* owner);

  u16 GetCommandCount() const;
  // Offset of the first command from the start of the block.
  size_t GetCommandsOffset() const { return m_commands; }
  u32 GetTableCount() const { return m_tableCount; }
  // Offset of the byte pool after the value table.
  size_t GetPoolOffset() const { return m_pool; }
  // The bytes value-table entry `index` designates and how many of the
  // block's bytes follow them; null for "none" (65535 or at or above the
  // count) and for an entry that points outside the block.
  [[nodiscard]] const u8* GetTableBytes(u16 index, size_t* available) const;

 private:
  size_t m_commands = 0;
  size_t m_table = 0;  // the entry count
  u32 m_tableCount = 0;
  size_t m_pool = 0;
};

// The container: i32 count, then {offset, word} pairs of 8 bytes.
struct EventFileView {
  static constexpr int kMaxScripts = 2;
  const u8* data = nullptr;
  size_t size = 0;

  // The number of script entries the file declares and fits (0 for none).
  [[nodiscard]] int GetScriptCount() const;
  // Attaches script `index` to `block` (after clearing it); false when the
  // script is absent, its offset lies outside the file or its header is
  // refused. The block then stays empty.
  [[nodiscard]] bool AttachScript(int index, CEventScriptBlock* block) const;
};
