// The effect channel with its worker: frames, kicks, command flags and kinds,
// and the posting-side rules of effect updates, over a fake effect runtime.
#include "engine/core/effect_channel.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/channel_test_system.h"
#include "platform/thread.h"
#include "platform/time.h"
#include "tools/testing/wait.h"

namespace {

using orgl::CEffectChannel;
using orgl::CEffectContainer;
using orgl::CEffectDisplayList;
using orgl::CParticleSystem;
using orgl::S_CHANNEL_COMMAND;
using orgl::S_EFFECT_EMITTER;

// Stands in for a particle system. Its own count and step are what GetOwnTimeStep answers, and
// preUpdateFlags is what the pre-update call hands back to be added to the posted command.
struct FakeSystem {
  std::string name;
  u32 ownCount = 0;
  f32 ownStep = 0.0f;
  u16 preUpdateFlags = 0;
};

// Stands in for an effect. The channel gets a pointer into the emitter vector, so the time and
// flags it changes can be read back here; the vector must not be resized while a channel steps the
// effect.
struct FakeEffect {
  std::string name;
  u64 word = 0;
  u32 flags = 0;
  std::vector<S_EFFECT_EMITTER> emitters;
};

struct FakeList {
  std::string name;
};

// The runtime's object types are only declared, so the fakes travel through the channel as cast
// pointers. Each Of undoes the Handle of the same type, and a pair must not be mixed.
CParticleSystem* Handle(FakeSystem* s) { return reinterpret_cast<CParticleSystem*>(s); }
CEffectContainer* Handle(FakeEffect* e) { return reinterpret_cast<CEffectContainer*>(e); }
CEffectDisplayList* Handle(FakeList* l) { return reinterpret_cast<CEffectDisplayList*>(l); }
FakeSystem* Of(CParticleSystem* s) { return reinterpret_cast<FakeSystem*>(s); }
FakeEffect* Of(CEffectContainer* e) { return reinterpret_cast<FakeEffect*>(e); }
FakeList* Of(CEffectDisplayList* l) { return reinterpret_cast<FakeList*>(l); }

// %g drops trailing zeros, so 1.0f logs as "1" and 0.25f as "0.25"; the expected lines are written
// in that form.
std::string Num(f32 v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// Logs every call with the thread it came from ("w:" worker, "m:" main).
class FakeRuntime : public orgl::IEffectRuntime {
 public:
  // The fixture holds the runtime by value and owns this first reference, so a channel taking and
  // releasing its own never brings the count to zero.
  FakeRuntime() { m_refCount = 1; }
  void Destroy() override { destroyed = true; }

  S_EFFECT_EMITTER* GetEmitters(CEffectContainer* effect, u32* count) override {
    *count = static_cast<u32>(Of(effect)->emitters.size());
    // The live array, not a copy: the update test checks the reached bit and the time in it
    // afterwards.
    return Of(effect)->emitters.data();
  }
  u64 GetEffectWord(CEffectContainer* effect) override { return Of(effect)->word; }
  u32 GetEffectFlags(CEffectContainer* effect) override { return Of(effect)->flags; }
  u16 PreUpdateParticleSystem(CParticleSystem* s, f32 step) override {
    Log("pre " + Of(s)->name + " " + Num(step));
    return Of(s)->preUpdateFlags;
  }
  void PushTimeStep(CEffectContainer* e, f32 step) override { Log("push " + Of(e)->name + " " + Num(step)); }
  void NotifyEffectManager() override { Log("notify"); }
  void ParticleSystemUpdate(CParticleSystem* s, f32 step) override {
    Log("update " + Of(s)->name + " " + Num(step));
  }
  void GetOwnTimeStep(CParticleSystem* s, u32* count, f32* step) override {
    *count = Of(s)->ownCount;
    *step = Of(s)->ownStep;
  }
  void RegisterParticleSystem(CParticleSystem* s, orgl::IEffectEngine* engine, u64 context) override {
    Log("regsys " + Of(s)->name + " ctx" + std::to_string(context));
    // Calls back into the engine so the log also shows which display list the item ends up in:
    // "regsys s ctx42" is followed by "item F".
    engine->RegisterDrawItem(s);
  }
  void RegisterEmitterItem(S_EFFECT_EMITTER* e, orgl::IEffectEngine* engine, u64 context) override {
    Log("regemitter t" + Num(e->threshold) + " ctx" + std::to_string(context));
    // The threshold doubles as the depth, which tells emitters apart in the log: threshold 2 gives
    // "sorted F 2".
    engine->RegisterSortedDrawItem(e, e->threshold);
  }
  void RegisterEffect(CEffectDisplayList* l, CEffectContainer* e) override {
    Log("regeffect " + Of(l)->name + " " + Of(e)->name);
  }
  void AddDisplayListObject(CEffectDisplayList* l, void*) override { Log("object " + Of(l)->name); }
  void AddDisplayListTimedObject(CEffectDisplayList* l, void*, u64 word, f32 step) override {
    Log("timed " + Of(l)->name + " " + std::to_string(word) + " " + Num(step));
  }
  void AddDrawItem(CEffectDisplayList* l, void*) override { Log("item " + Of(l)->name); }
  void AddSortedDrawItem(CEffectDisplayList* l, void*, f32 depth) override {
    Log("sorted " + Of(l)->name + " " + Num(depth));
  }
  void FinishEffectDisplayList(CEffectDisplayList* l) override {
    Log("finish " + Of(l)->name);
    // Log takes this same non-recursive mutex, so it has to return before the lock here. Logging
    // first also means that whoever sees the raised count finds the finish line in the log.
    std::lock_guard lock(mutex);
    ++finished;
    changed.notify_all();
  }

  // The count runs over the runtime's whole life, not per frame: a test's third frame waits for 3.
  void WaitFinished(int count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return finished >= count; });
  }
  // Empties the log as it returns it, so the next frame is compared on its own.
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex);
    return std::exchange(log, {});
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> log;
  int finished = 0;
  bool destroyed = false;
  // Taken when the fixture is built, on the thread that then runs the test body; lines from
  // another thread get the "w:" prefix.
  plat::DWORD mainThread = plat::GetCurrentThreadId();

 private:
  void Log(const std::string& text) {
    // Both the posting thread and the worker log, so the vector is changed only under the mutex.
    std::lock_guard lock(mutex);
    log.push_back((plat::GetCurrentThreadId() == mainThread ? "m:" : "w:") + text);
  }
};

