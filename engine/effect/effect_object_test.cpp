/*
 * Runs CEffectObject through loading, refusal, cloning, release and its time-step ring, on effect
 * files built in memory. TwoContainers gives the tests their common input, and Load turns its
 * bytes into an object on the fixture's heap. Many tests end by releasing their objects and
 * expecting the heap's used count to be zero, so that memory kept by a success or failure path
 * shows up. The ring tests push, commit and take on a single thread, where the order of the calls
 * decides the exact steps that come out.
 */
#include "engine/effect/effect_object.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/effect/effect_test_support.h"
#include "tools/fixtures/effect_files.h"

namespace orgl {
namespace {

using talv::fixtures::WriteEffectDataFile;
using talv::fixtures::XfContainer;
using talv::fixtures::XfEffect;
using talv::fixtures::XfFile;

// The arguments reach the file only through the effect's body, so a test picks the object flags
// and capacities it expects by what it passes here.
XfEffect Effect(u32 flags = 0, u32 capacity = 0, u32 capacityB = 0) {
  XfEffect e;
  e.body = test::TestEffectBody(flags, capacity, capacityB);
  return e;
}

// Container 0 has a plain and a colliding effect, container 1 starts at 1.0 and has one effect
// with a particle capacity of 7. The header flags 0x35 set bits 4 and 5 on purpose: a load keeps
// only 0x35 & 0xF = 0x5 of them.
XfFile TwoContainers() {
  XfFile f;
  f.objectFlags = 0x35;
  XfContainer a;
  a.effects = {Effect(), Effect(test::kTestCollision)};
  XfContainer b;
  b.startTime = 1.0f;
  b.effects = {Effect(0, 7)};
  f.containers = {a, b};
  return f;
}

class EffectObjectTest : public ::testing::Test {
 protected:
  // The stream lasts only for this call while the object lives on. A refused file comes back as
  // null; otherwise the caller holds the single reference and must release it before checking the
  // heap.
  CEffectObject* Load(const std::vector<u8>& bytes) {
    CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    return CEffectObject::CreateFromStream(&stream, m_heap.Get(), nullptr);
  }
  // The downcast holds because m_loader is in force while the fixture loads. Neither index is
  // checked here, and GetContainer returns null past the end, so pass indexes the file really has.
  test::CTestEffect* EffectOf(CEffectObject* o, u32 c, u32 e) {
    return static_cast<test::CTestEffect*>(o->GetContainer(c)->GetEffect(e));
  }

