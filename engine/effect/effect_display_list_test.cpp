// Depth keys and buckets, the frame ring and its state word, the kept
// effect objects, and the passes the render side records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/effect/effect_display_list.h"
#include "engine/effect/effect_display_list_test_support.h"
#include "engine/effect/effect_texture_set.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture_set.h"
#include "engine/gfx/stream_test_support.h"
#include "tools/fixtures/texture_file.h"

namespace orgl::display_list_test {
namespace {

// ---- keys and buckets (no device) ------------------------------------------

struct Buckets {
  // The depth buckets work directly in these vectors, so neither vector may be resized, nor the
  // struct copied, while b is in use.
  explicit Buckets(u32 capacity, u32 bucketCount, f32 scale)
      : entries(capacity), heads(bucketCount), items(64, ::orgl::test::SkippedItem()) {
    b.Init(entries.data(), capacity, heads.data(), bucketCount);
    b.Reset(scale);
  }
  // Registers a key that lands in bucket `bucket` of 8 with scale 1.
  bool At(u32 bucket, u32 item) { return b.InsertKey(&items[item], item, (bucket + 0.5f) / 8.0f); }
  std::vector<u64> ChainOrder() {
    std::vector<u64> out;
    for (S_EFFECT_DRAW_ENTRY* e = b.Chain(); e; e = e->next) out.push_back(e->userValue);
    return out;
  }