class EffectChannel : public ChannelTest {
 protected:
  CEffectChannel* Make(u32 capacity) {
    // The null allocator selects the system allocator.
    CEffectChannel* channel = CEffectChannel::Create(nullptr, &runtime_, {capacity, 2, 0});
    EXPECT_NE(channel, nullptr);
    return channel;
  }
  void TearDown() override {
    // Fails when a test leaves a channel alive or a channel keeps its reference: only the
    // fixture's own may remain.
    EXPECT_EQ(runtime_.GetRefCount(), 1u);
    ChannelTest::TearDown();
  }
  // Packs the three words of a command. The default step of 0.5 differs from the own step used in
  // the flag test, so the log shows which of the two was applied.
  static S_CHANNEL_COMMAND Command(void* object, u16 flags, u16 kind = 0, f32 step = 0.5f, u64 wordB = 0) {
    return {object, wordB, orgl::MakeEffectCommandWord(step, flags, kind)};
  }
  FakeRuntime runtime_;
  FakeList list_{"L"};
};

using CallLog = std::vector<std::string>;

// The posting thread's and the worker's lines, each in its own order.
std::pair<CallLog, CallLog> Split(const CallLog& log) {
  // How the two threads interleave varies from run to run, so only the order within each side can
  // be compared. The prefix letter decides the side.
  std::pair<CallLog, CallLog> sides;
  for (const auto& line : log) (line[0] == 'm' ? sides.first : sides.second).push_back(line);
  return sides;
}