  test::CScopedTestEffectLoader m_loader;
  test::CTestHeap m_heap;
};

TEST_F(EffectObjectTest, LoadsContainersEffectsAndFlags) {
  CEffectObject* o = Load(WriteEffectDataFile(TwoContainers()));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetRefCount(), 1u);
  ASSERT_EQ(o->GetContainerCount(), 2u);
  EXPECT_EQ(o->GetContainer(0)->GetEffectCount(), 2u);
  EXPECT_EQ(o->GetContainer(1)->GetStartTime(), 1.0f);
  // Attachment 0 of a container is the container itself.
  EXPECT_EQ(o->GetContainer(0)->GetAttachment(0), o->GetContainer(0));
  // Header bits 0-3 (bit 4 of the header is not taken), collision, GPU particles.
  EXPECT_EQ(o->GetFlags(), 0x5u | kEffectObjectCollision | kEffectObjectGPUParticles);
  EXPECT_EQ(o->GetGPUParticleCapacity(), 7u);
  EXPECT_EQ(EffectOf(o, 0, 1)->GetOwner(), o->GetContainer(0));
  ReleaseResourceRef(o);
  EXPECT_EQ(m_heap.Used(), 0u);
}

TEST_F(EffectObjectTest, AcceptsOnlyVersion5200AndAllocatesNothingOnARefusal) {
  for (const char* version : {"5100", "5300", "5199", "5201", "XXXX"}) {
    XfFile f = TwoContainers();
    f.version = version;
    EXPECT_EQ(Load(WriteEffectDataFile(f)), nullptr) << version;
    EXPECT_EQ(m_heap.Used(), 0u) << version;
  }
  // Here the version is right and only the first byte of the file is spoilt, so the refusal comes
  // from that byte alone.
  std::vector<u8> bad = WriteEffectDataFile(TwoContainers());
  bad[0] = 'Y';
  EXPECT_EQ(Load(bad), nullptr);
  EXPECT_EQ(m_heap.Used(), 0u);
}

TEST_F(EffectObjectTest, FirstContainerOffsetSkipsTheBytesBeforeIt) {
  // The header takes 24 bytes, so 24 is the smallest offset accepted; 30 shows that the containers
  // need no alignment. The offsets below 24 would start a container inside the header and are
  // refused.
  for (u32 offset : {24u, 30u, 64u}) {
    XfFile f = TwoContainers();
    f.firstContainer = offset;
    CEffectObject* o = Load(WriteEffectDataFile(f));
    ASSERT_NE(o, nullptr) << offset;
    EXPECT_EQ(o->GetContainer(1)->GetEffectCount(), 1u);
    ReleaseResourceRef(o);
  }
  for (u32 offset : {0u, 20u, 23u}) {
    XfFile f = TwoContainers();
    f.firstContainer = offset;
    EXPECT_EQ(Load(WriteEffectDataFile(f)), nullptr) << offset;
  }
  EXPECT_EQ(m_heap.Used(), 0u);
}

TEST_F(EffectObjectTest, RefusesCountsTheFileCannotBackAndLeavesNothing) {
  struct Case {
    const char* what;
    u32 containers;
    u32 effects;  // of the second container
  };
  for (const Case c : {Case{"no containers", 0, 1}, Case{"one container too many", 3, 1},
                       Case{"huge container count", 0xFFFFFFFF, 1}, Case{"one effect too many", 2, 2},
                       Case{"huge effect count", 2, 0x7FFFFFFF}}) {
    XfFile f = TwoContainers();
    // Only the written counts change, while the data behind them stays that of two containers with
    // two and one effects. The huge values check that a count is not turned into an allocation
    // that stays behind.
    f.containerCount = c.containers;
    f.containers[1].effectCount = c.effects;
    EXPECT_EQ(Load(WriteEffectDataFile(f)), nullptr) << c.what;
    EXPECT_EQ(m_heap.Used(), 0u) << c.what;
  }
}

TEST_F(EffectObjectTest, EveryTruncationFailsCleanly) {
  const std::vector<u8> bytes = WriteEffectDataFile(TwoContainers());
  // Covers each proper prefix, the empty one included, so the cut falls inside every field once
  // and on every boundary between them.
  for (size_t size = 0; size < bytes.size(); ++size) {
    EXPECT_EQ(Load(std::vector<u8>(bytes.begin(), bytes.begin() + size)), nullptr) << size;
    EXPECT_EQ(m_heap.Used(), 0u) << size;
  }
}

TEST_F(EffectObjectTest, AFailingEffectLeavesTheContainerWithTheEffectsRead) {
  XfFile f = TwoContainers();
  f.containers[0].effects.push_back(Effect());
  // The third of four effects fails, so the count stops at 2 and the valid fourth is not added.
  // The container keeps what it had read, which makes the caller's Release necessary to free it.
  f.containers[0].effects[2].kind = 2;  // no loader for kind 2
  f.containers[0].effects.push_back(Effect());
  const std::vector<u8> bytes = WriteEffectDataFile(f);
  CEffectContainer container;
  CByteArrayInputStream stream;
  stream.Open(bytes.data(), 0, bytes.size());
  // Steps over the file header, since the container is read directly here and not through
  // CreateFromStream.
  ASSERT_EQ(stream.Skip(24), 24u);
  EXPECT_FALSE(container.ReadFromStream(&stream, m_heap.Get(), nullptr));
  EXPECT_EQ(container.GetEffectCount(), 2u);
  EXPECT_NE(container.GetEffect(1), nullptr);
  EXPECT_EQ(container.GetEffect(2), nullptr);
  container.Release();
  EXPECT_EQ(container.GetEffectCount(), 0u);
  EXPECT_EQ(m_heap.Used(), 0u);
}

TEST_F(EffectObjectTest, CloneCopiesTimingEffectsFlagsAndDrawResource) {
  struct CCounted : CResource {
    // The resource lives on the stack, so Destroy only records that the last reference went and
    // frees nothing.
    void Destroy() override { destroyed = true; }
    bool destroyed = false;
  } resource;
  CEffectObject* source = Load(WriteEffectDataFile(TwoContainers()));
  ASSERT_NE(source, nullptr);
  source->SetDrawResource(&resource);
  // Gives the source a pending step, so the clone's count of 0 below proves that the ring is not
  // copied.
  source->PushTimeStep(1.0f);
  CEffectObject* clone = CEffectObject::CreateFromTemplate(source, m_heap.Get(), nullptr);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetFlags(), source->GetFlags());
  EXPECT_EQ(clone->GetPendingCount(), 0u);
  EXPECT_EQ(clone->GetContainer(1)->GetStartTime(), 1.0f);
  EXPECT_EQ(EffectOf(clone, 1, 0)->capacity, 7u);
  EXPECT_EQ(EffectOf(clone, 1, 0)->GetOwner(), clone->GetContainer(1));
  EXPECT_EQ(clone->GetDrawResource(), &resource);
  // One reference for each of the two objects; Destroy therefore runs only after both have been
  // released.
  EXPECT_EQ(resource.GetRefCount(), 2u);
  ReleaseResourceRef(source);
  ReleaseResourceRef(clone);
  EXPECT_TRUE(resource.destroyed);
  EXPECT_EQ(m_heap.Used(), 0u);
}

