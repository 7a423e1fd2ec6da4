#pragma once
// The engine's sound front end: every library object the game uses is
// wrapped in a reference-counted engine resource that owns the object's
// memory. The sound device lives in a slot of a global table (slot 0 is the
// one start-up creates and the game uses); effect managers, stream players
// and in-memory stream players (stream sets) are made on it and released
// before it. Sound data containers are in sound_containers.h.
//
// The slot table and the locked resources' counts change under the
// engine's resource lock; plain resources are counted by their owners.
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "sound/se.h"
#include "sound/stream_player.h"
#include "sound/stream_set.h"

namespace orgl {

class CSoundBankHeaderData;
class CSoundBankData;

constexpr u32 kAllocTagSound = 15;
constexpr u32 kSoundDeviceSlots = 4;
constexpr u32 kSoundStreamBufferSize = 524288;  // each stream player's ring

class CSoundDevice;

// What CreateSoundDeviceResource builds.
struct S_SOUND_DEVICE_DESC {
  u64 libraryDevice;  // an existing library device (COrslDeviceCore*), 0: create one
  u32 flags;          // kOrslDevice*
  u32 outputDevice;
  u32 channels;
  u32 groups;
  CSoundDevice* existing;  // stored in the slot as it is
};

class CSoundDevice final : public CSafeResource {
 public:
  // The library device's block follows the object.
  static u32 HeaderSize() { return OrslObjectSize<CSoundDevice>(); }
  // Stops an owned library device, empties the slots holding it, frees the memory.
  void Destroy() override;

  COrslDeviceCore* GetLibraryDevice() const { return m_device; }
  IMemoryAllocator* GetAllocator() const { return m_allocator; }

  IMemoryAllocator* m_allocator = nullptr;
  COrslDeviceCore* m_device = nullptr;
  u8 m_slot = 0;
  u8 m_ownsDevice = 0;
  SOrslStreamConfig m_playerConfig{0, kSoundStreamBufferSize, nullptr, 1};
  SOrslStrSetConfig m_setConfig{0, kOrslStrSetMaxChannels, 0, 0, 1};
};

// The device of the slot with one more reference: an existing one named by
// the descriptor (stored in the slot), the slot's own, or a new one made
// with the allocator (null: the system object's device heap), which must be
// thread-safe. Null on failure, nothing left allocated.
[[nodiscard]] CSoundDevice* CreateSoundDeviceResource(u32 slot, const S_SOUND_DEVICE_DESC* desc, IMemoryAllocator* allocator);
// The slot's device without a reference, or null.
CSoundDevice* GetSoundDevice(u32 slot);

// ---- effect managers -----------------------------------------------------------------------
class CSoundEffectManager final : public CResource {
 public:
  // Unregisters every place (releasing its banks), destroys the manager.
  void Destroy() override;
  // Installs the pair at (group, bank); the place holds a reference on
  // each and lets the pair before it go. False (nothing held) for a missing
  // resource or a refused bank.
  bool RegisterBank(u8 group, u8 bank, CSoundBankHeaderData* header, CSoundBankData* data);
  bool UnregisterBank(u8 group, u8 bank);
  COrslSeManager* GetLibraryManager() const { return m_se; }

  CSoundDevice* m_owner = nullptr;
  IMemoryAllocator* m_allocator = nullptr;
  COrslSeManager* m_se = nullptr;
  SSeConfig m_config{};
};
[[nodiscard]] CSoundEffectManager* CreateSoundEffectManager(CSoundDevice* device, const SSeConfig* config,
                                              IMemoryAllocator* allocator);

// ---- stream players ------------------------------------------------------------------------
// One block: the stream buffer, this object, the library player.
class CSoundStreamPlayer final : public CResource {
 public:
  // Stops at once, destroys the player, frees the block.
  void Destroy() override;
  COrslStreamPlayer* GetLibraryPlayer() const { return m_player; }

  CSoundDevice* m_owner = nullptr;
  IMemoryAllocator* m_allocator = nullptr;
  COrslStreamPlayer* m_player = nullptr;
  void* m_block = nullptr;
};
[[nodiscard]] CSoundStreamPlayer* CreateSoundStreamPlayer(CSoundDevice* device, IMemoryAllocator* allocator);

// A stream set of 1-4 channels over the device's stream-set defaults.
class CSoundInMemoryStreamPlayer final : public CResource {
 public:
  void Destroy() override;
  COrslStrSet* GetLibrarySet() const { return m_set; }

  CSoundDevice* m_owner = nullptr;
  IMemoryAllocator* m_allocator = nullptr;
  COrslStrSet* m_set = nullptr;
};
[[nodiscard]] CSoundInMemoryStreamPlayer* CreateSoundInMemoryStreamPlayer(CSoundDevice* device, u32 channels,
                                                            IMemoryAllocator* allocator);

}  // namespace orgl