  // The capacity of this vector is the pool size: once that many entries are taken, a new item has
  // to displace one or be dropped.
  std::vector<S_EFFECT_DRAW_ENTRY> entries;
  std::vector<S_EFFECT_DRAW_ENTRY*> heads;
  std::vector<S_EFFECT_DRAW_ITEM> items;
  CEffectDepthBuckets b;
};

// The log takes the float's exponent and adds the fraction of its mantissa. 3 is 2 x 1.5, giving 1
// + 0.5 = 1.5, where the true base-2 log is about 1.585. Zero and negative input give the floor of
// -128 instead of an infinity or NaN.
TEST(EffectDepthKeys, LogIsExactAtPowersOfTwoAndLinearBetween) {
  EXPECT_EQ(EffectDepthLog(1.0f), 0.0f);
  EXPECT_EQ(EffectDepthLog(1024.0f), 10.0f);
  EXPECT_EQ(EffectDepthLog(1.0f / 1024.0f), -10.0f);
  EXPECT_EQ(EffectDepthLog(3.0f), 1.5f);
  EXPECT_EQ(EffectDepthLog(0.0f), -128.0f);
  EXPECT_EQ(EffectDepthLog(-2.0f), -128.0f);
}

// A key is 1 + log(depth) x scale and must lie in [0, 1). With scale 0.1, depth 1/1024 has log -10
// and key 0, which is kept, while depth 1 has log 0 and key 1, which is already outside.
TEST(EffectDepthKeys, NearOneFar1024KeepsOnlyTheRangeBetween) {
  const f32 scale = 1.0f / EffectDepthLog(1024.0f / 1.0f);
  EXPECT_FLOAT_EQ(scale, 0.1f);
  Buckets t(8, 8192, scale);
  EXPECT_TRUE(t.b.Insert(&t.items[0], 0, 1.0f / 1024.0f));
  EXPECT_EQ(t.b.GetHighest(), 0u);
  EXPECT_FLOAT_EQ(t.b.Chain()->key, 0.0f);
  EXPECT_FALSE(t.b.Insert(&t.items[1], 1, 1.0f));  // k = 1
  EXPECT_FALSE(t.b.Insert(&t.items[2], 2, 0.0f));  // k = -11.8
  // NaN fails every ordered comparison, so it has to be turned away explicitly or by a test
  // written to accept only keys in range, before a bucket index is made from it.
  EXPECT_FALSE(t.b.Insert(&t.items[3], 3, std::numeric_limits<f32>::quiet_NaN()));
  EXPECT_FALSE(t.b.InsertKey(&t.items[4], 4, std::numeric_limits<f32>::quiet_NaN()));
  EXPECT_EQ(t.b.GetUsed(), 1u);
  // The dropped count covers items lost to a full pool; keys out of range are refused without
  // being counted.
  EXPECT_EQ(t.b.GetDropped(), 0u);
}

// The largest float below 1 is 1 - 2^-24. Times 8192 that is about 8191.9995, which truncates to
// 8191; rounding up would index one past the last head.
TEST(EffectDepthKeys, AKeyJustBelowOneStaysInsideTheLastBucket) {
  Buckets t(4, 8192, 1.0f);
  ASSERT_TRUE(t.b.InsertKey(&t.items[0], 0, std::nextafter(1.0f, 0.0f)));
  EXPECT_EQ(t.b.GetHighest(), 8191u);
}

// With two entries for buckets 5 and 3, an item for bucket 7 is refused, while one for bucket 1
// takes over the entry of bucket 5. Either way one item is lost, so the dropped count grows by one
// each time.
TEST(EffectDepthKeys, AFullPoolKeepsTheNearestItems) {
  Buckets t(2, 8, 1.0f);
  ASSERT_TRUE(t.At(5, 0));
  ASSERT_TRUE(t.At(3, 1));
  EXPECT_FALSE(t.At(7, 2));  // farther than everything kept
  EXPECT_EQ(t.b.GetDropped(), 1u);
  EXPECT_EQ(t.b.GetHighest(), 5u);
  ASSERT_TRUE(t.At(1, 3));  // takes bucket 5's entry
  EXPECT_EQ(t.b.GetDropped(), 2u);
  // Bucket 5 is empty once its only entry is taken, so the highest index has to move down to the
  // next bucket in use, 3.
  EXPECT_EQ(t.b.GetHighest(), 3u);
  EXPECT_EQ(t.ChainOrder(), (std::vector<u64>{1, 3}));
  // A full pool drops an item of the highest bucket itself.
  EXPECT_FALSE(t.At(3, 4));
}

// The displaced entry is the head of the highest bucket, meaning the latest one put there. Item 0
// remains in bucket 6, so the highest index must stay at 6 and the chain must still begin with
// item 0.
TEST(EffectDepthKeys, ReplacingOneOfSeveralEntriesKeepsTheBucket) {
  Buckets t(3, 8, 1.0f);
  ASSERT_TRUE(t.At(6, 0));
  ASSERT_TRUE(t.At(6, 1));
  ASSERT_TRUE(t.At(2, 2));
  ASSERT_TRUE(t.At(4, 3));  // replaces item 1, the head of bucket 6
  EXPECT_EQ(t.b.GetHighest(), 6u);
  EXPECT_EQ(t.ChainOrder(), (std::vector<u64>{0, 3, 2}));
}

// Bucket 7 holds items 1 and 4, and each insertion goes to the head, so it yields 4, 1. Then come
// 5 from bucket 5, 2 and 0 from bucket 2, and 3 from bucket 0.
TEST(EffectDepthKeys, ChainRunsFarthestFirstAndLatestFirstWithinABucket) {
  Buckets t(8, 8, 1.0f);
  const u32 buckets[] = {2, 7, 2, 0, 7, 5};
  for (u32 i = 0; i < 6; ++i) ASSERT_TRUE(t.At(buckets[i], i));
  EXPECT_EQ(t.ChainOrder(), (std::vector<u64>{4, 1, 5, 2, 0, 3}));
  t.b.Reset(1.0f);
  EXPECT_EQ(t.b.Chain(), nullptr);
}

// A frame after one whose pool was full and lowered its highest bucket
// starts from empty buckets.
TEST(EffectDepthKeys, AResetAfterAFullPoolLeavesEveryBucketEmpty) {
  Buckets t(2, 8, 1.0f);
  ASSERT_TRUE(t.At(6, 0));
  ASSERT_TRUE(t.At(4, 1));
  ASSERT_TRUE(t.At(1, 2));  // takes bucket 6's entry: the highest falls to 4
  t.b.Reset(1.0f);
  // The heads are read directly because bucket 6 now lies above the highest index of 4, where a
  // stale pointer might not show up in a walk of the chain.
  for (S_EFFECT_DRAW_ENTRY* head : t.heads) EXPECT_EQ(head, nullptr);
  ASSERT_TRUE(t.At(3, 3));
  EXPECT_EQ(t.ChainOrder(), (std::vector<u64>{3}));
}

// ---- the list on a device --------------------------------------------------

// A draw resource that carries no texture list.
class ResourceCarrier final : public CResource {
 public:
  // The object lives on a test's stack, so Destroy is empty and no release can try to free it.
  ResourceCarrier() { m_refCount = 1; }
  void Destroy() override {}
};

// Gives each test a fresh list with a ring of three frames and room for only four entries, along
// with the camera and items its frames use.
class DisplayListTest : public talv::testing::OneListStreamTest {
 protected:
  void SetUp() override {
    OneListStreamTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the list would be created on a device that may not exist.
    if (HasFatalFailure()) return;
    list = CDX11EffectDisplayList::Create(device, 8192, 4, 0, 3, Heap(), nullptr);
    ASSERT_NE(list, nullptr);
  }
  // Clearing the pointer lets a test release the list early, or swap it for another one, without a
  // later call releasing it twice.
  void ReleaseListObjects() override {
    if (list) ReleaseResourceRef(list);
    list = nullptr;
  }
  // Begins and (for endCount 1) ends a frame with the given depths.
  void Frame(const std::vector<f32>& depths) {
    // A failed assertion here leaves only this helper: the registrations and EndFrame are skipped,
    // but the calling test carries on.
    ASSERT_TRUE(list->BeginFrame(1, camera, nullptr, nullptr));
    // There are 16 items, which is the most depths a caller may pass.
    for (size_t i = 0; i < depths.size(); ++i) list->RegisterDrawItem(&items[i], depths[i]);
    list->EndFrame(&context);
  }

