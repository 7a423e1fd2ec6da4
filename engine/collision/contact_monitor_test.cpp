/*
 * Checks the contact monitor by driving whole frames of hits on a few spheres and comparing the
 * calls a recording handler received. Each test builds its own fixture, whose destructor also
 * verifies that the references and the heap memory came back. The table-driven tests cover the
 * reporting rules and the choice of channels; the others cover repeated hits, passing channels and
 * leaving a channel.
 */
#include "engine/collision/contact_monitor.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/collision/collision_test_support.h"

namespace {

using namespace orgl;
using namespace collision_test;

struct Call {
  u64 channel;
  CCollisionShape* a;
  CCollisionShape* b;
  u64 count;
  const void* output;
};

// Keeps the arguments of each call in order, so that tests can compare whole sequences instead of
// single calls.
struct Recorder : IContactHandler {
  u64 OnContact(SContactChannel* channel, CCollisionShape* a, CCollisionShape* b, u64 count,
                const void* output) override {
    calls.push_back({channel->index, a, b, count, output});
    return 0;
  }
  std::vector<u64> Counts() const {
    std::vector<u64> counts;
    for (const Call& c : calls) counts.push_back(c.count);
    return counts;
  }
  std::vector<Call> calls;
};

// A monitor and a few spheres on a private heap.
struct Fixture {
  Fixture() : system(CreateCollisionSystem(&heap.heap, 8)) {
    monitor.Init(&heap.heap);
    for (CCollisionShape*& s : shapes) s = CreateSphereShape(system, {P(0, 0, 0), 1.0f});
  }
  ~Fixture() {
    // The monitor has to go first: its channels hold references, and only after their release is
    // the creation reference the last one.
    monitor.Release();
    for (CCollisionShape* s : shapes) {
      EXPECT_EQ(s->GetRefCount(), 1u) << "the channels gave their references back";
      ReleaseResourceRef(s);
    }
    ReleaseOwnedResource(system);
    // Zero used bytes shows that the member arrays and pair lists were freed as well.
    EXPECT_EQ(heap.heap.GetUsedSize(), 0u);
  }
  // One frame in which the listed pairs are hit.
  void Frame(std::initializer_list<std::pair<int, int>> hits) {
    monitor.BeginContactFrame();
    for (const auto& [a, b] : hits) monitor.ReportContact(shapes[a], shapes[b], &output);
    monitor.EndContactFrame();
  }
  // Declared before the system because members are constructed in declaration order and the system
  // is created on this heap.
  Heap heap;
  CCollisionSystem* system;
  CContactMonitor monitor;
  CCollisionShape* shapes[4];
  Recorder handler;
  int output = 0;
};

// Five hit frames produce the counts 0 to 4, of which each case lists those its handler should
// hear.
TEST(ContactChannels, ThresholdAndFlagsChooseTheReportedFrames) {
  const struct {
    const char* name;
    u64 threshold, flags;
    std::vector<u64> counts;  // over a contact of five frames, then its end
  } cases[] = {
      {"from 2 on", 2, eCHANNEL_COMPARE | eCHANNEL_FROM_THRESHOLD, {2, 3, 4}},
      {"once, when it begins", 0, 0, {0}},
      {"every frame", 0, eCHANNEL_COMPARE | eCHANNEL_FROM_THRESHOLD, {0, 1, 2, 3, 4}},
      {"up to 2", 2, eCHANNEL_COMPARE, {0, 1, 2}},
      {"only its end", kContactEnded, 0, {kContactEnded}},
      {"once and its end", 0, eCHANNEL_REPORT_END, {0, kContactEnded}},
  };
  for (const auto& c : cases) {
    Fixture f;
    ASSERT_TRUE(f.monitor.OpenChannel(3, &f.handler, c.threshold, c.flags));
    // Both shapes are on the same side, so the report bit of shape 0, passed first in Frame, is
    // what lets the hits through.
    ASSERT_TRUE(f.monitor.AddChannelMember(3, f.shapes[0], false, true, false));
    ASSERT_TRUE(f.monitor.AddChannelMember(3, f.shapes[1], false, false, false));
    for (int frame = 0; frame < 5; ++frame) f.Frame({{0, 1}});
    // The first empty frame ends the contact. The second finds no entry, which proves that an end
    // is reported once only.
    f.Frame({});
    f.Frame({});
    EXPECT_EQ(f.handler.Counts(), c.counts) << c.name;
    for (const Call& call : f.handler.calls) {
      EXPECT_EQ(call.channel, 3u);
      EXPECT_EQ(call.output, call.count == kContactEnded ? nullptr : &f.output) << c.name;
      if (call.count == kContactEnded) {
        // Hits carry the shapes in the order of the call, but an end is built from the entry,
        // which stores the lower address first.
        EXPECT_EQ(call.a, std::min(f.shapes[0], f.shapes[1])) << "the end names the pair by address";
      }
    }
    EXPECT_EQ(f.monitor.Pairs(3).count, 0u) << "an ended contact leaves the list";
  }
}

TEST(ContactChannels, APairIsHeardOncePerFrameAndChannel) {
  Fixture f;
  f.monitor.OpenChannel(0, &f.handler, 0, eCHANNEL_COMPARE | eCHANNEL_FROM_THRESHOLD);
  // Different sides let the pair through here without any report bit.
  for (int i : {0, 1}) f.monitor.AddChannelMember(0, f.shapes[i], i == 0, false, false);
  // Three hits in both orders share one entry and give the single count 0; the next frame gives 1.
  f.Frame({{0, 1}, {1, 0}, {0, 1}});
  f.Frame({{1, 0}, {0, 1}});
  EXPECT_EQ(f.handler.Counts(), (std::vector<u64>{0, 1}));
}

// Threshold 0 without flags reports a new pair once in each visited channel, so the recorded
// channels show exactly which ones were visited.
TEST(ContactChannels, SidesReportBitsAndOwnersDecideWhichChannelsHear) {
  enum : u8 { kSide = 1, kReport = 2, kOwner = 4 };
  const struct {
    const char* name;
    u8 a, b;         // membership of channel 1 for shapes 0 and 1
    bool bInTwo;     // shape 1 also in channel 2
    bool consumed;
    std::vector<u64> channels;
  } cases[] = {
      {"equal sides, no report bit", 0, 0, false, false, {}},
      {"the first shape reports", kReport, 0, false, true, {1}},
      {"only the second reports", 0, kReport, false, false, {}},
      {"different sides", kSide, 0, false, true, {1}},
      {"two owners of the same channels", kOwner, kOwner, false, false, {}},
      {"an owner's channels are visited", kOwner, 0, true, true, {1}},
      {"the second owns: its channels", 0, kOwner, true, true, {1, 2}},
  };
  for (const auto& c : cases) {
    Fixture f;
    for (u32 k : {1u, 2u}) f.monitor.OpenChannel(k, &f.handler, 0, 0);
    f.monitor.AddChannelMember(1, f.shapes[0], c.a & kSide, c.a & kReport, c.a & kOwner);
    f.monitor.AddChannelMember(1, f.shapes[1], c.b & kSide, c.b & kReport, c.b & kOwner);
    // Puts shape 1 in a channel that shape 0 is not in. When shape 0 owns, only channel 1 is
    // heard; when shape 1 owns, both 1 and 2 are.
    if (c.bInTwo) f.monitor.AddChannelMember(2, f.shapes[1], false, false, c.b & kOwner);
    f.monitor.BeginContactFrame();
    EXPECT_EQ(f.monitor.ReportContact(f.shapes[0], f.shapes[1], &f.output), c.consumed) << c.name;
    f.monitor.EndContactFrame();
    std::vector<u64> heard;
    for (const Call& call : f.handler.calls) heard.push_back(call.channel);
    EXPECT_EQ(heard, c.channels) << c.name;
  }
}

TEST(ContactChannels, APassingChannelHearsTheHitAndLetsItThrough) {
  Fixture f;
  f.monitor.OpenChannel(0, &f.handler, 0, eCHANNEL_PASS_ON);
  f.monitor.AddChannelMember(0, f.shapes[0], false, true, false);
  f.monitor.AddChannelMember(0, f.shapes[1], false, false, false);
  f.monitor.BeginContactFrame();
  EXPECT_FALSE(f.monitor.ReportContact(f.shapes[0], f.shapes[1], &f.output));
  f.monitor.EndContactFrame();
  EXPECT_EQ(f.handler.calls.size(), 1u);
  // Reopening keeps the members but takes the handler away. With flags 0 a handler would consume
  // the hit, so the false result below comes from the missing handler.
  f.monitor.OpenChannel(0, nullptr, 0, 0);
  f.monitor.BeginContactFrame();
  EXPECT_FALSE(f.monitor.ReportContact(f.shapes[0], f.shapes[1], &f.output)) << "no handler hears nothing";
  f.monitor.EndContactFrame();
}

TEST(ContactChannels, LeavingAChannelAndForgettingContacts) {
  Fixture f;
  // With this threshold no hit frame is reported, so the recorder sees only contacts that end.
  f.monitor.OpenChannel(5, &f.handler, kContactEnded, 0);
  for (int i = 0; i < 3; ++i) f.monitor.AddChannelMember(5, f.shapes[i], i == 0, false, false);
  // One reference from creation and one from the channel.
  EXPECT_EQ(f.shapes[1]->GetRefCount(), 2u);
  f.Frame({{0, 1}, {0, 2}});
  // Leaving the channel does not touch the pair entries: the contact of shapes 0 and 1 is still
  // listed until ForgetShapeContacts drops it.
  f.monitor.RemoveFromChannel(5, f.shapes[1]);
  const SContactChannel* channel = f.monitor.Channel(5);
  ASSERT_EQ(channel->memberCount, 2u);
  EXPECT_EQ(channel->members[1], f.shapes[2]) << "later members move down";
  EXPECT_EQ(f.shapes[1]->m_channelBits, 0u);
  EXPECT_EQ(f.shapes[1]->GetRefCount(), 1u);
  f.monitor.ForgetShapeContacts(f.shapes[1]);
  // Nothing is hit, so the remaining contact of shapes 0 and 2 ends.
  f.Frame({});
  ASSERT_EQ(f.handler.calls.size(), 1u) << "only the contact of the shape still there ends";
  // Either position is accepted because the address order of the shapes is not known.
  EXPECT_TRUE(f.handler.calls[0].a == f.shapes[2] || f.handler.calls[0].b == f.shapes[2]);
  f.monitor.ClearChannels();
  EXPECT_FALSE(f.monitor.HasActiveChannel());
  EXPECT_EQ(f.shapes[0]->m_channelBits, 0u);
  EXPECT_FALSE(f.monitor.AddChannelMember(5, f.shapes[0], false, false, false)) << "closed";
}

}  // namespace
