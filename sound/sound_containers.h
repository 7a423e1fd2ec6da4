#pragma once
// The sound data containers the engine loads, little-endian:
//   bank containers "_HBW" (a wave bank's header block) and "_DBW" (its
//   sample data): magic, version "0000", u32 size of the whole container,
//   then size - 12 bytes of payload;
//   stream packs "_L1G": magic, version "0000", u32 pack size, u32 size of
//   the head and offset table (24 + 4 x count), a word not read, u32 stream
//   count, then each stream's byte offset from the start of the pack.
// Each loader reads through an input stream into a resource of its own and
// refuses (null) anything short, mislabelled or inconsistent.
#include "engine/core/stream.h"
#include "sound/engine_sound.h"
#include "sound/sound_stream_file.h"

namespace orgl {

constexpr u32 kSoundContainerHeadSize = 12;
constexpr u32 kSoundPackHeadSize = 24;

// A bank block: the container's payload right behind the object (16-byte aligned).
class CSoundBankBlock : public CResource {
 public:
  static u32 HeaderSize();
  void Destroy() override;
  const u8* Payload() const { return reinterpret_cast<const u8*>(this) + HeaderSize(); }
  u32 PayloadSize() const { return m_size; }

  CSoundDevice* m_owner = nullptr;
  IMemoryAllocator* m_allocator = nullptr;
  u32 m_size = 0;
};

class CSoundBankHeaderData final : public CSoundBankBlock {
 public:
  // The block whose payload this is (a payload this class loaded).
  static CSoundBankHeaderData* FromPayload(const void* payload);
};
class CSoundBankData final : public CSoundBankBlock {
 public:
  static CSoundBankData* FromPayload(const void* payload);
};

// The container from the stream (count 1), or null: a short read, another
// magic, a version other than "0000", a size below its head (or, for a
// header, below its head plus a wave bank's fixed header), no allocator (the
// owner's when null) or no memory.
[[nodiscard]] CSoundBankHeaderData* LoadSoundBankHeader(CSoundDevice* owner, IInputStream* stream, IMemoryAllocator* allocator);
[[nodiscard]] CSoundBankData* LoadSoundBankData(CSoundDevice* owner, IInputStream* stream, IMemoryAllocator* allocator);

// A stream pack: its head and offset table, and the file its streams are
// read from. The file holds a reference on the set while a player reads it.
class CSoundStreamset final : public CSafeResource {
 public:
  class CMySoundStreamFile final : public CSoundStreamFile {
   public:
    void OnFirstReference() override;
    void OnLastRelease() override;
    CSoundStreamset* m_owner = nullptr;
  };

  static u32 HeaderSize();
  // Closes the file (an attached handle is only forgotten), frees the set.
  void Destroy() override;

  u32 GetStreamCount() const;
  // The stream's byte offset in the pack; false past the count.
  bool GetStreamOffset(u32 stream, u32* offset) const;
  CMySoundStreamFile* GetFile() { return &m_file; }

  CSoundDevice* m_owner = nullptr;
  const u8* m_buffer = nullptr;  // the head and offset table
  IMemoryAllocator* m_allocator = nullptr;
  CMySoundStreamFile m_file;
};

// The set (count 1) or null: a short read, another magic or version, a
// table smaller than its head or its count, larger than the pack, a stream
// offset outside the pack, an allocator that is not thread-safe, or a file
// that does not open. By path (extra != 0: the engine file system's open
// with that word) or over pack data the caller keeps.
[[nodiscard]] CSoundStreamset* LoadSoundStreamset(CSoundDevice* owner, IInputStream* stream, const char* path, u64 extra,
                                    IMemoryAllocator* allocator);
[[nodiscard]] CSoundStreamset* LoadSoundStreamset(CSoundDevice* owner, IInputStream* stream, const void* data, u32 size,
                                    IMemoryAllocator* allocator);

}  // namespace orgl