TEST_F(EffectChannel, CreationHoldsTheRuntimeAndRefusesAZeroRing) {
  EXPECT_EQ(CEffectChannel::Create(nullptr, &runtime_, {0, 2, 0}), nullptr);
  CEffectChannel* channel = Make(16);
  // The fixture's reference plus the channel's; the refused creation before it left none behind.
  EXPECT_EQ(runtime_.GetRefCount(), 2u);
  // A lower bound, since the tag may cover more than the ring: with 8-byte pointers a command
  // takes 24 bytes, so 16 of them need 384.
  EXPECT_EQ(Heap()->GetUsedSizeByTag(orgl::kAllocTagChannel) >= 16 * sizeof(S_CHANNEL_COMMAND), true);
  orgl::ReleaseResourceRef(channel);
  EXPECT_FALSE(runtime_.destroyed);
}

TEST_F(EffectChannel, EmptyFrameStillFinishesItsDisplayList) {
  CEffectChannel* channel = Make(8);
  // Covers both ways of starting the worker, at BeginFrame and only at EndFrame. Neither frame
  // posts a command of its own, yet each must close its list.
  for (bool startNow : {true, false}) {
    channel->BeginFrame(Handle(&list_), startNow);
    channel->EndFrame();
  }
  runtime_.WaitFinished(2);
  EXPECT_EQ(runtime_.Take(), (CallLog{"w:finish L", "w:finish L"}));
  orgl::ReleaseResourceRef(channel);
}

TEST_F(EffectChannel, FullRingOfAnUnstartedFrameKicksTheWorker) {
  CEffectChannel* channel = Make(4);
  FakeEffect effects[12];
  for (int i = 0; i < 12; ++i) {
    effects[i].name = "e" + std::to_string(i);
    // Without this flag an effect with no emitters would leave no line in the log.
    effects[i].flags = orgl::kEffectFlagRegistration;
  }
  channel->BeginFrame(Handle(&list_), false);
  // With the command that starts the frame, these three fill the ring of four exactly, and filling
  // it must not yet wake the worker.
  for (int i = 0; i < 3; ++i) channel->PostEffectRegister(Handle(&effects[i]));
  // Parked with no wake pending: the posts did not kick it.
  ASSERT_TRUE(talv::testing::WaitForWaiters(channel->GetWakeEvent()));
  // A zero timeout only polls: WAIT_TIMEOUT means the event is not set.
  EXPECT_EQ(plat::WaitForSingleObject(channel->GetWakeEvent(), 0), plat::WAIT_TIMEOUT);
  EXPECT_TRUE(runtime_.Take().empty()) << "a frame not started runs nothing until its ring fills";
  // The ring is full: the next post starts the worker and waits for room.
  for (int i = 3; i < 12; ++i) channel->PostEffectRegister(Handle(&effects[i]));
  channel->EndFrame();
  runtime_.WaitFinished(1);
  CallLog expected;
  // Twelve effects pass through four places, so the ring is reused several times; the order of
  // posting must survive that.
  for (int i = 0; i < 12; ++i) expected.push_back("w:regeffect L e" + std::to_string(i));
  expected.push_back("w:finish L");
  EXPECT_EQ(runtime_.Take(), expected);
  orgl::ReleaseResourceRef(channel);
}

TEST_F(EffectChannel, UpdateFlagsRunOnceOwnStepsAndNotify) {
  CEffectChannel* channel = Make(64);
  // Three own steps of 0.25 against the command's single 0.5, so count and step both show which
  // flag caused an update.
  FakeSystem s{"s", 3, 0.25f, 0};
  using orgl::kEffectCommandNotify;
  using orgl::kEffectCommandOwnSteps;
  using orgl::kEffectCommandUpdate;
  // Flags combine in a fixed order: own steps, then the single update, then one notification
  // however many updates ran. With all three set, that is three lines of 0.25, one of 0.5 and one
  // notify.
  const struct {
    u16 flags;
    CallLog log;
  } cases[] = {
      {kEffectCommandUpdate, {"w:update s 0.5"}},
      {kEffectCommandOwnSteps, {"w:update s 0.25", "w:update s 0.25", "w:update s 0.25"}},
      {kEffectCommandUpdate | kEffectCommandNotify, {"w:update s 0.5", "w:notify"}},
      {kEffectCommandOwnSteps | kEffectCommandUpdate | kEffectCommandNotify,
       {"w:update s 0.25", "w:update s 0.25", "w:update s 0.25", "w:update s 0.5", "w:notify"}},
      {kEffectCommandNotify, {}},  // no update, nothing to notify about
  };
  int frames = 0;
  for (const auto& c : cases) {
    channel->BeginFrame(Handle(&list_), true);
    channel->Post(Command(Handle(&s), c.flags));
    channel->EndFrame();
    // One runtime serves all cases, so the awaited count grows with each frame.
    runtime_.WaitFinished(++frames);
    CallLog expected = c.log;
    expected.push_back("w:finish L");
    EXPECT_EQ(runtime_.Take(), expected) << "flags " << c.flags;
  }
  orgl::ReleaseResourceRef(channel);
}

