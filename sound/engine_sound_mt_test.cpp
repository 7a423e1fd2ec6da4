// The engine's sound resources on a device over the fake engine: device
// slots, effect managers with their banks, players and the end of frame.
#include "sound/engine_sound.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/core/system.h"
#include "platform/com.h"
#include "sound/device_testing.h"
#include "sound/se_testing.h"
#include "sound/sound_containers.h"
#include "tools/fixtures/sound_containers.h"

namespace {

using namespace orsl_testing;

// Derived from the thread-safe allocator, which CreateSoundDeviceResource insists on. Terminate()
// runs in the destructor body, while the vector it works in still exists. The 16 MiB leave room
// for a player's 512 KiB ring.
struct Heap : orgl::CSafeMemoryAllocator {
  std::vector<u8> memory = std::vector<u8>(16 << 20);
  Heap() { Initialize(memory.data(), memory.size(), 4, 4, 16); }
  ~Heap() override { Terminate(); }
};

// The same values as GameConfig(), with neither a library device to wrap nor an existing device to
// store.
const orgl::S_SOUND_DEVICE_DESC kGameDesc{0, kOrslDeviceMasterEq | kOrslDeviceMasterLimiter, 0, 2, 1, nullptr};

// The order matters: the base installs the fake engine, then `heap` is built, then `device` is
// created with both. The destructor drops one reference, so a test that takes more must give them
// back, or slot 0 stays filled and the checks fail.
struct EngineRig : FakeEngineRig {
  Heap heap;
  orgl::CSoundDevice* device = orgl::CreateSoundDeviceResource(0, &kGameDesc, &heap);
  ~EngineRig() {
    if (device) orgl::ReleaseResourceRef(device);
    EXPECT_EQ(orgl::GetSoundDevice(0), nullptr);
    // Makes each test on this rig a leak check for what it created on the heap.
    EXPECT_EQ(heap.GetUsedSize(), 0u);
  }
};

// True when another thread can take the engine's resource lock now.
bool ResourceLockFree() {
  bool free = false;
  // Asked from a second thread because a critical section lets its owner enter again: a try on
  // this thread would succeed even with the lock still held by it.
  std::thread other([&] {
    free = plat::TryEnterCriticalSection(orgl::GetResourceLock());
    if (free) plat::LeaveCriticalSection(orgl::GetResourceLock());
  });
  // Joining first is what makes `free` readable here without a race.
  other.join();
  return free;
}

TEST(EngineSoundDevice, ASlotHandsOutItsDeviceAgainWithOneMoreReference) {
  EngineRig r;
  ASSERT_NE(r.device, nullptr);
  EXPECT_EQ(r.device->GetRefCount(), 1u);
  // The tagged bytes equal the total, so nothing was allocated under another tag.
  EXPECT_EQ(r.heap.GetUsedSizeByTag(orgl::kAllocTagSound), r.heap.GetUsedSize());
  EXPECT_EQ(orgl::CreateSoundDeviceResource(0, &kGameDesc, &r.heap), r.device);
  EXPECT_EQ(r.device->GetRefCount(), 2u);
  EXPECT_EQ(orgl::GetSoundDevice(0), r.device);
  // The count goes from 2 to 1, so the slot keeps its device; the rig drops the last one.
  orgl::ReleaseResourceRef(r.device);
  EXPECT_EQ(orgl::GetSoundDevice(0), r.device);
}

TEST(EngineSoundDevice, RefusalsLeaveNothingAndTheLockFree) {
  FakeEngineRig fake;
  std::vector<u8> memory(1 << 20);
  // A plain allocator, which the IsSafe() check turns down before anything is allocated.
  orgl::CMemoryAllocator unsafe;
  ASSERT_TRUE(unsafe.Initialize(memory.data(), memory.size(), 4, 4, 16));
  EXPECT_EQ(orgl::CreateSoundDeviceResource(0, &kGameDesc, &unsafe), nullptr);
  EXPECT_TRUE(ResourceLockFree());
  // 4 is the first index past the table and is refused before the allocator matters.
  EXPECT_EQ(orgl::CreateSoundDeviceResource(orgl::kSoundDeviceSlots, &kGameDesc, nullptr), nullptr);
  EXPECT_EQ(orgl::CreateSoundDeviceResource(0, &kGameDesc, nullptr), nullptr);  // no system object, no heap

  // No audio engine: the library device cannot start.
  Heap heap;
  // This failure comes after the block was allocated, so it exercises the branch that destroys the
  // wrapper and frees the memory.
  plat::test::OverrideClass(plat::CLSID_AudioEngine, [](const plat::IID&, void** out) {
    *out = nullptr;
    return plat::REGDB_E_CLASSNOTREG;
  });
  EXPECT_EQ(orgl::CreateSoundDeviceResource(0, &kGameDesc, &heap), nullptr);
  plat::test::OverrideClass(plat::CLSID_AudioEngine, {});
  EXPECT_EQ(heap.GetUsedSize(), 0u);
  EXPECT_EQ(orgl::GetSoundDevice(0), nullptr);
  EXPECT_TRUE(ResourceLockFree());
}

TEST(EngineSoundDevice, WrappedDevicesAreLeftToTheirOwners) {
  EngineRig r;
  ASSERT_NE(r.device, nullptr);
  // A wrapper of the same library device in slot 1 does not own it.
  orgl::S_SOUND_DEVICE_DESC wrap{reinterpret_cast<u64>(r.device->GetLibraryDevice()), 0, 0, 0, 0, nullptr};
  orgl::CSoundDevice* wrapper = orgl::CreateSoundDeviceResource(1, &wrap, &r.heap);
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->m_ownsDevice, 0);
  // Named as an existing device, it takes slot 2 as well.
  const orgl::S_SOUND_DEVICE_DESC named{0, 0, 0, 0, 0, wrapper};
  // No allocator is needed, since the existing device is returned before one is looked for.
  EXPECT_EQ(orgl::CreateSoundDeviceResource(2, &named, nullptr), wrapper);
  EXPECT_EQ(orgl::GetSoundDevice(2), wrapper);
  EXPECT_EQ(wrapper->GetRefCount(), 2u);
  // Slot 1 handed over to the game's device stays that one's when the wrapper goes.
  const orgl::S_SOUND_DEVICE_DESC game{0, 0, 0, 0, 0, r.device};
  // Takes slot 1 from the wrapper without touching the wrapper's count, which stays 2; the game's
  // device now has 2 references as well.
  EXPECT_EQ(orgl::CreateSoundDeviceResource(1, &game, nullptr), r.device);
  orgl::ReleaseResourceRef(wrapper);
  // The second release destroys the wrapper, which empties slot 2 but not slot 1.
  orgl::ReleaseResourceRef(wrapper);
  EXPECT_EQ(orgl::GetSoundDevice(1), r.device);
  EXPECT_EQ(orgl::GetSoundDevice(2), nullptr);
  // The library device still runs.
  EXPECT_EQ(OrslDeviceUpdate(r.device->GetLibraryDevice(), kOrslUpdateAll), kOrslOk);
  // Gives back the reference taken through slot 1. The rig's release is then the last and empties
  // slots 0 and 1.
  orgl::ReleaseResourceRef(r.device);
  EXPECT_EQ(orgl::GetSoundDevice(1), r.device);  // until its last reference goes
}

