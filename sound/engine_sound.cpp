// The engine's sound resources: device slots, effect managers, players.
#include "sound/engine_sound.h"

#include <cstring>

#include "engine/core/system.h"
#include "platform/sync.h"
#include "sound/sound_containers.h"

namespace orgl {

namespace {

// The slots hold plain pointers, not references: the counts belong to the callers, and
// CSoundDevice::Destroy empties the slots of a device that goes. Read and write the table only
// under GetResourceLock().
CSoundDevice* g_soundDevices[kSoundDeviceSlots] = {};

constexpr S_ALLOCATION_INFO kSoundAlloc = AllocInfo(kAllocTagSound);

// `device` is read when no allocator is given, so callers check it for null first.
IMemoryAllocator* OwnerAllocator(CSoundDevice* device, IMemoryAllocator* allocator) {
  return allocator ? allocator : device->GetAllocator();
}

// The object built at `at` inside `block` with its owner and allocator, or
// the block freed again when `start` fails (null then).
template <typename T, typename Start>
T* Build(void* block, void* at, CSoundDevice* owner, IMemoryAllocator* allocator, Start start) {
  // A failed allocation ends here, so callers may pass their block on unchecked unless they write
  // to it before.
  if (!block) return nullptr;
  T* object = new (at) T();
  // A plain pointer without a reference: the device has to outlive what is made on it.
  object->m_owner = owner;
  object->m_allocator = allocator;
  if (!start(object)) {
    // Only the destructor runs, not Destroy(), which would go on to tear down a library object
    // that was not created. `block` is freed rather than `object`, since `at` may lie further
    // inside it.
    object->~T();
    allocator->Free(block);
    return nullptr;
  }
  object->m_refCount = 1;
  return object;
}

}  // namespace

// ---- the device ----------------------------------------------------------------------------

CSoundDevice* CreateSoundDeviceResource(u32 slot, const S_SOUND_DEVICE_DESC* desc, IMemoryAllocator* allocator) {
  if (slot >= kSoundDeviceSlots || !desc) return nullptr;
  // Held until the return, so two threads asking for the same empty slot cannot both create a
  // device: the second finds the first one's.
  plat::CriticalSectionLock hold(GetResourceLock());
  if (desc->existing) {
    // A device displaced here keeps its count, as the slot held no reference on it.
    g_soundDevices[slot] = desc->existing;
    ++desc->existing->m_refCount;
    return desc->existing;
  }
  // Once the slot is filled, the rest of the descriptor and the allocator are ignored.
  if (CSoundDevice* held = g_soundDevices[slot]) {
    ++held->m_refCount;
    return held;
  }
  if (!allocator) allocator = g_pSystem ? g_pSystem->GetDeviceHeap() : nullptr;
  if (!allocator || !allocator->IsSafe()) return nullptr;

  SOrslDeviceConfig config{};
  config.flags = desc->flags;
  config.outputDevice = desc->outputDevice;
  config.channels = desc->channels;
  config.groups = static_cast<u8>(desc->groups);
  const u32 libraryBytes = desc->libraryDevice ? 0 : OrslDeviceGetMemorySize(&config);
  // One block for both: the object at its start, so that Free(this) can release it, and the
  // library device HeaderSize() bytes in. A wrapped library device adds 0 bytes.
  void* memory = allocator->AllocAlignedZeroed(CSoundDevice::HeaderSize() + libraryBytes, 16, &kSoundAlloc);
  if (!memory) return nullptr;
  auto* device = new (memory) CSoundDevice();
  device->m_allocator = allocator;
  device->m_slot = static_cast<u8>(slot);
  if (desc->libraryDevice) {
    device->m_device = reinterpret_cast<COrslDeviceCore*>(desc->libraryDevice);
  } else {
    if (OrslDeviceCreate(&device->m_device, &config, static_cast<u8*>(memory) + CSoundDevice::HeaderSize(),
                         libraryBytes) != kOrslOk) {
      device->~CSoundDevice();
      allocator->Free(memory);
      return nullptr;
    }
    // Set only after the library device has started; Destroy() reads it to leave a wrapped one
    // running.
    device->m_ownsDevice = 1;
  }
  device->m_refCount = 1;
  g_soundDevices[slot] = device;
  return device;
}

// The lock ends with the call, so the pointer stays good only while somebody holds a reference.
CSoundDevice* GetSoundDevice(u32 slot) {
  if (slot >= kSoundDeviceSlots) return nullptr;
  plat::CriticalSectionLock hold(GetResourceLock());
  return g_soundDevices[slot];
}

void CSoundDevice::Destroy() {
  // Goes first because an owned library device lives in this object's block.
  if (m_ownsDevice) OrslDeviceDestroy(m_device);
  {
    // Every slot it was stored in; a slot another device has taken over stays that one's.
    plat::CriticalSectionLock hold(GetResourceLock());
    for (CSoundDevice*& held : g_soundDevices)
      if (held == this) held = nullptr;
  }
  // Copied out, as the member ends with the destructor while the block is still to be freed.
  IMemoryAllocator* allocator = m_allocator;
  this->~CSoundDevice();
  allocator->Free(this);
}

// ---- effect managers ---------------------------------------------------------------------------

CSoundEffectManager* CreateSoundEffectManager(CSoundDevice* device, const SSeConfig* config,
                                              IMemoryAllocator* allocator) {
  if (!device || !config) return nullptr;
  allocator = OwnerAllocator(device, allocator);
  const u32 size = OrslSeGetMemorySize(config);
  const u32 header = OrslObjectSize<CSoundEffectManager>();
  void* memory = allocator->AllocAlignedZeroed(header + size, 16, &kSoundAlloc);
  return Build<CSoundEffectManager>(memory, memory, device, allocator, [&](CSoundEffectManager* m) {
    if (OrslSeCreate(&m->m_se, device->GetLibraryDevice(), config, static_cast<u8*>(memory) + header, size) !=
        kOrslOk)
      return false;
    // Kept for Destroy(), which takes the number of groups and banks to walk from it.
    m->m_config = *config;
    return true;
  });
}

bool CSoundEffectManager::RegisterBank(u8 group, u8 bank, CSoundBankHeaderData* header, CSoundBankData* data) {
  if (!header || !data) return false;
  SOrslWaveBank old{};
  OrslSeGetBank(m_se, group, bank, &old);
  // The new references come before the old ones are released, so the pair already installed can be
  // registered again: a header held by the place alone goes 1, 2, 1 and does not touch 0.
  AddResourceRef(header);
  AddResourceRef(data);
  const SOrslWaveBank blocks{header->Payload(), data->Payload(), header->PayloadSize(), data->PayloadSize()};
  const bool ok = OrslSeRegisterBank(m_se, group, bank, &blocks) == kOrslOk;
  // The place let its old pair go (also when the new one was refused).
  if (old.header) ReleaseResourceRef(CSoundBankHeaderData::FromPayload(old.header));
  if (old.data) ReleaseResourceRef(CSoundBankData::FromPayload(old.data));
  if (!ok) {
    ReleaseResourceRef(header);
    ReleaseResourceRef(data);
  }
  return ok;
}

bool CSoundEffectManager::UnregisterBank(u8 group, u8 bank) {
  SOrslWaveBank old{};
  // The pair has to be read before the place is emptied. The result is true whatever the library
  // answers.
  OrslSeGetBank(m_se, group, bank, &old);
  OrslSeUnregisterBank(m_se, group, bank);
  if (old.header) ReleaseResourceRef(CSoundBankHeaderData::FromPayload(old.header));
  if (old.data) ReleaseResourceRef(CSoundBankData::FromPayload(old.data));
  return true;
}

void CSoundEffectManager::Destroy() {
  // Has to precede OrslSeDestroy, because UnregisterBank asks the manager which pair to release.
  for (u32 group = 0; group < m_config.groups; ++group)
    for (u32 bank = 0; bank < m_config.banksPerGroup; ++bank)
      UnregisterBank(static_cast<u8>(group), static_cast<u8>(bank));
  OrslSeDestroy(m_se);
  IMemoryAllocator* allocator = m_allocator;
  this->~CSoundEffectManager();
  allocator->Free(this);
}

// ---- stream players ----------------------------------------------------------------------------

CSoundStreamPlayer* CreateSoundStreamPlayer(CSoundDevice* device, IMemoryAllocator* allocator) {
  if (!device) return nullptr;
  allocator = OwnerAllocator(device, allocator);
  // A copy, so that setting the buffer leaves the device's defaults as they were.
  SOrslStreamConfig config = device->m_playerConfig;
  const u32 size = OrslStreamGetMemorySize(&config);
  const u32 reserve = OrslAlignUp(config.bufferSize);
  const u32 header = OrslObjectSize<CSoundStreamPlayer>();
  // Added up in 64 bits so the sum cannot wrap. The memory is not zeroed: only the library's part
  // is cleared below, and the ring is left as it comes.
  u8* block = static_cast<u8*>(allocator->AllocAligned(u64{reserve} + header + size, 16, &kSoundAlloc));
  // Checked here and not left to Build, because the memset writes to the block first.
  if (!block) return nullptr;
  config.buffer = block;  // the block begins with the player's ring
  u8* library = block + reserve + header;
  std::memset(library, 0, size);
  return Build<CSoundStreamPlayer>(block, block + reserve, device, allocator, [&](CSoundStreamPlayer* p) {
    // The object does not begin its block, so Destroy() needs this address for Free().
    p->m_block = block;
    return OrslStreamCreate(&p->m_player, device->GetLibraryDevice(), &config, library, size) == kOrslOk;
  });
}

void CSoundStreamPlayer::Destroy() {
  const SOrslStreamStopBlock stop{0, 0, 0};
  OrslStreamStop(m_player, &stop);
  OrslStreamDestroy(m_player);
  IMemoryAllocator* allocator = m_allocator;
  void* block = m_block;
  this->~CSoundStreamPlayer();
  allocator->Free(block);
}

CSoundInMemoryStreamPlayer* CreateSoundInMemoryStreamPlayer(CSoundDevice* device, u32 channels,
                                                            IMemoryAllocator* allocator) {
  if (!device) return nullptr;
  allocator = OwnerAllocator(device, allocator);
  SOrslStrSetConfig config = device->m_setConfig;
  // The caller's count replaces the device's default; the library decides whether it is
  // acceptable.
  config.channels = channels;
  const u32 size = OrslStrSetGetMemorySize(&config);
  const u32 header = OrslObjectSize<CSoundInMemoryStreamPlayer>();
  void* memory = allocator->AllocAligned(u64{header} + size, 16, &kSoundAlloc);
  return Build<CSoundInMemoryStreamPlayer>(memory, memory, device, allocator, [&](CSoundInMemoryStreamPlayer* p) {
    return OrslStrSetCreate(&p->m_set, device->GetLibraryDevice(), &config, static_cast<u8*>(memory) + header,
                            size) == kOrslOk;
  });
}

void CSoundInMemoryStreamPlayer::Destroy() {
  OrslStrSetStop(m_set, 0xF, 0, 0);
  OrslStrSetDestroy(m_set);
  IMemoryAllocator* allocator = m_allocator;
  this->~CSoundInMemoryStreamPlayer();
  // Unlike a stream player, this object begins its block, so its own address is the one to free.
  allocator->Free(this);
}

}  // namespace orgl
