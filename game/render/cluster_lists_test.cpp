// The cluster light and decal lists: buffer sizes and initial contents, the
// ring protocol, item writing (room, attribute bytes, weights), the slice
// table, what Build installs, and the culler's constants and dispatches.
#include "game/render/cluster_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/gfx/buffer.h"
#include "engine/gfx/texture.h"
#include "engine/shader/cluster_accessories.h"
#include "engine/shader/cluster_culling_shaders.h"
#include "engine/shader/scene_environment.h"
#include "game/data/fake_file_source.h"
#include "game/render/render_system_test_support.h"

namespace cluster_lists_test {
namespace {

using orgl::CClusterDecalListAccessory;
using orgl::CClusterLightListAccessory;
using orgl::CDX11Buffer;

// The buffer's bytes, read back.
std::vector<u8> Read(CDX11Buffer* buffer) {
  // Lock's return value doubles as the byte count, so the result covers the buffer's whole
  // capacity, including entries no test wrote. A zero return is recorded as a failure but does not
  // stop the helper: the vector then comes out empty, and a later At or memcmp would read past it.
  void* p = nullptr;
  const u32 size = buffer->Lock(&p, orgl::kLockRead);
  EXPECT_NE(size, 0u);
  std::vector<u8> bytes(static_cast<u8*>(p), static_cast<u8*>(p) + size);
  buffer->Unlock();
  return bytes;
}
template <class T>
T At(const std::vector<u8>& bytes, u64 offset) {
  // Copying through memcpy keeps any byte offset valid, whatever T's alignment. There is no bounds
  // check: offset plus sizeof(T) must lie within the bytes.
  T v;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

// Each float field gets its own value derived from x, so a field copied to the wrong place shows
// up. Light(3, ...) has position 3, direction 4, shape[3] 5, single1 6 and single2 7.
SClusterLightItem Light(f32 x, f32 weight, u8 a, u8 b) {
  SClusterLightItem item{};
  item.position[0] = x;
  item.size = 1.0f;
  item.direction[0] = x + 1;
  item.shape[3] = x + 2;
  item.single0 = weight;
  item.kind = a;
  // The second attribute byte is set through its offset in the record, so this line depends on the
  // layout of SLocalLight.
  reinterpret_cast<u8*>(&item)[53] = b;
  item.single1 = x + 3;
  item.single2 = x + 4;
  return item;
}

// Fixture that owns every list a test creates. Tests get lists through Lights and Decals, which
// record only the ones that were really made, so a refused list can be checked for null and needs
// no cleanup.
class ClusterListTest : public ::talv::testing::ShaderObjectTest {
 protected:
  // Destroys the lists first and only then asks the heap for its used size, which must be 0. That
  // turns each test into a leak check, also for lists whose creation failed halfway. The
  // environment is taken from the manager because it lives in this fixture.
  void ReleaseMore() override {
    for (CClusterLightList* l : lights) DestroyClusterLightList(l);
    lights.clear();
    for (CClusterDecalList* l : decals) DestroyClusterDecalList(l);
    decals.clear();
    if (manager) manager->SetEnvironment(nullptr);
    EXPECT_EQ(heap.GetUsedSize(), 0u);
  }
  CClusterLightList* Lights(const SClusterLightListSettings& s = kDefaultLightListSettings, u32 w = 1920,
                            u32 h = 1080) {
    CClusterLightList* l = CreateClusterLightList(&heap, w, h, s);
    if (l) lights.push_back(l);
    return l;
  }
  CClusterDecalList* Decals(const SClusterDecalListSettings& s = kDefaultDecalListSettings, u32 w = 1920,
                            u32 h = 1080) {
    CClusterDecalList* l = CreateClusterDecalList(&heap, w, h, s);
    if (l) decals.push_back(l);
    return l;
  }
  // A slot of a few lights lets a test run out of room quickly. The 16 extra entries also keep the
  // index buffer small: 2 * (4 * 8160 + 16) = 65312 bytes for the default grid. attributeExtra
  // chooses between one and two attribute bytes per light.
  static SClusterLightListSettings Small(u32 max, u32 attributeExtra) {
    SClusterLightListSettings s = kDefaultLightListSettings;
    s.maxLights = max;
    s.extraCapacity = 16;
    s.attributeExtra = attributeExtra;
    return s;
  }
  // A perspective camera made the environment's (the light culler needs one).
  void Camera() {
    // The environment stores a pointer to the camera and the manager a pointer to the environment,
    // so both are fixture members and not locals of this method. Call it before a Build that gets
    // a real culler.
    camera = {};
    camera.nearZ = 1.0f;
    camera.farZ = 1000.0f;
    camera.fieldOfView = 1.0f;
    camera.aspect = 16.0f / 9.0f;
    camera.orthoZoom = 1.0f;
    camera.view = orgl::kIdentityMatrix;
    camera.eye = {0, 0, 0, 1};
    camera.target = {0, 0, -10, 1};
    environment.camera = &camera;
    manager->SetEnvironment(&environment);
  }

  // The lists allocate from this heap, which can be told to fail and whose used size is checked at
  // the end.
  CTestHeap heap;
  std::vector<CClusterLightList*> lights;
  std::vector<CClusterDecalList*> decals;
  orgl::S_CAMERA camera{};
  orgl::S_SCENE_ENVIRONMENT environment{};
};

TEST(ClusterSizes, GridAndAttributeSizes) {
  u32 x, y, z;
  // 1920 / 64 is exactly 30, while 1080 / 64 is 16.875 and rounds up to 17, so the partial bottom
  // row of pixels still has tiles.
  ASSERT_TRUE(ClusterGrid(1920, 1080, 64, 16, &x, &y, &z));
  EXPECT_EQ(x, 30u);
  EXPECT_EQ(y, 17u);
  EXPECT_EQ(z, 16u);
  EXPECT_FALSE(ClusterGrid(1920, 1080, 0, 16, &x, &y, &z));
  EXPECT_FALSE(ClusterGrid(1920, 1080, 64, 0, &x, &y, &z));
  struct {
    u32 format, extra, size;
  } cases[] = {{134, 1, 2}, {134, 0, 1}, {3, 0, 1}, {3, 1, 2}, {0, 0, 1}, {0, 1, 2}, {0x88, 0, 2}, {0x80, 1, 2}, {8, 1, 1}};
  // Neither the format nor the flag decides alone: {8, 1} stays at one byte despite the flag, and
  // {0x88, 0} takes two without it.
  for (const auto& c : cases) EXPECT_EQ(ClusterAttributeSize(c.format, c.extra), c.size) << c.format << "," << c.extra;
}

TEST(ClusterSizes, SliceTableIsGeometricBetweenTheLimits) {
  f32 t[17], n, f;
  // Near is max(500, 10 + 100) = 500 and far is min(100000, 20000) = 20000. Sixteen slices need 17
  // depths, hence the array size.
  ComputeSliceTable(t, 16, 10.0f, 100000.0f, 500.0f, 20000.0f, 100.0f, &n, &f);
  EXPECT_EQ(n, 500.0f);
  EXPECT_EQ(f, 20000.0f);
  EXPECT_EQ(t[0], 10.0f);
  EXPECT_EQ(t[1], 500.0f);
  EXPECT_EQ(t[16], 20000.0f);
  // The range from 500 to 20000 is a factor of 40, spread over the 15 steps from t[1] to t[16],
  // about 1.279 per step. The first slice, 10 to 500, does not follow that ratio, so the loop
  // starts at 2.
  const f32 ratio = std::pow(40.0f, 1.0f / 15.0f);
  for (u32 i = 2; i <= 16; ++i) EXPECT_NEAR(t[i] / t[i - 1], ratio, 1e-4f) << i;
  // The near limit gives way to the view's near plus the offset.
  ComputeSliceTable(t, 16, 450.0f, 1000.0f, 500.0f, 20000.0f, 100.0f, &n, &f);
  // 450 + 100 = 550 exceeds the limit of 500, and the view's far of 1000 is below the limit of
  // 20000.
  EXPECT_EQ(t[1], 550.0f);
  EXPECT_EQ(f, 1000.0f);
  // A far plane at or below the near limit: one depth, still monotonic.
  for (f32 far : {300.0f, 0.0f, -5.0f, std::numeric_limits<f32>::quiet_NaN()}) {
    // All four far values must end at 500. For NaN this depends on how the limits are compared,
    // since every ordered comparison with NaN is false: the final raise to near has to catch it,
    // or NaN would spread through the table.
    ComputeSliceTable(t, 16, 1.0f, far, 500.0f, 20000.0f, 100.0f, &n, &f);
    EXPECT_EQ(f, 500.0f) << far;
    // With near equal to far the ratio is 1, so entries 1 to 16 coincide. Entry 0 is left out
    // because it holds the view's near, 1.
    for (u32 i = 1; i <= 16; ++i) EXPECT_EQ(t[i], 500.0f) << far << " " << i;
  }
}

TEST_F(ClusterListTest, BuffersAndTheirFirstContents) {
  CClusterLightList* l = Lights();
  ASSERT_NE(l, nullptr);
  // 8160 clusters; the buffer sizes below are worked out from this number.
  const u64 c = 30 * 17 * 16;
  EXPECT_EQ(l->GetClusterCount(), c);
  // Two bytes for each of 4 entries per cluster plus the extra capacity: 2 * (32640 + 1000000) =
  // 2065280 bytes.
  EXPECT_EQ(l->GetIndexBuffer()->GetSize(), 2 * (4 * c + 1000000));
  EXPECT_EQ(l->GetAttributeSize(), 2u);
  const auto& slot = l->GetSlot(1);
  EXPECT_EQ(slot.positions->GetSize(), 16u * 2048);
  EXPECT_EQ(slot.parameters->GetSize(), 32u * 2048);
  EXPECT_EQ(slot.attributes->GetSize(), 2u * 2048);
  EXPECT_EQ(slot.extra->GetSize(), 8u * 2048);
  // The second group has attribute and parameter buffers even at this minimal size, and Build
  // installs the parameter buffer as eBUF_SPOT. Its extra buffer is null with these settings.
  EXPECT_EQ(l->GetSecondSlot(0).attributes->GetSize(), 1u);
  EXPECT_EQ(l->GetSecondSlot(0).parameters->GetSize(), 80u);
  EXPECT_EQ(l->GetSecondSlot(0).extra, nullptr);
  const std::vector<u8> positions = Read(slot.positions), parameters = Read(slot.parameters),
                        extra = Read(slot.extra);
  // Checking the first and the last of the 2048 items shows that the initial fill covers the whole
  // slot. The strides are 16 bytes for positions, 32 for parameters and 8 for the extra entry.
  for (u64 i : {u64{0}, u64{2047}}) {
    EXPECT_EQ(At<f32>(positions, 16 * i + 12), -1.0f);
    EXPECT_EQ(At<f32>(parameters, 32 * i + 0), 0.0f);
    EXPECT_EQ(At<f32>(parameters, 32 * i + 16), 1.0f);
    EXPECT_EQ(At<f32>(parameters, 32 * i + 28), 1.0f);
    EXPECT_EQ(At<f32>(extra, 8 * i), 1.0f);
    EXPECT_EQ(At<f32>(extra, 8 * i + 4), 0.5f);
  }

  SClusterLightListSettings wide = kDefaultLightListSettings;
  wide.indexFormat = 24;
  wide.perClusterLayout = 1;
  CClusterLightList* w = Lights(wide);
  ASSERT_NE(w, nullptr);
  // In this layout each cluster has a fixed block of 1 + 510 four-byte entries, 16679040 bytes in
  // all, and the extra capacity adds nothing.
  EXPECT_EQ(w->GetIndexBuffer()->GetSize(), 4 * (1 + 510) * c);

  CClusterDecalList* d = Decals();
  ASSERT_NE(d, nullptr);
  // Three header entries and three index entries per cluster, plus the extra capacity, at 2 bytes
  // each: 2097920 bytes.
  EXPECT_EQ(d->GetIndexBuffer()->GetSize(), 2 * (3 * c + 3 * c + 1000000));
  // One count more than the 2048 decals a slot holds.
  EXPECT_EQ(d->GetCountBuffer()->GetSize(), 4u * 2049);
  EXPECT_EQ(d->GetCounterBuffer()->GetSize(), 4u);
  EXPECT_EQ(d->GetSlot(0).boxes->GetSize(), 48u * 2048);
  EXPECT_EQ(d->GetSlot(0).ids->GetSize(), 2u * 2048);
  EXPECT_EQ(d->GetSlot(0).data->GetSize(), 112u * 2048);
  const std::vector<u8> boxes = Read(d->GetSlot(1).boxes);
  const f32 box[12] = {0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1};
  EXPECT_EQ(std::memcmp(boxes.data() + 48 * 2047, box, 48), 0);
  SClusterDecalListSettings two = kDefaultDecalListSettings;
  two.threeEntryHeader = 0;
  CClusterDecalList* t = Decals(two);
  ASSERT_NE(t, nullptr);
  // Dropping one header entry saves 2 bytes per cluster, 16320 bytes here.
  EXPECT_EQ(t->GetIndexBuffer()->GetSize(), 2 * (2 * c + 3 * c + 1000000));
}

TEST_F(ClusterListTest, RefusedSettings) {
  struct {
    const char* what;
    void (*change)(SClusterLightListSettings&);
  } cases[] = {
      {"tile 0", [](SClusterLightListSettings& s) { s.tileSize = 0; }},
      {"no slices", [](SClusterLightListSettings& s) { s.slices = 0; }},
      {"no ring", [](SClusterLightListSettings& s) { s.ringSize = 0; }},
      {"index format", [](SClusterLightListSettings& s) { s.indexFormat = 36; }},
      {"index beyond 32 bits", [](SClusterLightListSettings& s) { s.extraCapacity = 0x80000000u; }},
      {"lights beyond 32 bits", [](SClusterLightListSettings& s) { s.maxLights = 0x10000000u; }},
      {"no lights", [](SClusterLightListSettings& s) { s.maxLights = 0; }},
  };
  // Every case starts again from the defaults, so exactly one setting is at fault. The two large
  // values would slip through 32-bit arithmetic: 0x80000000 two-byte entries add 2^32 bytes, which
  // wraps to nothing and leaves only the 65280 bytes of the clusters' own entries, and 0x10000000
  // positions of 16 bytes wrap to 0.
  for (const auto& c : cases) {
    SClusterLightListSettings s = kDefaultLightListSettings;
    c.change(s);
    EXPECT_EQ(Lights(s), nullptr) << c.what;
  }
  SClusterDecalListSettings d = kDefaultDecalListSettings;
  d.indexFormat = 0;
  EXPECT_EQ(Decals(d), nullptr);
  d = kDefaultDecalListSettings;
  d.tileSize = 0;
  EXPECT_EQ(Decals(d), nullptr);
  d = kDefaultDecalListSettings;
  // 48-byte boxes times 2^30 is a multiple of 2^32, so a 32-bit product would be 0 and look like a
  // tiny buffer.
  d.maxDecals = 0x40000000u;
  EXPECT_EQ(Decals(d), nullptr);
  // Each round lets creation get one allocation further before it fails. The result must be null,
  // and whatever was made up to then must be given back, which the heap check in ReleaseMore
  // confirms.
  for (u32 allowed = 0; allowed < 5; ++allowed) {
    heap.FailAfter(allowed);
    EXPECT_EQ(Lights(Small(4, 1)), nullptr) << allowed;
    heap.SetFailAllocations(false);
  }
}

TEST_F(ClusterListTest, RingProtocol) {
  CClusterLightList* l = Lights(Small(4, 1));
  ASSERT_NE(l, nullptr);
  EXPECT_FALSE(l->Acquire());
  ASSERT_TRUE(l->BeginWrite());
  EXPECT_EQ(l->GetWriteSlot(), 0u);
  EXPECT_FALSE(l->BeginWrite());  // locked
  l->EndWrite();
  ASSERT_TRUE(l->BeginWrite());
  EXPECT_EQ(l->GetWriteSlot(), 1u);
  l->EndWrite();
  EXPECT_FALSE(l->BeginWrite());  // no free slot without a Release
  EXPECT_EQ(l->GetReadyCount(), 2u);
  ASSERT_TRUE(l->Acquire());
  // Slots are taken in the order they were published, so slot 0 comes before slot 1.
  EXPECT_EQ(l->GetCurrentSlot(), 0u);
  l->Release();
  ASSERT_TRUE(l->BeginWrite());
  // The write position moves round the ring: after slot 1 comes (1 + 1) % 2 = 0, which the Release
  // has just freed. Slot 1 is still ready and untouched.
  EXPECT_EQ(l->GetWriteSlot(), 0u);
  l->EndWrite();
  // Reset discards both published slots without an Acquire or Release for them.
  l->Reset();
  EXPECT_EQ(l->GetCurrentSlot(), CClusterLightList::kNoSlot);
  EXPECT_EQ(l->GetFreeCount(), 2u);
  EXPECT_EQ(l->GetReadyCount(), 0u);

  CClusterDecalList* d = Decals();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->BeginWrite(1));
  EXPECT_FALSE(d->BeginWrite(0));
  d->EndWrite();
  ASSERT_TRUE(d->BeginWrite(0));
  d->EndWrite();
  EXPECT_FALSE(d->BeginWrite(0));
  d->Reset();
  // Both slots were published and never taken, so this succeeds only because Reset made them free
  // again.
  EXPECT_TRUE(d->BeginWrite(0));
  d->Reset();  // unlocks the open slot
  EXPECT_FALSE(d->IsLocked());
}

TEST_F(ClusterListTest, AddLightsWritesTheRoomLeft) {
  CClusterLightList* l = Lights(Small(4, 1));
  ASSERT_NE(l, nullptr);
  const SClusterLightItem items[3] = {Light(1, 0.5f, 7, 8), Light(2, 1.0f, 9, 10), Light(3, 0.0f, 11, 12)};
  EXPECT_EQ(l->AddLights(items, 3), 0u);  // no slot open
  ASSERT_TRUE(l->BeginWrite());
  // Nothing to write locks nothing: a buffer held by someone else stays theirs.
  void* held = nullptr;
  // The test holds the lock itself during the empty AddLights. Had that call locked and unlocked
  // the buffer, the test's own Unlock below would no longer succeed.
  ASSERT_NE(l->GetSlot(0).positions->Lock(&held, orgl::kLockWrite), 0u);
  EXPECT_EQ(l->AddLights(items, 0), 0u);
  EXPECT_TRUE(l->GetSlot(0).positions->Unlock());
  EXPECT_EQ(l->AddLights(items, 3), 3u);
  // The slot holds 4 lights and has 3, so only the first item of this call is written.
  EXPECT_EQ(l->AddLights(items, 3), 1u);
  EXPECT_EQ(l->AddLights(items, 3), 0u);
  EXPECT_EQ(l->GetLightCount(0), 4u);
  // The view's lights go from index 0 and count again.
  EXPECT_EQ(l->SetViewLights(items + 1, 2), 2u);
  EXPECT_EQ(l->GetViewGroupCount(0), 2u);
  EXPECT_EQ(l->GetLightCount(0), 6u);
  // The count is now 6 in a slot of 4. The room left has to be compared before it is subtracted,
  // since 4 - 6 in u32 is 4294967294 and would look like plenty of space.
  EXPECT_EQ(l->AddLights(items, 1), 0u);
  l->EndWrite();
  const std::vector<u8> positions = Read(l->GetSlot(0).positions);
  // SetViewLights put the lights with x = 2 and 3 over indices 0 and 1. Index 3 still holds x = 1,
  // the single light that fitted in the second AddLights.
  EXPECT_EQ(At<f32>(positions, 0), 2.0f);
  EXPECT_EQ(At<f32>(positions, 16), 3.0f);
  EXPECT_EQ(At<f32>(positions, 32), 3.0f);  // from the first AddLights
  EXPECT_EQ(At<f32>(positions, 48), 1.0f);

  // External writers append from the count and are held to the room.
  ASSERT_TRUE(l->BeginWrite());
  // ClusterLightWriter is a plain function pointer, so the lambda cannot capture anything and
  // reports what it saw through the context pointer.
  struct SSeen {
    u32 start = 0;
    CDX11Buffer* positions = nullptr;
  } seen;
  auto writer = [](void* context, const void*, CDX11Buffer* positions, CDX11Buffer*, CDX11Buffer*, u32, u32 start,
                   CDX11Buffer*) -> u32 {
    static_cast<SSeen*>(context)->start = start;
    static_cast<SSeen*>(context)->positions = positions;
    // A deliberately excessive count. With one light already in the slot of 4, the list accepts 3
    // and its count ends at 4, not 101.
    return 100;
  };
  EXPECT_EQ(l->AddLights(items, 1), 1u);
  EXPECT_EQ(l->AddExternalLights(writer, &seen, nullptr, 0), 3u);
  EXPECT_EQ(seen.start, 1u);
  EXPECT_EQ(seen.positions, l->GetSlot(1).positions);
  EXPECT_EQ(l->GetLightCount(1), 4u);
}

TEST_F(ClusterListTest, AttributeBytesFollowTheAttributeSize) {
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  // The weights cover the ordinary case and the ones a float-to-byte conversion must handle
  // itself: NaN, above 1 and below 0.
  const SClusterLightItem items[5] = {Light(1, 0.5f, 7, 8), Light(2, nan, 9, 10), Light(3, 2.0f, 11, 12),
                                      Light(4, -1.0f, 13, 14), Light(5, 1.0f, 15, 16)};
  for (u32 extra : {0u, 1u}) {
    SCOPED_TRACE(extra);
    CClusterLightList* l = Lights(Small(8, extra));
    ASSERT_NE(l, nullptr);
    ASSERT_TRUE(l->BeginWrite());
    ASSERT_EQ(l->SetViewLights(items, 5), 5u);
    l->EndWrite();
    const std::vector<u8> a = Read(l->GetSlot(0).attributes);
    const std::vector<u8> p = Read(l->GetSlot(0).parameters), x = Read(l->GetSlot(0).extra);
    if (extra == 0) {
      ASSERT_EQ(a.size(), 8u);
      // With one byte per light only the kind is stored. The last three bytes belong to lights
      // that were not written and keep their initial 0.
      const u8 expected[8] = {7, 9, 11, 13, 15, 0, 0, 0};
      EXPECT_EQ(std::memcmp(a.data(), expected, 8), 0);
    } else {
      ASSERT_EQ(a.size(), 16u);
      // Pairs of kind and weight as a byte. 0.5 * 255 = 127.5 is cut to 127, NaN and -1 become 0,
      // and 2 is held to 255. Byte 53 of the item (8, 10, ...) does not appear, because the second
      // byte comes from the weight.
      const u8 expected[10] = {7, 127, 9, 0, 11, 255, 13, 0, 15, 255};
      EXPECT_EQ(std::memcmp(a.data(), expected, 10), 0);
    }
    // Offset 92 is the last float of item 2, whose x is 3, so shape[3] is 3 + 2 = 5.
    EXPECT_EQ(At<f32>(p, 32 * 2 + 16 + 12), 5.0f);  // shape.w of light 3
    EXPECT_EQ(At<f32>(x, 8 * 4), 8.0f);
    EXPECT_EQ(At<f32>(x, 8 * 4 + 4), 9.0f);
  }
}

TEST_F(ClusterListTest, WhatBuildInstalls) {
  CClusterLightList* l = Lights(Small(4, 1));
  CClusterDecalList* d = Decals();
  ASSERT_TRUE(l && d);
  // No current slot: the light resources are cleared.
  CClusterLightListAccessory::SetPositionsBuffer(l->GetSlot(1).positions);
  // The culler is null throughout this test, so only the installing is exercised. The positions
  // buffer set just before makes the check for null meaningful.
  l->Build(nullptr, device, 1.0f, 1000.0f, 0);
  EXPECT_EQ(CClusterLightListAccessory::GetBuffer(CClusterLightListAccessory::eBUF_POSITIONS), nullptr);
  // An empty light slot still installs.
  ASSERT_TRUE(l->BeginWrite());
  l->EndWrite();
  ASSERT_TRUE(l->Acquire());
  l->Build(nullptr, device, 1.0f, 1000.0f, 0);
  EXPECT_EQ(CClusterLightListAccessory::GetBuffer(CClusterLightListAccessory::eBUF_INDICES), l->GetIndexBuffer());
  EXPECT_EQ(CClusterLightListAccessory::GetBuffer(CClusterLightListAccessory::eBUF_POSITIONS),
            l->GetSlot(0).positions);
  // The engine's names are shifted against the slot's: its ATTRIBUTES is the slot's parameters,
  // and its EX_ATTRIBUTES is the slot's attributes.
  EXPECT_EQ(CClusterLightListAccessory::GetBuffer(CClusterLightListAccessory::eBUF_ATTRIBUTES),
            l->GetSlot(0).parameters);
  EXPECT_EQ(CClusterLightListAccessory::GetBuffer(CClusterLightListAccessory::eBUF_EX_ATTRIBUTES),
            l->GetSlot(0).attributes);
  EXPECT_EQ(CClusterLightListAccessory::GetBuffer(CClusterLightListAccessory::eBUF_SPOT),
            l->GetSecondSlot(0).parameters);
  f32 n = 0, f = 0;
  CClusterLightListAccessory::GetClusterDepthRange(&n, &f);
  // The installed range is the slice table's near and far, not the camera's: near is 500 although
  // the view begins at 1, while far is the view's 1000.
  EXPECT_EQ(n, 500.0f);
  EXPECT_EQ(f, 1000.0f);
  // Reset also has to take the buffers out of the engine's global resources, which would otherwise
  // keep pointing at them after the list is destroyed.
  l->Reset();
  EXPECT_EQ(CClusterLightListAccessory::GetBuffer(CClusterLightListAccessory::eBUF_INDICES), nullptr);

  // An empty decal slot installs nothing; one with a decal installs it.
  ASSERT_TRUE(d->BeginWrite(0));
  d->EndWrite();
  ASSERT_TRUE(d->Acquire());
  // Set by hand so that the null below proves Build cleared it.
  CClusterDecalListAccessory::SetIndicesBuffer(d->GetIndexBuffer());
  d->Build(nullptr, device, 1.0f, 1000.0f, 0);
  EXPECT_EQ(CClusterDecalListAccessory::GetBuffer(0), nullptr);
  d->Release();
  ASSERT_TRUE(d->BeginWrite(0));
  // The data pointer stays null here; the box and the id are written and the decal counts all the
  // same.
  SClusterDecalItem item{};
  item.position = {1, 2, 3, 1};
  item.rotation = {0, 0, 0, 1};
  item.size = {4, 6, 8, 0};
  item.id = 77;
  d->AddDecal(item);
  d->EndWrite();
  ASSERT_TRUE(d->Acquire());
  // Slot 0 is free again, but writing goes on round the ring, so the decal landed in slot 1.
  EXPECT_EQ(d->GetCurrentSlot(), 1u);
  d->Build(nullptr, device, 1.0f, 1000.0f, 0);
  EXPECT_EQ(CClusterDecalListAccessory::GetBuffer(0), d->GetIndexBuffer());
  EXPECT_EQ(CClusterDecalListAccessory::GetBuffer(1), d->GetSlot(1).boxes);
  EXPECT_EQ(CClusterDecalListAccessory::GetBuffer(2), d->GetSlot(1).data);
  const std::vector<u8> boxes = Read(d->GetSlot(1).boxes), ids = Read(d->GetSlot(1).ids);
  // The identity rotation leaves half of 4, 6 and 8 on the diagonal: 2, 3, 4. The fourth float of
  // each row is one position component: 1, 2, 3.
  const f32 packed[12] = {2, 0, 0, 1, 0, 3, 0, 2, 0, 0, 4, 3};  // half sizes, position in w
  EXPECT_EQ(std::memcmp(boxes.data(), packed, 48), 0);
  EXPECT_EQ(At<u16>(ids, 0), 77u);
  d->Reset();
  EXPECT_EQ(CClusterDecalListAccessory::GetBuffer(0), nullptr);
}

TEST_F(ClusterListTest, AFullDecalSlotDropsTheItem) {
  SClusterDecalListSettings s = kDefaultDecalListSettings;
  s.maxDecals = 2;
  CClusterDecalList* d = Decals(s);
  ASSERT_NE(d, nullptr);
  SClusterDecalItem item{};
  item.rotation = {0, 0, 0, 1};
  d->AddDecal(item);  // no slot open
  ASSERT_TRUE(d->BeginWrite(1));
  // The third item must neither overwrite an earlier one nor raise the count, so ids 1 and 2
  // remain.
  for (u16 i = 0; i < 3; ++i) {
    item.id = u16(i + 1);
    d->AddDecal(item);
  }
  d->EndWrite();
  EXPECT_EQ(d->GetDecalCount(0), 2u);
  EXPECT_EQ(d->GetPacking(0), 1u);
  const std::vector<u8> ids = Read(d->GetSlot(0).ids);
  EXPECT_EQ(At<u16>(ids, 0), 1u);
  EXPECT_EQ(At<u16>(ids, 2), 2u);
}

TEST_F(ClusterListTest, DecalPackingsAndDataEntries) {
  CClusterDecalList* d = Decals();
  ASSERT_NE(d, nullptr);
  orgl::S_CLUSTER_DECAL data{};
  // Distinct values in the fields make a misplaced or skipped one visible in the byte comparison.
  for (u32 i = 0; i < 16; ++i) data.matrix[i] = f32(i + 1);
  for (u32 i = 0; i < 12; ++i) data.values[i] = f32(20 + i);
  data.angles[0] = 0.5f;
  data.word = 0xABCD;
  SClusterDecalItem item{};
  item.position = {1, 2, 3, 1};
  // A unit quaternion, as 0.36 + 0.64 = 1. Its rotation mixes x and z, so swapped rows or signs
  // would show, which an identity rotation could hide.
  item.rotation = {0, 0.6f, 0, 0.8f};
  item.size = {4, 6, 8, 0};
  item.data = &data;
  for (u32 packing : {0u, 1u}) {
    SCOPED_TRACE(packing);
    // The packing number doubles as the slot index: round 0 writes slot 0 and round 1 writes slot
    // 1.
    if (packing) {
      ASSERT_TRUE(d->Acquire());
      d->Release();
    }
    ASSERT_TRUE(d->BeginWrite(packing));
    d->AddDecal(item);
    d->EndWrite();
    // The expected bytes come from the engine's own packing functions, so the test fixes agreement
    // with them and not a particular layout.
    orgl::S_FLOAT_VECTOR4 box[3];
    if (packing == 0)
      orgl::CClusterBoxCullingShader::WriteBox(box, 0, item.position, item.size, item.rotation);
    else
      orgl::CClusterBoxCullingShader::WriteBoxSphere(box, 0, item.position, item.size, item.rotation);
    u8 entry[CClusterDecalList::kDataBytes];
    CClusterDecalListAccessory::WriteDecal(entry, 0, &data);
    EXPECT_EQ(std::memcmp(Read(d->GetSlot(packing).boxes).data(), box, sizeof box), 0);
    EXPECT_EQ(std::memcmp(Read(d->GetSlot(packing).data).data(), entry, sizeof entry), 0);
  }
}

TEST_F(ClusterListTest, TheLightCullerGetsItsConstantsAndDispatches) {
  // Must come before Build, because the culler reads the camera from the manager's environment.
  Camera();
  auto* culler =
      static_cast<orgl::CClusterLightCullingShader*>(Make<orgl::CClusterLightCullingShader>(
          ::talv::testing::ClusterCullerSpec(37)));
  ASSERT_NE(culler, nullptr);
  CClusterLightList* l = Lights(Small(4, 1));
  ASSERT_NE(l, nullptr);
  const SClusterLightItem items[3] = {Light(1, 0.5f, 7, 8), Light(2, 1.0f, 9, 10), Light(3, 0.0f, 11, 12)};
  ASSERT_TRUE(l->BeginWrite());
  l->AddLights(items, 3);
  l->EndWrite();
  ASSERT_TRUE(l->Acquire());
  orgl::CShaderParameterTable* t = culler->m_ownTable;
  // Marks the current end of the command stream, so the log holds only what Build issued.
  const u32* from = device->GetWritePointer();
  l->Build(culler, device, 1.0f, 1000.0f, 1);
  EXPECT_EQ(t->Slot(orgl::CClusterLightCullingShader::eCL_POINT_COUNT).value.words[0], 3u);
  EXPECT_EQ(t->Slot(orgl::CClusterLightCullingShader::eCL_SPOT_COUNT).value.words[0], 0u);
  EXPECT_EQ(t->Slot(orgl::CClusterLightCullingShader::eCL_SCREEN).value.words[0], 1920u);
  EXPECT_EQ(t->Slot(orgl::CClusterLightCullingShader::eCL_SCREEN).value.words[1], 1080u);
  EXPECT_EQ(culler->m_sliceDepths[1], 500.0f);
  EXPECT_EQ(culler->m_resources[orgl::CClusterLightCullingShader::eRES_A], nullptr);  // unbound after
  const std::vector<std::string> log = LogSince(from);
  // The thread group counts equal the cluster grid: 30 across, 17 down, 16 slices.
  EXPECT_NE(std::find(log.begin(), log.end(), "Dispatch 30 17 16"), log.end());

  // The same counts again: not marked; the screen is marked every time.
  l->Release();
  ASSERT_TRUE(l->BeginWrite());
  l->AddLights(items, 3);
  l->EndWrite();
  ASSERT_TRUE(l->Acquire());
  // Cleared by hand so that any bit found set afterwards comes from PrepareCuller. It is called
  // directly because Build would go on to run the culler.
  t->m_dirty = 0;
  l->PrepareCuller(culler, 1);
  EXPECT_EQ(t->m_dirty >> orgl::CClusterLightCullingShader::eCL_POINT_COUNT & 1, 0u);
  EXPECT_EQ(t->m_dirty >> orgl::CClusterLightCullingShader::eCL_SPOT_COUNT & 1, 0u);
  EXPECT_EQ(t->m_dirty >> orgl::CClusterLightCullingShader::eCL_SCREEN & 1, 1u);
  l->Release();
  ASSERT_TRUE(l->BeginWrite());
  // Two lights instead of three: the changed count must now be marked and stored.
  l->AddLights(items, 2);
  l->EndWrite();
  ASSERT_TRUE(l->Acquire());
  l->PrepareCuller(culler, 1);
  EXPECT_EQ(t->m_dirty >> orgl::CClusterLightCullingShader::eCL_POINT_COUNT & 1, 1u);
  EXPECT_EQ(t->Slot(orgl::CClusterLightCullingShader::eCL_POINT_COUNT).value.words[0], 2u);
  // PrepareCuller ran without Build, whose unbinding was checked above, so the test drops the
  // slot's buffers from the culler before the fixture destroys the list.
  for (u32 r = 0; r < 4; ++r) culler->SetResource(r, nullptr);
}

TEST_F(ClusterListTest, TheBoxCullerRunsOnlyForDecals) {
  Camera();
  auto* culler = static_cast<orgl::CClusterBoxCullingShader*>(
      Make<orgl::CClusterBoxCullingShader>(::talv::testing::ClusterCullerSpec(38)));
  ASSERT_NE(culler, nullptr);
  CClusterDecalList* d = Decals();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->BeginWrite(0));
  d->EndWrite();
  ASSERT_TRUE(d->Acquire());
  const u32* from = device->GetWritePointer();
  d->Build(culler, device, -5.0f, 1000.0f, 1);
  // A taken slot without decals must issue no commands at all, which also lets the later log start
  // from the same pointer.
  EXPECT_TRUE(LogSince(from).empty());
  d->Release();
  ASSERT_TRUE(d->BeginWrite(0));
  SClusterDecalItem item{};
  item.rotation = {0, 0, 0, 1};
  d->AddDecal(item);
  // The same decal twice counts as two; the list does not merge duplicates.
  d->AddDecal(item);
  d->EndWrite();
  ASSERT_TRUE(d->Acquire());
  d->Build(culler, device, -5.0f, 1000.0f, 1);
  orgl::CShaderParameterTable* t = culler->m_ownTable;
  EXPECT_EQ(t->Slot(orgl::CClusterBoxCullingShader::eCB_BOX_COUNT).value.words[0], 2u);
  // Build was given a view near of -5, yet the constant is -1, so the value is limited before it
  // reaches the culler.
  EXPECT_EQ(t->Slot(orgl::CClusterBoxCullingShader::eCB_MAX_Z).value.floats[0], -1.0f);
  EXPECT_EQ(culler->m_counter, d->GetCounterBuffer());
  const std::vector<std::string> log = LogSince(from);
  EXPECT_NE(std::find(log.begin(), log.end(), "Dispatch 30 17 16"), log.end());
}

}  // namespace
}  // namespace cluster_lists_test
