// Loading of the bank containers and stream packs.
#include "sound/sound_containers.h"

#include <cstring>

#include "engine/core/system.h"
#include "platform/sync.h"
#include "sound/wave_bank.h"

namespace orgl {

namespace {

constexpr char kVersion[4] = {'0', '0', '0', '0'};
constexpr S_ALLOCATION_INFO kContainerAlloc = AllocInfo(kAllocTagSound);
constexpr u32 kPackOpenMode = 257;
constexpr u32 kPackOpenPriority = 5;

// Copies the word out because offsets need not be aligned. The caller makes sure that 4 bytes
// exist from `at` on.
u32 Word(const u8* bytes, u32 at) {
  u32 v;
  std::memcpy(&v, bytes + at, 4);
  return v;
}

bool ReadExactly(IInputStream* stream, void* buffer, u64 count) {
  return stream && stream->Read(buffer, 0, count) == count;
}

// The container's payload size after a good head, or false.
bool ReadHead(IInputStream* stream, const char (&magic)[5], u32 minimum, u32* payload) {
  u8 head[kSoundContainerHeadSize];
  if (!ReadExactly(stream, head, sizeof head) || std::memcmp(head, magic, 4) != 0 ||
      std::memcmp(head + 4, kVersion, 4) != 0)
    return false;
  const u32 size = Word(head, 8);
  // Callers pass a minimum of at least 12, so the subtraction below cannot wrap: size 11 is
  // refused, size 12 gives an empty payload.
  if (size < minimum) return false;
  *payload = size - kSoundContainerHeadSize;
  return true;
}

template <typename T>
T* LoadBankBlock(CSoundDevice* owner, IInputStream* stream, IMemoryAllocator* allocator, const char (&magic)[5],
                 u32 minimum) {
  if (!allocator && owner) allocator = owner->GetAllocator();
  u32 payload = 0;
  if (!allocator || !ReadHead(stream, magic, minimum, &payload)) return nullptr;
  // The payload's block is a whole number of 8-byte words.
  const u64 block = (u64{payload} + 7) & ~u64{7};
  // The sum is done in 64 bits, so a payload near 4 GiB cannot wrap to a small block. A payload of
  // 1 or 8 bytes takes 8, one of 9 takes 16; m_size keeps the exact count.
  void* memory = allocator->AllocAligned(CSoundBankBlock::HeaderSize() + block, 16, &kContainerAlloc);
  if (!memory) return nullptr;
  T* bank = new (memory) T();
  bank->m_owner = owner;
  bank->m_allocator = allocator;
  bank->m_size = payload;
  // No reference has been handed out yet, so a short payload is undone by hand: destructor, then
  // Free.
  if (!ReadExactly(stream, const_cast<u8*>(bank->Payload()), payload)) {
    bank->~T();
    allocator->Free(memory);
    return nullptr;
  }
  bank->m_refCount = 1;
  return bank;
}

// The pack's head and table read behind its 24 bytes and checked; then the
// file opened by `open`.
template <typename Open>
CSoundStreamset* LoadPack(CSoundDevice* owner, IInputStream* stream, IMemoryAllocator* allocator, Open openFile) {
  u8 head[kSoundPackHeadSize];
  if (!ReadExactly(stream, head, sizeof head) || std::memcmp(head, "_L1G", 4) != 0 ||
      std::memcmp(head + 4, kVersion, 4) != 0)
    return nullptr;
  if (!allocator && owner) allocator = owner->GetAllocator();
  if (!allocator || !allocator->IsSafe()) return nullptr;
  const u32 packSize = Word(head, 8), tableSize = Word(head, 12), count = Word(head, 20);
  // The first test keeps the subtraction from wrapping, and dividing avoids 4 * count, which wraps
  // to 0 for a count of 0x40000000. With 3 streams the table needs 24 + 12 = 36 bytes; 32 has room
  // for 2 offsets and is refused.
  if (tableSize < kSoundPackHeadSize || (tableSize - kSoundPackHeadSize) / 4 < count || tableSize > packSize)
    return nullptr;

  void* memory = allocator->AllocAligned(u64{CSoundStreamset::HeaderSize()} + tableSize, 16, &kContainerAlloc);
  if (!memory) return nullptr;
  auto* set = new (memory) CSoundStreamset();
  set->m_owner = owner;
  set->m_allocator = allocator;
  set->m_file.m_owner = set;
  u8* buffer = static_cast<u8*>(memory) + CSoundStreamset::HeaderSize();
  set->m_buffer = buffer;
  // The head is kept in front of the table, so offsets in the buffer equal offsets in the pack:
  // the count at 20, the table at 24.
  std::memcpy(buffer, head, sizeof head);
  bool ok = ReadExactly(stream, buffer + sizeof head, tableSize - sizeof head);
  for (u32 i = 0; ok && i < count; ++i) ok = Word(buffer, kSoundPackHeadSize + 4 * i) < packSize;
  // The file is opened last, so a bad table never opens it. Destroy closes what was opened and
  // frees the set and its table, which are one block.
  if (!ok || openFile(&set->m_file) != eORSL_STR_FILE_OK) {
    set->Destroy();
    return nullptr;
  }
  AddResourceRef(set);
  return set;
}

}  // namespace

// ---- banks ---------------------------------------------------------------------------------

u32 CSoundBankBlock::HeaderSize() {
  // One size for both bank types, the larger of the two, so Payload and FromPayload agree without
  // knowing which type the block holds.
  return OrslAlignUp(static_cast<u32>(std::max(sizeof(CSoundBankHeaderData), sizeof(CSoundBankData))));
}

// The allocator is copied first because the member is gone once the destructor has run.
void CSoundBankBlock::Destroy() {
  IMemoryAllocator* allocator = m_allocator;
  this->~CSoundBankBlock();
  allocator->Free(this);
}

CSoundBankHeaderData* CSoundBankHeaderData::FromPayload(const void* payload) {
  return reinterpret_cast<CSoundBankHeaderData*>(const_cast<u8*>(static_cast<const u8*>(payload)) - HeaderSize());
}

CSoundBankData* CSoundBankData::FromPayload(const void* payload) {
  return reinterpret_cast<CSoundBankData*>(const_cast<u8*>(static_cast<const u8*>(payload)) - HeaderSize());
}

CSoundBankHeaderData* LoadSoundBankHeader(CSoundDevice* owner, IInputStream* stream, IMemoryAllocator* allocator) {
  return LoadBankBlock<CSoundBankHeaderData>(owner, stream, allocator, "_HBW",
                                             kSoundContainerHeadSize + kOrslWaveBankHeaderBytes);
}

CSoundBankData* LoadSoundBankData(CSoundDevice* owner, IInputStream* stream, IMemoryAllocator* allocator) {
  return LoadBankBlock<CSoundBankData>(owner, stream, allocator, "_DBW", kSoundContainerHeadSize);
}

// ---- stream packs ------------------------------------------------------------------------------

void CSoundStreamset::CMySoundStreamFile::OnFirstReference() { AddResourceRef(m_owner); }

// The file is a member of the set, so when this drops the set's last reference the file is
// destroyed too and must not be touched afterwards.
void CSoundStreamset::CMySoundStreamFile::OnLastRelease() { ReleaseResourceRef(m_owner); }

u32 CSoundStreamset::HeaderSize() { return OrslObjectSize<CSoundStreamset>(); }

u32 CSoundStreamset::GetStreamCount() const { return Word(m_buffer, 20); }

// LoadPack has checked that the table has room for the whole count, so the count test keeps the
// read inside m_buffer. On false, *offset is unchanged.
bool CSoundStreamset::GetStreamOffset(u32 stream, u32* offset) const {
  if (stream >= GetStreamCount() || !offset) return false;
  *offset = Word(m_buffer, kSoundPackHeadSize + 4 * stream);
  return true;
}

void CSoundStreamset::Destroy() {
  // The file's destructor clears its handle without closing it, so an owned handle has to be
  // closed here first.
  if (!m_file.IsAttached()) m_file.Close(nullptr);
  IMemoryAllocator* allocator = m_allocator;
  this->~CSoundStreamset();
  allocator->Free(this);
}

CSoundStreamset* LoadSoundStreamset(CSoundDevice* owner, IInputStream* stream, const char* path, u64 extra,
                                    IMemoryAllocator* allocator) {
  if (!path) return nullptr;
  return LoadPack(owner, stream, allocator, [&](CSoundStreamset::CMySoundStreamFile* file) {
    return extra ? file->OpenPath(path, kPackOpenMode, kPackOpenPriority, extra, nullptr) : file->Open(path, nullptr);
  });
}

// Head and table come from the stream, the streams' own bytes from data, so both must describe the
// same pack.
CSoundStreamset* LoadSoundStreamset(CSoundDevice* owner, IInputStream* stream, const void* data, u32 size,
                                    IMemoryAllocator* allocator) {
  if (!data) return nullptr;
  return LoadPack(owner, stream, allocator, [&](CSoundStreamset::CMySoundStreamFile* file) {
    return file->OpenMemory(data, size, nullptr);
  });
}

}  // namespace orgl