// `bytes` is declared before `stream` because the stream is opened on its memory.
struct Container {
  std::vector<u8> bytes;
  orgl::CByteArrayInputStream stream;
  Container(const char* magic, const std::vector<u8>& payload)
      : bytes(talv::fixtures::MakeSoundContainer(magic, payload)) {
    stream.Open(bytes.data(), 0, bytes.size());
  }
};

TEST(EngineSoundEffects, PlacesHoldTheirBanksUntilReplacedOrTheManagerGoes) {
  EngineRig r;
  ASSERT_NE(r.device, nullptr);
  const SSeConfig config{0, 2, 2, 8, 8, 8};
  orgl::CSoundEffectManager* se = orgl::CreateSoundEffectManager(r.device, &config, nullptr);
  ASSERT_NE(se, nullptr);
  EXPECT_EQ(se->GetRefCount(), 1u);
  const talv::fixtures::WaveBankBlocks bank = talv::fixtures::WriteWaveBank({0, 1.0f, 0, {Sound({PcmTrack()})}});
  auto load = [&] {
    Container h("_HBW", bank.header), d("_DBW", bank.data);
    return std::make_pair(orgl::LoadSoundBankHeader(r.device, &h.stream, nullptr),
                          orgl::LoadSoundBankData(r.device, &d.stream, nullptr));
  };
  auto [h1, d1] = load();
  auto [h2, d2] = load();
  ASSERT_TRUE(h1 && d1 && h2 && d2);
  // Refused before a reference is taken, so the header stays at 1.
  EXPECT_FALSE(se->RegisterBank(0, 0, h1, nullptr));
  EXPECT_EQ(h1->GetRefCount(), 1u);
  EXPECT_TRUE(se->RegisterBank(0, 0, h1, d1));
  EXPECT_EQ(h1->GetRefCount(), 2u);
  EXPECT_TRUE(se->RegisterBank(0, 0, h2, d2));  // the first pair let go
  EXPECT_EQ(h1->GetRefCount(), 1u);
  EXPECT_EQ(d1->GetRefCount(), 1u);
  // Another place may hold the same pair: h1 is back at 2.
  EXPECT_TRUE(se->RegisterBank(1, 1, h1, d1));
  // A bank the library refuses (its data cut short) is not held.
  Container cut("_DBW", std::vector<u8>(bank.data.begin(), bank.data.begin() + 8));
  orgl::CSoundBankData* shortData = orgl::LoadSoundBankData(r.device, &cut.stream, nullptr);
  ASSERT_NE(shortData, nullptr);
  EXPECT_FALSE(se->RegisterBank(1, 0, h2, shortData));
  EXPECT_EQ(shortData->GetRefCount(), 1u);
  // The refused call took h2 to 3 and back to 2: the test's own reference and the one of place (0,
  // 0).
  EXPECT_EQ(h2->GetRefCount(), 2u);
  orgl::ReleaseResourceRef(shortData);
  EXPECT_TRUE(se->UnregisterBank(1, 1));
  EXPECT_EQ(h1->GetRefCount(), 1u);
  // Ends h1 and d1, while h2 and d2 live on through place (0, 0).
  for (orgl::CResource* res : std::initializer_list<orgl::CResource*>{h1, d1, h2, d2}) orgl::ReleaseResourceRef(res);
  orgl::ReleaseResourceRef(se);  // lets the pair at (0, 0) go
}

