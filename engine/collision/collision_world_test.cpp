/*
 * Drives small collision worlds through shape changes, steps and dispatches, and compares the
 * lists, job counts and recorded calls with values worked out by hand. Most scenes are a few unit
 * spheres placed so that it is plain which ones overlap. The recording filter and handler keep
 * what the world passes to them, so a test can check both who was called and who was not. The
 * usual order is to add shapes and callbacks, step so that pairs become jobs, then dispatch so
 * that hits reach channels and result callbacks. Allocation budgets and a recording task runner
 * expose failed growth and the choice between parallel and sequential steps.
 */
#include "engine/collision/collision_world.h"

#include <gtest/gtest.h>

#include "engine/collision/collision_world_test_support.h"

namespace {

using namespace orgl;
using namespace collision_test;

// A filter that records the pairs it sees and answers as told.
struct Filter : gp::LazyFunctionoid<u64> {
  explicit Filter(u64 answer = 1) : answer(answer) {}
  u64 Invoke() override {
    // The pair is whatever the caller wrote through the argument from GetArgument; nothing in this
    // struct sets it.
    seen.push_back({pair->a, pair->b});
    return answer;
  }
  // Argument 0 exposes the address of the pair member, so the caller can store a pair there before
  // each Invoke; any other index ends the argument list with null and size 0.
  void GetArgument(SArgument* out, u64 index) override {
    *out = index == 0 ? SArgument{&pair, sizeof pair} : SArgument{nullptr, 0};
  }
  // Zero rejects the pair, nonzero keeps it.
  u64 answer;
  const CCollisionBpPair* pair = nullptr;
  std::vector<std::pair<CCollisionShape*, CCollisionShape*>> seen;
};

struct Handler : IContactHandler {
  u64 OnContact(SContactChannel*, CCollisionShape* a, CCollisionShape* b, u64 count, const void*) override {
    // The count is stored unchanged because it can also be kContactEnded, which marks the end of a
    // contact rather than a number of contacts.
    calls.push_back({a, b, count});
    return 0;
  }
  struct Call {
    CCollisionShape* a;
    CCollisionShape* b;
    u64 count;
  };
  std::vector<Call> calls;
};

TEST(CollisionWorld, TheFactoryChecksItsParameters) {
  Heap heap;
  CCollisionSystem* system = CreateCollisionSystem(&heap.heap, 4);
  const struct {
    const char* name;
    void (*change)(SCollisionWorldParams*);
  } cases[] = {
      {"shape growth 0", [](SCollisionWorldParams* p) { p->shapeGrowthStep = 0; }},
      {"job growth 0", [](SCollisionWorldParams* p) { p->jobGrowthStep = 0; }},
      {"no primary slab", [](SCollisionWorldParams* p) { p->primarySlabs = 0; }},
      {"65 secondary slabs", [](SCollisionWorldParams* p) { p->secondarySlabs = 65; }},
      {"no broad-phase thread", [](SCollisionWorldParams* p) { p->broadPhaseThreads = 0; }},
      {"no job thread", [](SCollisionWorldParams* p) { p->jobThreads = 0; }},
  };
  // Each case starts from the default parameters, so the one changed field is the only possible
  // cause of the refusal.
  for (const auto& c : cases) {
    SCollisionWorldParams params;
    c.change(&params);
    EXPECT_EQ(CreateCollisionWorld(system, params), nullptr) << c.name;
  }
  EXPECT_EQ(CreateCollisionWorld(nullptr, SCollisionWorldParams{}), nullptr);
  // 64 slabs is the top of the allowed range; the table above holds 65, the first value past it.
  SCollisionWorldParams widest;
  widest.primarySlabs = widest.secondarySlabs = 64;
  CCollisionWorld* world = CreateCollisionWorld(system, widest);
  ASSERT_NE(world, nullptr);
  // One reference is the test's own, the other is the world's; destroying the world must give the
  // second one back.
  EXPECT_EQ(system->GetRefCount(), 2u);
  ReleaseResourceRef(world);
  EXPECT_EQ(system->GetRefCount(), 1u);
  ReleaseOwnedResource(system);
  // An empty heap also shows that the refused creations above left no allocation behind.
  EXPECT_EQ(heap.heap.GetUsedSize(), 0u);
}

TEST(CollisionWorld, AddTakesOneReferenceAndRefusesRepeats) {
  WorldFixture w, other;
  CCollisionShape* shape = CreateSphereShape(w.system, {P(0, 0, 0), 1.0f});
  EXPECT_FALSE(w.world->Add(nullptr));
  EXPECT_TRUE(w.world->Add(shape));
  EXPECT_FALSE(w.world->Add(shape));
  // The creator's reference and the world's: the refused second Add must not take a third.
  EXPECT_EQ(shape->GetRefCount(), 2u);
  EXPECT_TRUE(w.world->Contains(shape));
  EXPECT_FALSE(other.world->Add(shape)) << "a shape is in one world at a time";
  EXPECT_EQ(shape->m_world, w.world);
  EXPECT_EQ(shape->m_indexInWorld, 0u);
  // Drops only the creator's reference; the world still holds its own.
  ReleaseResourceRef(shape);
}

TEST(CollisionWorld, RemoveMovesTheLastShapeIntoTheGap) {
  WorldFixture w;
  CCollisionShape* s[4];
  for (int i = 0; i < 4; ++i) {
    s[i] = CreateSphereShape(w.system, {P(static_cast<f32>(i) * 5, 0, 0), 1.0f});
    ASSERT_TRUE(w.world->Add(s[i]));
  }
  ASSERT_TRUE(w.StepSequential());
  w.world->Remove(s[1]);
  EXPECT_EQ(w.world->ShapeCount(), 3u);
  EXPECT_EQ(w.world->Shape(1), s[3]);
  EXPECT_EQ(s[3]->m_indexInWorld, 1u);
  EXPECT_EQ(s[1]->m_world, nullptr);
  EXPECT_EQ(s[1]->m_indexInWorld, ~u64{0});
  EXPECT_EQ(s[1]->GetRefCount(), 1u);
  // The moved shape sits at x = 15 with radius 1, so its lower bound is 15 - 1 = 14; the removed
  // shape's proxy would show 4.
  EXPECT_FLOAT_EQ(w.world->m_broadPhase.m_proxies[1].min[0], 14.0f) << "its proxy moved with it";
  // The list is now s[0], s[3], s[2], so this removal has no gap to fill and the other two must
  // keep their indices.
  w.world->Remove(s[2]);  // the last one
  EXPECT_EQ(w.world->Shape(0), s[0]);
  EXPECT_EQ(w.world->Shape(1), s[3]);
  EXPECT_EQ(s[0]->m_indexInWorld, 0u);
  EXPECT_EQ(s[3]->m_indexInWorld, 1u);
  w.world->Remove(s[2]);  // no longer there: nothing
  EXPECT_EQ(w.world->ShapeCount(), 2u);
  w.world->Clear();
  EXPECT_EQ(w.world->ShapeCount(), 0u);
  // Two of these shapes left through Remove and two through Clear; both ways must end in the same
  // state, with only the test's reference left.
  for (CCollisionShape* shape : s) {
    EXPECT_EQ(shape->m_world, nullptr);
    EXPECT_EQ(shape->m_indexInWorld, ~u64{0});
    EXPECT_EQ(shape->GetRefCount(), 1u);
    ReleaseResourceRef(shape);
  }
}

TEST(CollisionWorld, AFailedGrowthLeavesTheListAsItWas) {
  WorldFixture w;
  for (int i = 0; i < 8; ++i) w.AddSphere(P(static_cast<f32>(i) * 3, 0, 0), 1.0f);
  CCollisionShape* shape = CreateSphereShape(w.system, {P(0, 0, 0), 1.0f});
  // The budget is the number of allocations that still succeed. With 0 the shape list cannot grow;
  // with 1 it can, but the broad phase then fails and the Add has to be undone.
  for (i64 budget : {0, 1}) {  // the list, then the broad phase
    w.allocator.budget = budget;
    EXPECT_FALSE(w.world->Add(shape)) << budget;
    EXPECT_EQ(w.world->ShapeCount(), 8u);
    EXPECT_EQ(shape->m_world, nullptr);
  }
  // A negative budget lifts the limit, so the same shape that was refused twice can now be added.
  w.allocator.budget = -1;
  EXPECT_TRUE(w.world->Add(shape));
  ReleaseResourceRef(shape);
  EXPECT_TRUE(w.StepSequential());
}

// Two overlapping spheres of the given categories, stepped once.
struct PairWorld {
  // The centres are 1.5 apart and the radii add up to 2, so the spheres overlap by 0.5. Shape a
  // gets index 0 and b index 1. Each test steps the world itself, after it has set up its
  // callbacks.
  PairWorld(u16 categoryA, u16 categoryB) {
    a = w.AddSphere(P(0, 0, 0), 1.0f);
    b = w.AddSphere(P(1.5f, 0, 0), 1.0f);
    a->m_categoryBits = categoryA;
    b->m_categoryBits = categoryB;
  }
  // Counts the penetration list only; contact-set jobs are kept on the other list.
  u64 Jobs() const { return w.world->m_penetrationJobs.Count(); }
  WorldFixture w;
  // Borrowed pointers: the world keeps the shapes alive, so neither may be used after it is
  // removed.
  CCollisionShape* a;
  CCollisionShape* b;
};

TEST(CollisionWorld, FiltersApplyByModeAndAllRunEvenAfterARejection) {
  {
    PairWorld p(1, 2);
    Filter exactlyOne;
    // Mode 2 applies when exactly one shape matches the mask: category 1 & 1 is set, 2 & 1 is not,
    // so the filter is asked.
    p.w.world->AddFilterCallback(&exactlyOne, 2, 1);
    ASSERT_TRUE(p.w.StepSequential());
    ASSERT_EQ(exactlyOne.seen.size(), 1u);
    EXPECT_EQ(exactlyOne.seen[0].first, p.b) << "A is the larger index";
    EXPECT_EQ(exactlyOne.seen[0].second, p.a);
  }
  {
    PairWorld p(1, 1);
    // The filter would reject, so the job that remains proves it was never asked: both categories
    // match, and mode 2 wants just one.
    Filter exactlyOne(0);
    p.w.world->AddFilterCallback(&exactlyOne, 2, 1);
    ASSERT_TRUE(p.w.StepSequential());
    EXPECT_TRUE(exactlyOne.seen.empty());
    EXPECT_EQ(p.Jobs(), 1u);
  }
  {
    PairWorld p(1, 2);
    Filter both(0);
    p.w.world->AddFilterCallback(&both, 0, 1);
    ASSERT_TRUE(p.w.StepSequential());
    EXPECT_TRUE(both.seen.empty()) << "mode 0 needs both shapes to match";
    EXPECT_EQ(p.Jobs(), 1u);
  }
  {
    PairWorld p(1, 1);
    // The rejecting filter is registered first, so the call seen by the second one shows that the
    // loop does not stop at a rejection. One rejection is still enough to drop the pair.
    Filter rejecting(0), second(1);
    p.w.world->AddFilterCallback(&rejecting, 1, 1);
    p.w.world->AddFilterCallback(&second, 1, 1);
    ASSERT_TRUE(p.w.StepSequential());
    EXPECT_EQ(rejecting.seen.size(), 1u);
    EXPECT_EQ(second.seen.size(), 1u);
    EXPECT_EQ(p.Jobs(), 0u);
    p.w.world->RemoveCallback(&rejecting);
    // The pair is looked at again only if one of its shapes changed. The new distance of 1.4 keeps
    // the spheres overlapping.
    p.a->SetCenter(P(0.1f, 0, 0));
    ASSERT_TRUE(p.w.StepSequential());
    EXPECT_EQ(rejecting.seen.size(), 1u) << "a removed callback is not called";
    EXPECT_EQ(p.Jobs(), 1u);
  }
}

#ifndef NDEBUG
// A filter that breaks the call-order rule: it changes the world mid-step.
struct RemovingFilter : Filter {
  // Runs inside Step, while the step is in progress, which is when Remove must not be called.
  u64 Invoke() override {
    world->Remove(pair->a);
    return 1;
  }
  CCollisionWorld* world = nullptr;
};

TEST(CollisionWorld, ChangingTheShapesDuringAStepStopsADebugBuild) {
  // This style runs the death test in a freshly started process instead of a bare fork, which
  // matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  PairWorld p(1, 2);
  RemovingFilter removing;
  removing.world = p.w.world;
  p.w.world->AddFilterCallback(&removing, 2, 1);
  EXPECT_DEATH((void)p.w.StepSequential(), "Remove runs outside a step");
  // The death happened in the child process, so here the filter is still registered and would stop
  // the next step too.
  p.w.world->RemoveCallback(&removing);
  EXPECT_TRUE(p.w.StepSequential());
}
#endif

TEST(CollisionWorld, GroupsThatIgnoreEachOtherMakeNoJob) {
  // Side 0 lets b ignore group 1, which is a's; side 1 lets a ignore group 4, which is b's. One
  // side ignoring the other is enough to drop the pair.
  for (int side = 0; side < 2; ++side) {
    PairWorld p(1, 1);
    p.a->m_groupBits = 1;
    p.b->m_groupBits = 4;
    (side ? p.a : p.b)->m_ignoreMask = side ? 4 : 1;
    ASSERT_TRUE(p.w.StepSequential());
    EXPECT_EQ(p.Jobs(), 0u);
  }
}

TEST(CollisionWorld, ResultsReachTheCallbacksWhoseModeApplies) {
  PairWorld p(1, 2);
  p.w.AddSphere(P(40, 0, 0), 1.0f);  // meets nothing
  ResultRecorder all, none;
  p.w.world->AddResultCallback(&all, 1, ~u64{0});
  // Mode 0 needs both shapes to match mask 1, but b has category 2, so this callback must stay
  // silent.
  p.w.world->AddResultCallback(&none, 0, 1);
  ASSERT_TRUE(p.w.StepSequential());
  ASSERT_TRUE(p.w.world->DispatchResults());
  ASSERT_EQ(all.hits.size(), 1u);
  EXPECT_TRUE(none.hits.empty());
  const ResultRecorder::Hit& hit = all.hits[0];
  EXPECT_EQ(hit.a, p.b);
  EXPECT_EQ(hit.output.result, 1);
  // From A (the sphere at 1.5) towards B (the one at 0).
  EXPECT_TRUE(Near3(P(hit.output.normal[0], hit.output.normal[1], hit.output.normal[2]), P(-1, 0, 0)));
  // The deepest point of A, the sphere at 1.5 with radius 1, lies towards B at 1.5 - 1 = 0.5.
  EXPECT_TRUE(Near4(hit.output.pointA, P(0.5f, 0, 0, 1)));
  // Entries stay until a reset: a step without one adds to them.
  p.a->SetCenter(P(0.1f, 0, 0));
  ASSERT_TRUE(p.w.world->Step(false, false, false, false));
  EXPECT_EQ(p.Jobs(), 2u);
  ASSERT_TRUE(p.w.world->DispatchResults());
  // The recorder still holds the first hit, and this dispatch goes over both entries, the old and
  // the new: 1 + 2 = 3.
  EXPECT_EQ(all.hits.size(), 3u);
}

TEST(CollisionWorld, ContactSetJobsAreRunAndDispatchedToo) {
  PairWorld p(1, 1);
  ResultRecorder results;
  p.w.world->AddResultCallback(&results, 1, 1);
  ASSERT_TRUE(p.w.StepSequential());
  ASSERT_TRUE(QueueContactSetJob(p.w.world, {p.a, p.b, 0, eQUERY_PENETRATION}));
  ASSERT_TRUE(QueueNarrowPhaseJob(p.w.world, {p.a, p.b, 0, eQUERY_OVERLAP}));
  // Only modes 0 and 1 exist for this queue, so mode 2 is refused and adds no job.
  EXPECT_FALSE(QueueNarrowPhaseJob(p.w.world, {p.a, p.b, 0, 2}));
  // The last argument is false because a reset would drop the jobs queued by hand. Neither shape
  // has moved, so the step adds no pair job of its own.
  ASSERT_TRUE(p.w.world->Step(false, false, false, false));
  ASSERT_TRUE(p.w.world->DispatchResults());
  ASSERT_EQ(results.hits.size(), 3u) << "the penetration, the overlap, then the contact set";
  const SContactSetJobEntry* entry = reinterpret_cast<const SContactSetJobEntry*>(p.w.world->m_contactJobs.Entry(0));
  EXPECT_EQ(entry->output.count, 1u);
  // The request names a first, so the normal points from a at 0 to b at 1.5, opposite to the pair
  // the step queues with b first.
  EXPECT_TRUE(Near3(entry->output.contacts[0].normal, P(1, 0, 0)));
}

TEST(CollisionWorld, ChannelsConsumeHitsUnlessTheyPassThemOn) {
  for (bool passOn : {false, true}) {
    PairWorld p(1, 1);
    Handler handler;
    ResultRecorder results;
    p.w.world->AddResultCallback(&results, 1, 1);
    CContactMonitor& monitor = p.w.world->m_monitor;
    // The handler is called in both rounds; only with the pass-on flag does the hit go on to the
    // result callbacks.
    monitor.OpenChannel(0, &handler, 0, passOn ? u64{eCHANNEL_PASS_ON} : 0);
    monitor.AddChannelMember(0, p.a, false, true, false);
    monitor.AddChannelMember(0, p.b, false, true, false);
    ASSERT_TRUE(p.w.StepSequential());
    ASSERT_TRUE(p.w.world->DispatchResults());
    EXPECT_EQ(handler.calls.size(), 1u);
    EXPECT_EQ(results.hits.size(), passOn ? 1u : 0u);
  }
}

TEST(CollisionWorld, ARemovedShapeReachesNoHandlerAndNoJob) {
  PairWorld p(1, 1);
  // It lies about 1.12 from a and 1.41 from b, both under 2, so all three spheres overlap one
  // another and the step makes three jobs.
  CCollisionShape* third = p.w.AddSphere(P(0.5f, 1, 0), 1.0f);
  Handler handler;
  ResultRecorder results;
  p.w.world->AddResultCallback(&results, 1, 1);
  CContactMonitor& monitor = p.w.world->m_monitor;
  monitor.OpenChannel(2, &handler, 0, eCHANNEL_REPORT_END | eCHANNEL_PASS_ON);
  // Shapes a and third share one side and b is on the other, so the overlap of a with third is not
  // reported to the handler.
  for (CCollisionShape* s : {p.a, p.b, third}) monitor.AddChannelMember(2, s, s != p.b, false, false);
  ASSERT_TRUE(p.w.StepSequential());
  ASSERT_TRUE(p.w.world->DispatchResults());
  ASSERT_EQ(handler.calls.size(), 2u) << "b with a and with the third (different sides)";
  // Gone (and freed) between a step and the next dispatch.
  p.w.world->Remove(p.a);
  results.hits.clear();
  handler.calls.clear();
  // No step ran since the removal, so this reads the earlier jobs: of the three, the two that
  // involve a must be gone.
  ASSERT_TRUE(p.w.world->DispatchResults());
  EXPECT_EQ(results.hits.size(), 1u) << "b with the third only";
  // Removing a shape drops its contacts silently; no end is reported for a shape that may already
  // be freed.
  for (const Handler::Call& call : handler.calls) EXPECT_NE(call.count, kContactEnded);
  third->SetCenter(P(30, 0, 0));
  ASSERT_TRUE(p.w.StepSequential());
  ASSERT_TRUE(p.w.world->DispatchResults());
  ASSERT_FALSE(handler.calls.empty());
  EXPECT_EQ(handler.calls.back().count, kContactEnded) << "the contact of two shapes still there ends";
}

TEST(CollisionWorld, AJobListThatCannotGrowFailsTheStepAndParallelNeedsTheSystemsLeave) {
  PairWorld p(1, 1);
  // The one allowed allocation goes to the sweep, so the job list is the first thing that cannot
  // grow.
  p.w.allocator.budget = 1;  // the sweep block
  EXPECT_FALSE(p.w.StepSequential());
  EXPECT_EQ(p.Jobs(), 0u);
  p.w.allocator.budget = -1;
  RecordingRunner runner;
  p.a->SetCenter(P(0.2f, 0, 0));
  ASSERT_TRUE(p.w.world->Step(true, true, true, true, &runner));
  EXPECT_TRUE(runner.begins.empty()) << "the system does not allow parallel steps";
  EXPECT_EQ(p.Jobs(), 1u);
}

// A step asked to run in parallel runs a broad phase of few shapes, and jobs
// of little estimated work, on the calling thread: the runner sees no task
// until the scene reaches the thresholds.
TEST(CollisionWorld, SmallStepsStayOnTheCallingThread) {
  SCollisionWorldParams params = SmallWorldParams();
  params.parallelShapesMin = 3;
  WorldFixture w(true, params);
  RecordingRunner runner;
  CCollisionShape* a = w.AddSphere(P(0, 0, 0), 1.0f);
  CCollisionShape* b = w.AddSphere(P(1, 0, 0), 1.0f);
  const u64 pair = JobCostEstimate({a, b, 0, eQUERY_PENETRATION});
  // Set after creation because the estimate needs the shapes. One pair is below this limit, three
  // pairs reach it exactly, and reaching it is enough to run in parallel.
  w.world->m_parallelJobWorkMin = 3 * pair;
  ASSERT_TRUE(w.world->Step(true, true, true, true, &runner));
  EXPECT_TRUE(runner.begins.empty());
  EXPECT_EQ(w.world->m_penetrationJobs.Count(), 1u);
  EXPECT_EQ(w.world->m_penetrationJobs.EstimatedWork(), pair);
  // Three shapes, all moved, three sphere pairs: the broad phase's slab
  // shares (one share of words per axis) and the 32 buckets, then the
  // three jobs, each loop as claiming tasks, no more than the four threads
  // or the processors; the bounds of one chunk of moved shapes and the
  // cells of one word of candidates are no task's worth.
  w.AddSphere(P(0.5f, 0.5f, 0), 1.0f);
  a->SetCenter(P(0, 0.1f, 0));
  // Both earlier shapes move as well, otherwise their own pair would not be found again and only
  // two jobs would be queued.
  b->SetCenter(P(1, 0.1f, 0));
  ASSERT_TRUE(w.world->Step(true, true, true, true, &runner));
  std::vector<u32> expected;
  // A loop that comes down to one task runs on the calling thread and never reaches the runner, so
  // the expected list depends on the machine's processors.
  for (u64 loop : {2, 32, 3})
    if (const u32 tasks = RunnerTaskCount(4, loop); tasks > 1) expected.push_back(tasks);
  EXPECT_EQ(runner.begins, expected);
  EXPECT_EQ(w.world->m_penetrationJobs.EstimatedWork(), 3 * pair);
}

// While the sequential form has been the cheaper one, a step asked to run
// in parallel runs on the calling thread, with the same pairs and jobs, and
// every kRetryEvery-th step tries the parallel form again. The figures are
// planted, so the steps' own times cannot change the forms seen here.
TEST(CollisionWorld, StepsRunInOrderWhileThatIsCheaper) {
  SCollisionWorldParams params = SmallWorldParams();
  params.compareForms = true;
  WorldFixture w(true, params);
  RecordingRunner runner;
  CCollisionShape* a = w.AddSphere(P(0, 0, 0), 1.0f);
  w.AddSphere(P(1.5f, 0, 0), 1.0f);
  // The sequential form is planted as vastly cheaper for its work than the parallel one.
  w.world->m_formChooser.Report(false, 1, 1000);
  w.world->m_formChooser.Report(true, 1'000'000'000, 1);
  for (u32 step = 1; step <= CStepFormChooser::kRetryEvery; ++step) {
    // Moving a a little each time makes the step find the pair again, so every step has a job to
    // run.
    a->SetCenter(P(0, 0.01f * static_cast<f32>(step), 0));
    ASSERT_TRUE(w.world->Step(true, true, true, true, &runner));
    EXPECT_EQ(w.world->m_penetrationJobs.Count(), 1u) << "step " << step;
    EXPECT_EQ(BucketPairs(w.world->m_broadPhase), (std::set<u32>{PairKeyOf(0, 1)})) << "step " << step;
    // The runner's record is never cleared, so it must stay empty through every earlier step and
    // be filled for the first time by the last one, the retry.
    EXPECT_EQ(runner.begins.empty(), step < CStepFormChooser::kRetryEvery) << "step " << step;
  }
  // Worlds that do not compare run the form they are asked for.
  WorldFixture fixed(true);
  fixed.AddSphere(P(0, 0, 0), 1.0f);
  fixed.AddSphere(P(1.5f, 0, 0), 1.0f);
  // The same planted figures as above, which must have no effect in this world.
  fixed.world->m_formChooser.Report(false, 1, 1000);
  fixed.world->m_formChooser.Report(true, 1'000'000'000, 1);
  RecordingRunner asked;
  ASSERT_TRUE(fixed.world->Step(true, true, true, true, &asked));
  EXPECT_FALSE(asked.begins.empty());
}

}  // namespace