TEST_F(EffectChannel, RegistrationKindsGoToTheFramesDisplayList) {
  CEffectChannel* channel = Make(64);
  FakeSystem s{"s"};
  // The effect words 7 and 9 come back as contexts and the thresholds 1, 2 and 3 as depths, so
  // each expected line names its source. Only the second effect carries the registration flag.
  FakeEffect plain{"plain", 7, 0, {{0, 0, 1.0f, 0, nullptr}}};
  FakeEffect marked{"marked", 9, orgl::kEffectFlagRegistration, {{0, 0, 2.0f, 0, nullptr}, {0, 0, 3.0f, 0, nullptr}}};
  // Commands carry plain pointers, so this array and the list over it must live until the frame
  // has finished.
  CEffectContainer* both[2] = {Handle(&plain), Handle(&marked)};
  orgl::S_EFFECT_LIST list{both, 2};
  FakeList frame{"F"};
  using orgl::kEffectCommandRegister;
  channel->BeginFrame(Handle(&frame), false);
  // For this kind word b is the context: 42 comes out as "ctx42".
  channel->Post(Command(Handle(&s), kEffectCommandRegister, orgl::kEffectKindParticleSystem, 0.5f, 42));
  channel->Post(Command(Handle(&marked), kEffectCommandRegister, orgl::kEffectKindEffect));
  // Each effect registers its emitters first and then itself if flagged, so the plain one adds
  // only its emitter's two lines.
  channel->Post(Command(&list, kEffectCommandRegister, orgl::kEffectKindEffectList));
  channel->Post(Command(&s, kEffectCommandRegister, orgl::kEffectKindObject));
  channel->Post(Command(&s, kEffectCommandRegister, orgl::kEffectKindTimedObject, 0.125f, 5));
  channel->Post(Command(&s, kEffectCommandRegister, 9));  // unknown kind: nothing
  channel->EndFrame();
  runtime_.WaitFinished(1);
  EXPECT_EQ(runtime_.Take(), (CallLog{"w:regsys s ctx42", "w:item F",                            //
                                  "w:regemitter t2 ctx9", "w:sorted F 2",                    //
                                  "w:regemitter t3 ctx9", "w:sorted F 3", "w:regeffect F marked",  //
                                  "w:regemitter t1 ctx7", "w:sorted F 1",                    //
                                  "w:regemitter t2 ctx9", "w:sorted F 2",                    //
                                  "w:regemitter t3 ctx9", "w:sorted F 3", "w:regeffect F marked",  //
                                  "w:object F", "w:timed F 5 0.125", "w:finish F"}));
  orgl::ReleaseResourceRef(channel);
}