TEST(EngineSoundPlayers, PlayersLiveInTheirBlocksAndTheDeviceUpdateStepsThem) {
  EngineRig r;
  ASSERT_NE(r.device, nullptr);
  orgl::CSoundStreamPlayer* player = orgl::CreateSoundStreamPlayer(r.device, nullptr);
  ASSERT_NE(player, nullptr);
  // The ring comes first in the block, so the object sits exactly 524288 bytes after its start.
  EXPECT_EQ(player->m_block, static_cast<void*>(reinterpret_cast<u8*>(player) - orgl::kSoundStreamBufferSize));
  EXPECT_EQ(OrslStreamGetSlot(player->GetLibraryPlayer()), 0);
  orgl::CSoundInMemoryStreamPlayer* set = orgl::CreateSoundInMemoryStreamPlayer(r.device, 2, nullptr);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetLibrarySet()->m_count, 2u);
  EXPECT_EQ(orgl::CreateSoundInMemoryStreamPlayer(r.device, 5, nullptr), nullptr);  // also no second set slot

  // Leaves a change pending; the device update below has to apply it, which the cleared bits show.
  ASSERT_EQ(OrslStreamSetVolume(player->GetLibraryPlayer(), 0.5f, 0), kOrslOk);
  ASSERT_EQ(OrslDeviceUpdate(r.device->GetLibraryDevice(), kOrslUpdateAll), kOrslOk);
  COrslStreamPlayer* library = player->GetLibraryPlayer();
  EXPECT_EQ(library->m_pending.bits, 0u);
  EXPECT_EQ(library->m_core.m_blocksPosted, 1u);

  // Both go before the rig releases the device they were made on.
  orgl::ReleaseResourceRef(set);
  orgl::ReleaseResourceRef(player);
}

}  // namespace