TEST_F(EffectObjectTest, DestroyUnlinksFromTheMiddleOfAListAndTellsTheEffects) {
  const std::vector<u8> bytes = WriteEffectDataFile(TwoContainers());
  CEffectObject* a = Load(bytes);
  CEffectObject* b = Load(bytes);
  CEffectObject* c = Load(bytes);
  // The list is the caller's, so the test links it by hand; releasing b must join a and c in both
  // directions.
  a->m_next = b;
  b->m_prev = a;
  b->m_next = c;
  c->m_prev = b;
  ReleaseResourceRef(b);
  EXPECT_EQ(a->m_next, c);
  EXPECT_EQ(c->m_prev, a);
  ReleaseResourceRef(a);
  ReleaseResourceRef(c);
  EXPECT_EQ(m_heap.Used(), 0u);
}

TEST_F(EffectObjectTest, VisibilityAndMeshContainerReachEveryContainer) {
  CEffectObject* o = Load(WriteEffectDataFile(TwoContainers()));
  o->SetVisible(false);
  EXPECT_EQ(o->GetContainer(1)->GetVisibility(), 0);
  o->SetVisible(true);
  EXPECT_EQ(o->GetContainer(0)->GetVisibility(), 3);
  // A made-up address that the test only compares and does not read through.
  auto* mesh = reinterpret_cast<CEffectMeshContainer*>(0x1000);
  o->SetMeshContainer(mesh);
  EXPECT_EQ(EffectOf(o, 1, 0)->meshContainer, mesh);
  EXPECT_NE(o->FindGroupElement(0, 1, 3), nullptr);
  EXPECT_NE(o->FindGroupElement(0, 1, 8), nullptr);
  EXPECT_EQ(o->FindGroupElement(0, 1, 2), nullptr);
  // Container 0 has effects 0 and 1 and the object has containers 0 and 1, so this effect index
  // and the next line's container index are each one past the end.
  EXPECT_EQ(o->FindGroupElement(0, 2, 3), nullptr);
  EXPECT_EQ(o->FindGroupElement(2, 0, 3), nullptr);
  ReleaseResourceRef(o);
}

// ---- the time-step ring ----

std::vector<f32> Taken(CEffectObject* o) {
  // Each take replaces the previous result: a second call with nothing newly committed gives an
  // empty list.
  o->TakeTimeSteps();
  std::vector<f32> out;
  for (u32 i = 0; i < o->GetTakenCount(); ++i) out.push_back(o->GetTakenStep(i));
  return out;
}