TEST_F(EffectChannel, EffectUpdateStepsEmittersAndPostsReadySystems) {
  CEffectChannel* channel = Make(64);
  // The second system asks for a notification through its pre-update flags. It shows up on both
  // sides of the log, once when the update is posted and once after the worker has run it.
  FakeSystem a{"a"}, b{"b", 0, 0, orgl::kEffectCommandNotify}, c{"c"};
  CParticleSystem* first[2] = {Handle(&a), Handle(&b)};
  CParticleSystem* second[1] = {Handle(&c)};
  using orgl::kEmitterActive;
  using orgl::kEmitterAllowsRegister;
  FakeEffect effect{"fx", 3, orgl::kEffectFlagRegistration,
                    {{kEmitterActive | kEmitterAllowsRegister, 0.0f, 1.0f, 2, first},
                     {kEmitterActive, 0.0f, 2.0f, 1, second}}};

  // Frame 1: only the first emitter reaches its time; the effect is not
  // ready, so it registers as a whole after its systems' updates.
  channel->BeginFrame(Handle(&list_), true);
  // Both times go from 0 to 1. That meets the first threshold of 1, equality being enough, but not
  // the second of 2.
  channel->PostEffectUpdate(Handle(&effect), 1.0f, orgl::kEffectModeUpdate | orgl::kEffectModeRegister);
  channel->EndFrame();
  runtime_.WaitFinished(1);
  EXPECT_EQ(effect.emitters[0].flags & orgl::kEmitterReached, orgl::kEmitterReached);
  EXPECT_EQ(effect.emitters[1].flags & orgl::kEmitterReached, 0u);
  auto [mainSide, workerSide] = Split(runtime_.Take());
  // The third system is missing because its emitter has not reached its time.
  EXPECT_EQ(mainSide, (CallLog{"m:pre a 1", "m:pre b 1", "m:notify"}));
  EXPECT_EQ(workerSide, (CallLog{"w:update a 1", "w:update b 1", "w:notify",                     //
                             "w:regemitter t1 ctx3", "w:sorted L 1",                        //
                             "w:regemitter t2 ctx3", "w:sorted L 2", "w:regeffect L fx",    //
                             "w:finish L"}));

  // Frame 2: both running. Systems register only where their emitter allows
  // it; the effect itself updates and registers at once on this thread.
  channel->BeginFrame(Handle(&list_), true);
  // The second emitter's time goes from 1 to 2 and now meets its threshold. It lacks the allow
  // bit, so its system is updated without being registered.
  channel->PostEffectUpdate(Handle(&effect), 1.0f, orgl::kEffectModeUpdate | orgl::kEffectModeRegister);
  channel->EndFrame();
  runtime_.WaitFinished(2);
  std::tie(mainSide, workerSide) = Split(runtime_.Take());
  EXPECT_EQ(mainSide, (CallLog{"m:pre a 1", "m:pre b 1", "m:notify", "m:pre c 1", "m:push fx 1", "m:regeffect L fx"}));
  EXPECT_EQ(workerSide, (CallLog{"w:update a 1", "w:regsys a ctx3", "w:item L",               //
                             "w:update b 1", "w:notify", "w:regsys b ctx3", "w:item L",  //
                             "w:update c 1", "w:finish L"}));

  // An inactive emitter keeps its time.
  effect.emitters[1] = {0, 0.5f, 2.0f, 1, second};
  channel->BeginFrame(Handle(&list_), true);
  channel->PostEffectUpdate(Handle(&effect), 1.0f, orgl::kEffectModeUpdate);
  channel->EndFrame();
  runtime_.WaitFinished(3);
  // An exact comparison is right here, because the value must not have been touched at all.
  EXPECT_EQ(effect.emitters[1].time, 0.5f);
  orgl::ReleaseResourceRef(channel);
}

TEST_F(EffectChannel, FramesKickedWhileTheWorkerIsBusyRunInOrder) {
  CEffectChannel* channel = Make(8);
  FakeList lists[20];
  for (int i = 0; i < 20; ++i) {
    lists[i].name = std::to_string(i);
    // Alternates the two ways of starting without waiting in between, so kicks can arrive while
    // earlier frames still run. A list of its own for each frame makes the order visible.
    channel->BeginFrame(Handle(&lists[i]), i % 2 == 0);
    channel->EndFrame();
  }
  runtime_.WaitFinished(20);
  CallLog expected;
  for (int i = 0; i < 20; ++i) expected.push_back("w:finish " + std::to_string(i));
  EXPECT_EQ(runtime_.Take(), expected);
  orgl::ReleaseResourceRef(channel);
}

TEST_F(EffectChannel, DestroyStopsAWorkerWaitingInsideAFrame) {
  CEffectChannel* channel = Make(8);
  FakeSystem s{"s"};
  channel->BeginFrame(Handle(&list_), true);
  channel->Post(Command(Handle(&s), orgl::kEffectCommandUpdate));
  // The release has to wake and stop that worker; if it did not, the test would hang here.
  orgl::ReleaseResourceRef(channel);  // no EndFrame: the worker waits for commands
  // The abandoned frame's list is not closed on the way out.
  EXPECT_EQ(runtime_.finished, 0);
}

}  // namespace