  ::orgl::test::CScopedTestEffectLoader loader;
  CDX11EffectDisplayList* list = nullptr;
  CEffectDrawContext context;
  // Near 1 and far 1024 give a depth scale of 0.1, on which the expected keys rest. Tests may
  // replace the camera before they begin a frame.
  S_CAMERA camera = ::orgl::test::TestCamera();
  // The chain stores the addresses of these items, so the vector must keep its size while a chain
  // is being read.
  std::vector<S_EFFECT_DRAW_ITEM> items = std::vector<S_EFFECT_DRAW_ITEM>(16, ::orgl::test::SkippedItem());
};

// Each call leaves out one required argument: the device, one of the counts or the allocator. The
// vertex capacity is passed as 0 throughout, which is accepted and asks for a default of four
// vertices per entry.
TEST_F(DisplayListTest, CreationRefusesMissingCountsAndDefaultsTheVertexCapacity) {
  EXPECT_EQ(CDX11EffectDisplayList::Create(nullptr, 8, 4, 0, 3, Heap(), nullptr), nullptr);
  EXPECT_EQ(CDX11EffectDisplayList::Create(device, 0, 4, 0, 3, Heap(), nullptr), nullptr);
  EXPECT_EQ(CDX11EffectDisplayList::Create(device, 8, 0, 0, 3, Heap(), nullptr), nullptr);
  EXPECT_EQ(CDX11EffectDisplayList::Create(device, 8, 4, 0, 0, Heap(), nullptr), nullptr);
  EXPECT_EQ(CDX11EffectDisplayList::Create(device, 8, 4, 0, 3, nullptr, nullptr), nullptr);
  // Entry capacity 4: 16 vertices of 32 bytes, one stream shared by the frames.
  EXPECT_EQ(list->GetFrame(0)->vertexBytes, 16 * sizeof(S_EFFECT_VERTEX));
  EXPECT_EQ(list->GetFrame(0)->vertexStream, list->GetFrame(2)->vertexStream);
  // The stream has the size of one frame's vertices, not three times that, although three frames
  // refer to it.
  EXPECT_EQ(list->GetFrame(0)->vertexStream->GetSize(), 16 * sizeof(S_EFFECT_VERTEX));
}

// The end count is the number of EndFrame calls needed to close the frame. The state stays at 1
// until the last of them and then becomes 2, so items registered between the two calls still join
// the same frame.
TEST_F(DisplayListTest, FrameBegunWithEndCountTwoClosesAtTheSecondEndFrame) {
  ASSERT_TRUE(list->BeginFrame(2, camera, nullptr, nullptr));
  const u32 frame = list->GetCurrentFrameIndex();
  // The first frame of a new list uses slot 1, not slot 0.
  EXPECT_EQ(frame, 1u);
  EXPECT_EQ(list->GetFrameState(frame), 1u);
  list->RegisterDrawItem(&items[0], 0.5f);
  list->EndFrame(&context);
  EXPECT_EQ(list->GetOpenCount(), 1u);
  EXPECT_EQ(list->GetFrameState(frame), 1u);
  list->RegisterDrawItem(&items[1], 0.25f);
  list->EndFrame(&context);
  EXPECT_EQ(list->GetOpenCount(), 0u);
  EXPECT_EQ(list->GetFrameState(frame), 2u);
  EXPECT_EQ(list->GetPeakEntries(), 2u);
}

// The refusal has to come before anything is reset: the slot index and the entry already
// registered both survive it, and one EndFrame still closes the frame.
TEST_F(DisplayListTest, SecondBeginFrameFailsAndLeavesTheOpenFrame) {
  ASSERT_TRUE(list->BeginFrame(1, camera, nullptr, nullptr));
  list->RegisterDrawItem(&items[0], 0.5f);
  const u32 frame = list->GetCurrentFrameIndex();
  EXPECT_FALSE(list->BeginFrame(1, camera, nullptr, nullptr));
  EXPECT_EQ(list->GetCurrentFrameIndex(), frame);
  EXPECT_EQ(list->GetBuckets().GetUsed(), 1u);
  list->EndFrame(&context);
  EXPECT_EQ(list->GetFrameState(frame), 2u);
}

// Nothing is drawn here, so the fourth frame reuses slot 1 while that slot is still in state 2.
// Recording does not depend on a drawer having consumed the older frame.
TEST_F(DisplayListTest, RingAdvancesAndARecordedFrameMayBeBegunAgain) {
  for (u32 i = 0; i < 4; ++i) Frame({0.5f});
  EXPECT_EQ(list->GetCurrentFrameIndex(), 1u);  // 1, 2, 0, 1
  for (u32 f = 0; f < 3; ++f) EXPECT_EQ(list->GetFrameState(f), 2u);
}

// The keys come out as 0, 1, -11.8, infinity and NaN. Only the first lies in range, so a single
// entry is used and the pool of four never fills.
TEST_F(DisplayListTest, DepthScaleComesFromTheFrameCameraAndNonFiniteDepthsFallOut) {
  Frame({1.0f / 1024.0f, 1.0f, 0.0f, std::numeric_limits<f32>::infinity(), std::nanf("")});
  EXPECT_FLOAT_EQ(list->GetBuckets().GetDepthScale(), 0.1f);
  EXPECT_EQ(list->GetBuckets().GetUsed(), 1u);
  ASSERT_NE(list->GetLastChain(), nullptr);
  EXPECT_EQ(list->GetLastChain()->item, &items[0]);
}

TEST_F(DisplayListTest, CamerasWithoutADepthRangeRegisterNothing) {
  // These are far below near, far equal to near, a zero near and a negative near. The ratio alone
  // would not rule them out: -1 and 100 give log -128 and scale -1/128, so depth 2 would get key
  // 0.992 and be kept. With equal distances the log is 0 and the scale would divide by it.
  const f32 ranges[][2] = {{10.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 100.0f}, {-1.0f, 100.0f}};
  for (const auto& r : ranges) {
    camera = ::orgl::test::TestCamera(r[0], r[1]);
    Frame({1e-6f, 0.01f, 0.5f, 0.99f, 2.0f, 1000.0f});
    EXPECT_EQ(list->GetBuckets().GetUsed(), 0u) << r[0] << " " << r[1];
  }
}

TEST_F(DisplayListTest, DestroyingWithAFrameOpenDoesNotWaitForItself) {
  ASSERT_TRUE(list->BeginFrame(1, camera, nullptr, nullptr));
  list->RegisterDrawItem(&items[0], 0.5f);
  // This thread is the only one that could end the frame, so a release that waited for it to close
  // would hang here. Returning at all is what the test checks.
  ReleaseListObjects();
  EXPECT_EQ(list, nullptr);
}

// An item registered without a depth gets key 0, the nearest there is, and so comes last in a
// chain that runs farthest first. No effect object is being registered, hence the user value of 0.
TEST_F(DisplayListTest, RegistrationsCarryTheCurrentObjectsDrawResourceAndUnsortedItemsGoNearest) {
  ASSERT_TRUE(list->BeginFrame(1, camera, nullptr, nullptr));
  list->GetRegister()->RegisterSortedDrawItem(&items[0], 0.5f);
  list->GetRegister()->RegisterDrawItem(&items[1]);
  list->EndFrame(&context);
  const S_EFFECT_DRAW_ENTRY* e = list->GetLastChain();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->item, &items[0]);
  ASSERT_NE(e->next, nullptr);
  EXPECT_EQ(e->next->item, &items[1]);
  EXPECT_EQ(e->next->key, 0.0f);
  EXPECT_EQ(e->userValue, 0u);
}

// An entry's user value is the address of the texture list of the object's draw resource. The same
// object is registered with two different resources, so a value left over from the first frame
// would show in the second.
TEST_F(DisplayListTest, ItemsOfAnObjectCarryItsTextureSetsListAndNoneForAnyOtherDrawResource) {
  talv::fixtures::GtFile textures;
  textures.textures = {talv::fixtures::GtPlain(2, 2, 1), talv::fixtures::GtPlain(2, 2, 1)};
  const std::vector<u8> bytes = talv::fixtures::WriteTextureFile(textures);
  CDX11TexContext* set = LoadTextureSetFromMemory(device, bytes.data(), bytes.size(), 0);
  ASSERT_NE(set, nullptr);
  CEffectTextureSet* carrier = CEffectTextureSet::Create(device, set, Heap());
  ReleaseResourceRef(set);  // the set's textures hold what they bind
  ASSERT_NE(carrier, nullptr);
  ASSERT_EQ(carrier->GetList()->count, 2u);
  EXPECT_NE(carrier->GetList()->textures[1], nullptr);
  EXPECT_EQ(EffectTextureListOf(carrier), carrier->GetList());
  EXPECT_EQ(EffectTextureListOf(nullptr), nullptr);

  talv::fixtures::XfFile file;
  file.containers.resize(1);
  file.containers[0].effects.resize(1);
  file.containers[0].effects[0].body = ::orgl::test::TestEffectBody(0);
  CEffectObject* object = ::orgl::test::LoadObject(talv::fixtures::WriteEffectDataFile(file), Heap());
  ASSERT_NE(object, nullptr);
  object->GetContainer(0)->Advance(0.0f);  // started
  static_cast<::orgl::test::CTestEffect*>(object->GetContainer(0)->GetEffect(0))->onRegister =
      [&](IEffectEngine* engine, CCamera*) { engine->RegisterSortedDrawItem(&items[0], 0.5f); };
  ResourceCarrier other;
  std::vector<u64> users;
  for (CResource* resource : {static_cast<CResource*>(carrier), static_cast<CResource*>(&other)}) {
    object->SetDrawResource(resource);
    ASSERT_TRUE(list->BeginFrame(1, camera, nullptr, nullptr));
    list->RegisterEffectObject(object);
    list->EndFrame(&context);
    ASSERT_NE(list->GetLastChain(), nullptr);
    users.push_back(list->GetLastChain()->userValue);
  }
  EXPECT_EQ(users, (std::vector<u64>{reinterpret_cast<uptr>(carrier->GetList()), 0}));
  // Detaches the resource while it still exists, because the object would otherwise keep a pointer
  // to a variable on this stack.
  object->SetDrawResource(nullptr);
  ReleaseResourceRef(object);
  ReleaseResourceRef(carrier);
}

// Three records meet a capacity of two, so the third is ignored. Each record is filled with its
// own number, which makes byte 143 of the second one read 2 if the copy reached that far.
TEST_F(DisplayListTest, LightsAreCopiedUpToCapacityAndClearedAtTheNextFrame) {
  ReleaseListObjects();
  const S_EFFECT_DISPLAY_LIST_PARAM param = {4, 2};
  list = CDX11EffectDisplayList::Create(device, 64, 4, 0, 2, Heap(), &param);
  ASSERT_NE(list, nullptr);
  u8 records[3][kEffectLightRecordSize];
  for (u32 i = 0; i < 3; ++i) std::memset(records[i], int(i + 1), kEffectLightRecordSize);
  ASSERT_TRUE(list->BeginFrame(1, camera, nullptr, nullptr));
  for (auto& r : records) list->GetRegister()->RegisterLight(r);
  EXPECT_EQ(list->GetLightCount(), 2u);
  EXPECT_EQ(list->GetLightRecord(1)[143], 2);
  list->EndFrame(&context);
  ASSERT_TRUE(list->BeginFrame(1, camera, nullptr, nullptr));
  EXPECT_EQ(list->GetLightCount(), 0u);
  list->EndFrame(&context);
}

// 0x10 and 0x20 are nonzero yet stand for no lights, so the counts must be masked out of their
// words; a plain test against zero would fail the last two cases.
TEST_F(DisplayListTest, TheLightSetsFirstRecordBecomesTheLightRowOnlyWhenBothCountsHaveLights) {
  const S_FLOAT_VECTOR4 lights[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  struct Case {
    u16 layout, counts;
    f32 x;
  } cases[] = {{1, 1, 1.0f}, {0x10, 1, 0.0f}, {1, 0x20, 0.0f}};
  for (const Case& c : cases) {
    const S_EFFECT_LIGHT_SET set = {lights, c.layout, c.counts};
    ASSERT_TRUE(list->BeginFrame(1, camera, nullptr, &set));
    EXPECT_EQ(list->GetFrame(list->GetCurrentFrameIndex())->view.lightRow[0], c.x);
    list->EndFrame(&context);
  }
}

// The count of 2 is the test's own reference plus the one held by slot 1. Beginning that slot
// again, three frames later, gives the second one back.
TEST_F(DisplayListTest, KeptObjectsHoldAReferenceUntilTheirSlotIsBegunAgain) {
  CEffectObject* object = ::orgl::test::LoadObject(::orgl::test::GPUEffectFile(), Heap());
  ASSERT_NE(object, nullptr);
  ASSERT_TRUE(object->GetFlags() & kEffectObjectGPU);
  ASSERT_TRUE(list->BeginFrame(1, camera, nullptr, nullptr));
  const u32 frame = list->GetCurrentFrameIndex();
  list->RegisterEffectObject(object);
  EXPECT_EQ(list->GetKeptObjectCount(frame), 1u);
  EXPECT_EQ(ReadResourceRefCount(object), 2u);
  EXPECT_TRUE(object->IsCommittedFlagSet());
  list->EndFrame(&context);
  Frame({});
  Frame({});
  EXPECT_EQ(ReadResourceRefCount(object), 2u);  // frames 2 and 0 did not touch slot 1
  Frame({});                                     // slot 1 begun again
  EXPECT_EQ(list->GetKeptObjectCount(frame), 0u);
  EXPECT_EQ(ReadResourceRefCount(object), 1u);
  ReleaseResourceRef(object);
}

// The first object has no GPU element. The second has one, but its container keeps the default
// length and counts as finished, whereas the third runs for 5 seconds.
TEST_F(DisplayListTest, ObjectsWithoutGPUElementsOrFinishedAreNotKept) {
  talv::fixtures::XfFile file;
  file.containers.resize(1);
  file.containers[0].effects.resize(1);
  file.containers[0].effects[0].body = ::orgl::test::TestEffectBody(0);
  CEffectObject* plain = ::orgl::test::LoadObject(talv::fixtures::WriteEffectDataFile(file), Heap());
  file.containers[0].effects[0].body = ::orgl::test::TestEffectBody(::orgl::test::kTestGPU);
  CEffectObject* finished = ::orgl::test::LoadObject(talv::fixtures::WriteEffectDataFile(file), Heap());
  ASSERT_TRUE(plain && finished);
  ASSERT_TRUE(list->BeginFrame(1, camera, nullptr, nullptr));
  list->RegisterEffectObject(plain);
  list->RegisterEffectObject(finished);
  EXPECT_EQ(list->GetKeptObjectCount(list->GetCurrentFrameIndex()), 0u);
  // Only the flag test is skipped by the update-only registration.
  file.containers[0].length = 5.0f;
  CEffectObject* running = ::orgl::test::LoadObject(talv::fixtures::WriteEffectDataFile(file), Heap());
  ASSERT_NE(running, nullptr);
  list->RegisterEffectObjectForUpdate(running);
  EXPECT_EQ(list->GetKeptObjectCount(list->GetCurrentFrameIndex()), 1u);
  list->EndFrame(&context);
  // The frame slot holds its own reference to the running object, so that one outlives this
  // release until the slot is begun again or the list is gone.
  for (CEffectObject* o : {plain, finished, running}) ReleaseResourceRef(o);
}

// An unchanged write pointer proves that not even the pass flags were recorded, and the frame
// stays in state 2, still ready to be drawn.
TEST_F(DisplayListTest, DispatchWithoutKeptObjectsReturnsZeroAndRecordsNothing) {
  Frame({0.5f});
  const u32* from = device->GetWritePointer();
  EXPECT_EQ(list->DispatchGPUParticles(device, nullptr, 0, 0), 0u);
  EXPECT_EQ(device->GetWritePointer(), from);
  EXPECT_EQ(list->GetFrameState(list->GetCurrentFrameIndex()), 2u);
}

TEST_F(DisplayListTest, DispatchWithKeptObjectsRunsTheUpdatePassBetweenThePassFlags) {
  CEffectObject* object = ::orgl::test::LoadObject(::orgl::test::GPUEffectFile(), Heap());
  ASSERT_NE(object, nullptr);
  ASSERT_TRUE(list->BeginFrame(1, camera, nullptr, nullptr));
  list->RegisterEffectObject(object);
  list->EndFrame(&context);
  const u32* from = device->GetWritePointer();
  EXPECT_EQ(list->DispatchGPUParticles(device, nullptr, 0, 0), 0u);
  const std::vector<std::string> lines = LogSince(from);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "SetPassFlag 1");
  EXPECT_EQ(lines.back(), "SetPassFlag 0");
  // Noise bindings at compute slots 125-127, set and cleared; UAV slots 0-3 bound and cleared.
  size_t resources = 0, uavs = 0;
  for (const std::string& l : lines) {
    // rfind with position 0 matches only at the start of the line. The prefix stops after 12, so
    // it covers slots 125, 126 and 127: three bindings set and cleared make 6.
    resources += l.rfind("SetShaderResource 5 12", 0) == 0;
    uavs += l.rfind("SetComputeUav", 0) == 0;
  }
  EXPECT_EQ(resources, 6u);
  EXPECT_EQ(uavs, 8u);
  // The update pass runs once per closed frame.
  from = device->GetWritePointer();
  (void)list->DispatchGPUParticles(device, nullptr, 0, 0);
  // Any shader resource binding counts this time, so the second dispatch must bind none at all.
  size_t second = 0;
  for (const std::string& l : LogSince(from)) second += l.rfind("SetShaderResource", 0) == 0;
  EXPECT_EQ(second, 0u);
  ReleaseListObjects();
  ReleaseResourceRef(object);
}

// Drawing puts the slot back into state 0, unlike a dispatch, which leaves it closed.
TEST_F(DisplayListTest, DrawCopiesTheVerticesAndFreesTheFrame) {
  Frame({0.5f});
  const u32 frame = list->GetCurrentFrameIndex();
  CEffectDrawContext drawContext;
  list->Draw(&drawContext, nullptr, nullptr, 0, nullptr, true, true, kOpaqueAll);
  EXPECT_EQ(list->GetFrameState(frame), 0u);
  // A freed frame is begun again.
  Frame({0.5f});
  Frame({0.5f});
  Frame({0.5f});
  // The slots after the drawn one are 2 and 0, so the third further frame is back at slot 1.
  EXPECT_EQ(list->GetCurrentFrameIndex(), frame);
}

}  // namespace
}  // namespace orgl::display_list_test