TEST_F(EffectObjectTest, RingFoldsTheOldestStepsWhenFull) {
  CEffectObject* o = Load(WriteEffectDataFile(TwoContainers()));
  u32 pending = 0;
  // The fifth push finds all four slots used, so 1 and 2 fold into 3 and the ring holds 3, 3, 4,
  // 5. The returned count still says 5, as it counts pushes and not slots.
  for (f32 s : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) pending = o->PushTimeStep(s);
  EXPECT_EQ(pending, 5u);
  f32 held[4];
  ASSERT_EQ(o->CopyHeldSteps(held), 4u);
  EXPECT_EQ(std::vector<f32>(held, held + 4), (std::vector<f32>{3, 3, 4, 5}));
  o->CommitTimeSteps();
  EXPECT_TRUE(o->IsCommittedFlagSet());
  EXPECT_EQ(Taken(o), (std::vector<f32>{3, 3, 4, 5}));
  ReleaseResourceRef(o);
}

TEST_F(EffectObjectTest, RingKeepsACommittedStepWhileFoldingPendingOnes) {
  CEffectObject* o = Load(WriteEffectDataFile(TwoContainers()));
  o->PushTimeStep(1.0f);
  o->CommitTimeSteps();
  // The committed 1 keeps its own slot. 2, 3 and 4 fill the rest, and pushing 5 folds the two
  // oldest pending steps, 2 + 3 = 5, which gives 1, 5, 4, 5.
  for (f32 s : {2.0f, 3.0f, 4.0f, 5.0f}) o->PushTimeStep(s);
  o->CommitTimeSteps();
  EXPECT_EQ(Taken(o), (std::vector<f32>{1, 5, 4, 5}));
  EXPECT_EQ(Taken(o), (std::vector<f32>{}));
  o->ResetTimeSteps();
  EXPECT_FALSE(o->IsCommittedFlagSet());
  ReleaseResourceRef(o);
}

TEST_F(EffectObjectTest, TakeWithNothingCommittedYieldsNothing) {
  CEffectObject* o = Load(WriteEffectDataFile(TwoContainers()));
  EXPECT_EQ(Taken(o), (std::vector<f32>{}));
  o->PushTimeStep(2.0f);
  EXPECT_EQ(Taken(o), (std::vector<f32>{}));
  o->CommitTimeSteps();
  EXPECT_EQ(Taken(o), (std::vector<f32>{2}));
  ReleaseResourceRef(o);
}

TEST_F(EffectObjectTest, RingNeverLosesAStep) {
  CEffectObject* o = Load(WriteEffectDataFile(TwoContainers()));
  u32 random = 12345;
  // A fixed seed makes each run the same. The shift uses the high bits, as the low bits of such a
  // generator repeat after short periods.
  auto next = [&] { return (random = random * 69069 + 1) >> 16; };
  f32 pushed = 0, taken = 0;
  for (int i = 0; i < 20000; ++i) {
    switch (next() % 4) {
      case 0:
      case 1: {
        // Whole numbers up to 7 keep the sums exact: at most 20000 * 7 = 140000, far below the
        // 2^24 where f32 starts to skip integers. The final comparison can therefore ask for
        // equality.
        const f32 s = f32(next() % 8);
        o->PushTimeStep(s);
        pushed += s;
        break;
      }
      case 2: o->CommitTimeSteps(); break;
      case 3:
        for (f32 s : Taken(o)) taken += s;
        break;
    }
  }
  o->CommitTimeSteps();
  for (f32 s : Taken(o)) taken += s;
  EXPECT_EQ(taken, pushed);
  ReleaseResourceRef(o);
}

TEST_F(EffectObjectTest, CommitAndTakeCarryVisibilityToTheRenderSide) {
  CEffectObject* o = Load(WriteEffectDataFile(TwoContainers()));
  CEffectContainer* c = o->GetContainer(0);
  o->SetVisible(true);
  o->CommitTimeSteps();
  EXPECT_EQ(c->GetVisibilityAtCommit(), 3);
  EXPECT_EQ(c->GetVisibilityAtTake(), 0);
  // Hiding the object between commit and take must not show: the take hands over the 3 latched by
  // the commit, not the current value.
  o->SetVisible(false);
  o->TakeTimeSteps();
  EXPECT_EQ(c->GetVisibilityAtTake(), 3);
  ReleaseResourceRef(o);
}

}  // namespace
}  // namespace orgl
