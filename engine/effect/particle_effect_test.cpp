/*
 * Builds particle effect bodies in memory, loads them through the stream reader, then steps them
 * or sends them commands and checks fields, spawn counts, references and heap use. Rig supplies
 * the heap and particle memory and installs a global emission sink that counts spawns in place of
 * making particles; tests that need real particles clear it or do without Rig. The GPU fixtures
 * add a device and a shader manager to follow the frame handshake, the emission latches and the
 * recorded passes. Effects have to be destroyed before the manager reference and the memory they
 * were loaded with.
 */
#include "engine/effect/particle_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/stream.h"
#include "engine/effect/effect_camera.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_group.h"
#include "engine/effect/effect_test_support.h"
#include "engine/effect/emit_target.h"
#include "engine/effect/effect_shape.h"
#include "engine/effect/gpu_emission.h"
#include "engine/effect/gpu_particle_manager.h"
#include "engine/effect/particle_controller.h"
#include "engine/effect/particle_emitter.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/stream_test_support.h"
#include "tools/fixtures/effect_archive.h"
#include "tools/fixtures/effect_body.h"

namespace orgl {
namespace {

using ::talv::fixtures::PfBody;
using ::talv::fixtures::PfEmitter;
using ::talv::fixtures::PfGenerator;

// Counts the particles generators hand to their elements.
u32 g_spawned = 0;
// Optional log of emission times. A test that points it at a local vector has to set it back to
// null before the vector goes away.
std::vector<f32>* g_times = nullptr;
// Answers true, so the generator sees its particle as taken although no pool was touched.
bool CountSpawn(S_EFFECT_ELEMENT*, const S_EMISSION* emission) {
  ++g_spawned;
  if (g_times) g_times->push_back(emission->time);
  return true;
}

// Holds what a load needs. Effects loaded through it must be destroyed first, because its
// destructor frees the particle memory they were given.
struct Rig {
  ::orgl::test::CTestHeap heap;
  S_PARTICLE_NODE* memory = nullptr;
  u64 usedBefore = 0;
  Rig() {
    usedBefore = heap.Used();
    memory = CreateParticleMemory(heap.Get(), 256 * 1024);
    // The counter is global and outlives a test, so it starts over with each rig.
    g_spawned = 0;
    SetEmissionSink(CountSpawn);
  }
  ~Rig() {
    // The sink is global too: left in place, it would swallow the particles of later tests that
    // run without a rig.
    SetEmissionSink(nullptr);
    DestroyParticleMemory(memory);
  }
  // Wraps a body as a record and loads it. A refused body gives null; otherwise the caller owns
  // the effect and ends it with Destroy.
  CParticleEffect* Load(const std::vector<u8>& body) {
    const std::vector<u8> record = ::talv::fixtures::ParticleEffectRecord(body);
    CByteArrayInputStream stream;
    // The stream starts four bytes into the record, so a record offset is four more than the
    // stream offset of the same byte.
    EXPECT_TRUE(stream.Open(record.data() + 4, 0, record.size() - 4));
    return CParticleEffect::Load(&stream, heap.Get(), nullptr, memory);
  }
};

// Generators feed element 0, a CPU quad element every body here carries.
PfEmitter RateEmitter(u32 mode, f32 rate, u32 generators = 1) {
  // Mode 0 makes the rate a number per step, mode 1 a number per second: 10 with a step of 0.25
  // gives 2.5 a step in mode 1 but 10 in mode 0.
  PfEmitter e;
  e.flags = mode | kEmitterPrepared | kEmitterEnabled;
  e.rate = rate;
  for (u32 i = 0; i < generators; ++i) {
    PfGenerator g;
    // The body needs an element at index 0 for this link, which is why these emitters go with
    // BodyWithElement or GpuBody.
    g.element = 0;
    e.generators.push_back(g);
  }
  return e;
}
PfBody BodyWithElement() {
  PfBody b;
  b.elements.push_back(::talv::fixtures::XfElement{});
  return b;
}

TEST(ParticleEffect, EmptyBodyLoadsUpdatesFadesAndIsIdle) {
  Rig rig;
  // Measured after the rig has taken its particle memory, so the last check covers just the effect
  // and its clone.
  const u64 base = rig.heap.Used();
  PfBody b;
  b.fadeMode = 1;
  b.fadeDuration = 1.0f;
  CParticleEffect* fx = rig.Load(::talv::fixtures::WriteParticleEffectBody(b).bytes);
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->GetKind(), kEffectKindParticle);
  EXPECT_EQ(fx->FadeLevel(), 1.0f);
  fx->Advance(0.5f);
  fx->BeginFadeOut();
  // Two seconds run past the one-second fade, so the effect ends idle and inactive rather than at
  // a level below zero.
  fx->Advance(2.0f);
  EXPECT_FALSE(fx->IsBusy());
  EXPECT_EQ(fx->GetFlags() & kEffectActive, 0u);
  // The clone is made from an effect that has already faded out, and it has to be complete enough
  // to be destroyed on its own.
  CEffect* copy = fx->Clone(nullptr, rig.heap.Get(), rig.memory);
  ASSERT_NE(copy, nullptr);
  copy->Destroy();
  fx->Destroy();
  EXPECT_EQ(rig.heap.Used(), base);
}

TEST(ParticleEffect, ShortReadsAndBadBodiesLeaveNothingAllocated) {
  Rig rig;
  const u64 base = rig.heap.Used();
  PfBody b = BodyWithElement();
  b.emitters.push_back(RateEmitter(1, 10.0f));
  const std::vector<u8> good = ::talv::fixtures::WriteParticleEffectBody(b).bytes;
  const std::vector<u8> record = ::talv::fixtures::ParticleEffectRecord(good);
  // Every cut of the record fails cleanly.
  for (size_t cut : {size_t{0}, size_t{30}, size_t{80}, size_t{85}, size_t{100}, record.size() - 5}) {
    // A whole stream is record.size() - 4 bytes, so the last cut is a single byte short. Cut 80
    // ends right before the size word, which sits at record offset 84, and cut 85 five bytes past
    // its start.
    CByteArrayInputStream stream;
    ASSERT_TRUE(stream.Open(record.data() + 4, 0, cut));
    CParticleEffect* fx = CParticleEffect::Load(&stream, rig.heap.Get(), nullptr, rig.memory);
    EXPECT_EQ(fx, nullptr) << cut;
    // Destroyed even when the expectation failed, so the heap check at the end does not report the
    // same failure a second time.
    if (fx) fx->Destroy();
  }
  // One damaged word: the byte offset into the body and the value written there.
  struct Case {
    const char* what;
    u32 at;
    u32 value;
  };
  // The good body has one emitter, one element and no controllers, so each of these counts claims
  // more than was written, and the offset 0x7FFFFF00 leads far outside the body.
  const Case cases[] = {
      {"emitter count past the table", 8, 1000},
      {"emitter table outside", 24, 0x7FFFFF00},
      {"element count past the elements", 16, 5},
      {"controller count without records", 20, 3},
  };
  for (const Case& c : cases) {
    std::vector<u8> bad = good;
    std::memcpy(bad.data() + c.at, &c.value, 4);
    CParticleEffect* fx = rig.Load(bad);
    EXPECT_EQ(fx, nullptr) << c.what;
    if (fx) fx->Destroy();
  }
  // A size word below the head.
  std::vector<u8> small = record;
  const u32 forty = 40;
  // Record offset 84 is the size word; 40 is less than the fixed head needs, so the load has to
  // stop before it reads head fields.
  std::memcpy(small.data() + 84, &forty, 4);
  CByteArrayInputStream stream;
  ASSERT_TRUE(stream.Open(small.data() + 4, 0, small.size() - 4));
  EXPECT_EQ(CParticleEffect::Load(&stream, rig.heap.Get(), nullptr, rig.memory), nullptr);
  // One balance for the whole test: a block lost by an earlier refused load shows up here.
  EXPECT_EQ(rig.heap.Used(), base);
}

// A working shape inside its emitter's tracker would have the emitter's
// writes land in the shape and the shape's in the emitter.
TEST(ParticleEffect, OverlappingRecordsAreRefused) {
  Rig rig;
  PfBody b = BodyWithElement();
  b.emitters.push_back(RateEmitter(1, 10.0f));
  ::talv::fixtures::PfLayout l = ::talv::fixtures::WriteParticleEffectBody(b);
  // The unchanged bytes load first, so the refusal below can only come from the changed link.
  CParticleEffect* fx = rig.Load(l.bytes);
  ASSERT_NE(fx, nullptr);
  fx->Destroy();
  const u32 e = l.emitters[0];
  // Links count from their own position: target offset minus field offset. The emitter's start
  // cancels out, so the difference of the two field offsets leads to the tracker of the same
  // emitter.
  const i32 toTracker = static_cast<i32>(kEmitterTracker) - static_cast<i32>(kEmitterWorkingShape);
  std::memcpy(l.bytes.data() + e + kEmitterWorkingShape, &toTracker, 4);
  EXPECT_EQ(rig.Load(l.bytes), nullptr);
}

// The same body is loaded with a bad and then a good count curve, so the curve alone decides
// between refusal and success.
TEST(ParticleEffect, LoadVerifiesGeneratorCurves) {
  Rig rig;
  PfBody b = BodyWithElement();
  b.emitters.push_back(RateEmitter(1, 10.0f));
  b.emitters[0].generators[0].countCode = {30, 0, 0, 0};  // S30 of S0 0 with no keys
  EXPECT_EQ(rig.Load(::talv::fixtures::WriteParticleEffectBody(b).bytes), nullptr);
  b.emitters[0].generators[0].countCode = ::talv::fixtures::AssembleCurveWords("S10 S0 1.0 S0 1.0");
  CParticleEffect* fx = rig.Load(::talv::fixtures::WriteParticleEffectBody(b).bytes);
  ASSERT_NE(fx, nullptr);
  fx->Destroy();
}

// A generator's count curve runs whole with its emitter as context: here
// P0 (3) from the emitter's words, on a box shape.
TEST(ParticleEffect, CountCurvesReadTheEmitter) {
  Rig rig;
  PfBody b = BodyWithElement();
  b.emitters.push_back(RateEmitter(0, 1.0f));
  b.emitters[0].params[0] = 3.0f;
  b.emitters[0].shape.kind = 1;
  b.emitters[0].shape.size = 96;
  // The keys (0, 0) and (10, 10) lie on the identity line, so the input 3 comes out as 3. At one
  // emission per step that makes the three spawns checked below.
  b.emitters[0].generators[0].countCode = ::talv::fixtures::AssembleCurveWords("S30 S1 #12 #2 0.0 0.0 10.0 10.0");
  CParticleEffect* fx = rig.Load(::talv::fixtures::WriteParticleEffectBody(b).bytes);
  ASSERT_NE(fx, nullptr);
  fx->Advance(0.1f);
  EXPECT_EQ(g_spawned, 3u);
  fx->Destroy();
}

TEST(ParticleEffect, LinearFade) {
  Rig rig;
  PfBody b;
  // With mode 0 a fade-out has no effect: ten seconds later the level is still 1 and the effect
  // still active.
  b.fadeMode = 0;
  CParticleEffect* fx = rig.Load(::talv::fixtures::WriteParticleEffectBody(b).bytes);
  ASSERT_NE(fx, nullptr);
  fx->BeginFadeOut();
  fx->Advance(10.0f);
  EXPECT_EQ(fx->FadeLevel(), 1.0f);
  EXPECT_NE(fx->GetFlags() & kEffectActive, 0u);
  fx->Destroy();

  b.fadeMode = 1;
  b.fadeDuration = 2.0f;
  fx = rig.Load(::talv::fixtures::WriteParticleEffectBody(b).bytes);
  ASSERT_NE(fx, nullptr);
  fx->BeginFadeOut();
  // One of two seconds leaves half the level; the second one brings it to exactly 0, and that is
  // when the active flag goes.
  fx->Advance(1.0f);
  EXPECT_FLOAT_EQ(fx->FadeLevel(), 0.5f);
  EXPECT_NE(fx->GetFlags() & kEffectActive, 0u);
  fx->Advance(1.0f);
  EXPECT_EQ(fx->FadeLevel(), 0.0f);
  EXPECT_EQ(fx->GetFlags() & kEffectActive, 0u);
  fx->Destroy();

  b.fadeDuration = 4.0f;
  fx = rig.Load(::talv::fixtures::WriteParticleEffectBody(b).bytes);
  ASSERT_NE(fx, nullptr);
  fx->BeginFadeOut();
  // Setting the factor moves the fade clock to match: a quarter left of four seconds means (1 -
  // 0.25) * 4 = 3 seconds elapsed.
  fx->SetFadeFactor(0.25f);
  EXPECT_EQ(LoadField<f32>(fx->Body() + kBodyFadeElapsed), 3.0f);
  fx->Destroy();
}

// Emitter commands: 0x91 with index 255 reaches every emitter in order; a
// single index past the table and unknown groups do nothing.
TEST(ParticleEffect, CommandRouting) {
  Rig rig;
  PfBody b = BodyWithElement();
  for (u32 i = 0; i < 3; ++i) b.emitters.push_back(RateEmitter(0, 0.0f));
  CParticleEffect* fx = rig.Load(::talv::fixtures::WriteParticleEffectBody(b).bytes);
  ASSERT_NE(fx, nullptr);
  // Reads the flag straight from the emitter record, so the test sees what the command wrote and
  // not a cached answer.
  auto enabled = [&](u32 i) { return (LoadField<u32>(fx->Record(kTableEmitters, i) + kEmitterFlags) & kEmitterEnabled) != 0; };
  const u64 off = 0;
  // A command id packs the operation in the low byte, the group in bits 8 to 15 and the index in
  // bits 24 to 31. Operation 0 switches the enabled flag by whether the value is zero.
  fx->SetParameter(0 | 0x91u << 8 | 255u << 24, &off);
  EXPECT_FALSE(enabled(0) || enabled(1) || enabled(2));
  const u64 on = 1;
  // Sent after everything was switched off, so an emitter that is on now was reached by this index
  // alone.
  fx->SetParameter(0 | 0x91u << 8 | 1u << 24, &on);
  EXPECT_TRUE(enabled(1));
  EXPECT_FALSE(enabled(0) || enabled(2));
  fx->SetParameter(0 | 0x91u << 8 | 3u << 24, &on);  // past the table
  fx->SetParameter(0 | 0x90u << 8 | 255u << 24, &on);  // unknown group
  // Emitters 0 and 2 are still off, which shows that neither ignored command was wrapped or
  // clamped to a valid index.
  EXPECT_FALSE(enabled(0) || enabled(2));
  // Emit 4 on every emitter through op 4 (one generator each).
  const f32 four = 4.0f;
  // The argument is a 64-bit word whose first four bytes hold the float's bits; the rest stays
  // zero.
  u64 arg = 0;
  std::memcpy(&arg, &four, 4);
  // Three emitters with four particles each give the 12 below. Their rate is 0 and no step runs,
  // so nothing else adds to the count.
  fx->SetParameter(4 | 0x91u << 8 | 255u << 24, &arg);
  EXPECT_EQ(g_spawned, 12u);
  fx->Destroy();
}

// Groups 0x93 and 0x95 both reach the elements (code 0: run the update).
TEST(ParticleEffect, ElementCommandsFromBothGroups) {
  Rig rig;
  PfBody b = BodyWithElement();
  b.elements.push_back(::talv::fixtures::XfElement{});
  CParticleEffect* fx = rig.Load(::talv::fixtures::WriteParticleEffectBody(b).bytes);
  ASSERT_NE(fx, nullptr);
  // The flag is read from the element itself, as both groups must end in the same field.
  auto runs = [&](u32 i) { return (fx->Element(i)->flags & kElementRunsUpdate) != 0; };
  const u64 on = 1, off = 0;
  fx->SetParameter(0 | 0x93u << 8 | 255u << 24, &on);
  EXPECT_TRUE(runs(0) && runs(1));
  // Element 0 was switched on through the other group and has to keep that state while index 1
  // goes off.
  fx->SetParameter(0 | 0x95u << 8 | 1u << 24, &off);
  EXPECT_TRUE(runs(0));
  EXPECT_FALSE(runs(1));
  // The body has two elements, so index 2 is the first one outside the table.
  fx->SetParameter(0 | 0x95u << 8 | 2u << 24, &off);  // past the table
  EXPECT_TRUE(runs(0));
  fx->Destroy();
}

// A posted id's value is a pointer to its record's pointer; codes 8-10 hand
// the element the 16-byte record itself (the detach request is code 10).
TEST(ParticleEffect, ElementMessagesWithRecordsReachTheElementThroughThePostedPointer) {
  Rig rig;
  CParticleEffect* fx = rig.Load(::talv::fixtures::WriteParticleEffectBody(BodyWithElement()).bytes);
  ASSERT_NE(fx, nullptr);
  int a = 0, b = 0;
  // Two pointers make up the 16 bytes of the record. Their targets are compared by address and not
  // read.
  void* const record[2] = {&a, &b};
  const void* pointer = record;
  // Two steps of indirection: the argument points to the local pointer, and that one points to the
  // record. Passing the record directly would have its first entry taken for the record's address.
  fx->SetParameter(kMessagePointers | 0x93u << 8 | 255u << 24, &pointer);
  EXPECT_EQ(fx->Element(0)->message9[0], &a);
  EXPECT_EQ(fx->Element(0)->message9[1], &b);
  const void* none = nullptr;
  fx->SetParameter(kMessagePointers | 0x93u << 8 | 255u << 24, &none);  // no record: nothing read
  // The pointers from the earlier message are still there, so a null record leaves the element as
  // it was.
  EXPECT_EQ(fx->Element(0)->message9[0], &a);
  const S_EFFECT_DETACH_REQUEST detach{0, 0};
  pointer = &detach;
  // The id comes complete with its group and index. What the test asks is that the request passes
  // through the same two pointers and returns.
  fx->SetParameter(kEffectParamDetachRequest, &pointer);
  fx->Destroy();
}

TEST(ParticleEffect, PrewarmRunsTheBodysSteps) {
  Rig rig;
  PfBody b = BodyWithElement();
  b.emitters.push_back(RateEmitter(1, 10.0f));
  // Four steps of 0.25 s are one second at 10 a second. The fractions carry over as 2, 3, 2 and 3,
  // which add up to the 10 spawns expected.
  b.prewarmCount = 4;
  b.prewarmStep = 0.25f;
  CParticleEffect* fx = rig.Load(::talv::fixtures::WriteParticleEffectBody(b).bytes);
  ASSERT_NE(fx, nullptr);
  fx->Prewarm();
  EXPECT_EQ(g_spawned, 10u);
  // Prewarming moves the emitter's own clock as well, so later steps go on from one second.
  EXPECT_FLOAT_EQ(LoadField<f32>(fx->Record(kTableEmitters, 0) + kEmitterElapsed), 1.0f);
  fx->Destroy();
}

// An emitter module writing the rate (id 108) drives emission and keeps the
// emitter busy; a module writing the generator count is refused.
TEST(ParticleEffect, EmitterModulesDriveTheRate) {
  Rig rig;
  PfBody b = BodyWithElement();
  // The rate starts at 0, so whatever is spawned here comes from the module's value.
  b.emitters.push_back(RateEmitter(0, 0.0f));
  u32 seven;
  const f32 f = 7.0f;
  // The module is a row of u32 words, so 7.0 goes in as its bit pattern and not as the integer 7.
  std::memcpy(&seven, &f, 4);
  // Kind 4: byte code into the target; opcode 0 (a constant) at +28, 7.0 at +32.
  b.emitters[0].modules.push_back({0, 4, kEmitterRate, 0, 0, 0, 0, 0, seven, 0, 0, 0, 0, 0, 0, 0});
  CParticleEffect* fx = rig.Load(::talv::fixtures::WriteParticleEffectBody(b).bytes);
  ASSERT_NE(fx, nullptr);
  fx->Advance(0.1f);
  // The module writes the rate before the emitter uses it in the same step: mode 0 at rate 7
  // spawns 7, even in a step of 0.1 s.
  EXPECT_EQ(g_spawned, 7u);
  EXPECT_TRUE(IsEmitterBusy(fx->Record(kTableEmitters, 0)));
  fx->Destroy();
  // Word 2 of the row is the id the module writes to. Everything else stays as in the body that
  // loaded, so the target is what gets refused.
  b.emitters[0].modules[0][2] = kEmitterGeneratorCount;
  EXPECT_EQ(rig.Load(::talv::fixtures::WriteParticleEffectBody(b).bytes), nullptr);
}

// Real particles in the element's pool: a clone starts with pools of its
// own, Reset empties them, and destruction returns every byte.
TEST(ParticleEffect, CloneAndResetWithLiveParticles) {
  Rig rig;
  // Takes out the counting sink that Rig installed, because this test needs particles in the
  // element's pool.
  SetEmissionSink(nullptr);
  const u64 base = rig.heap.Used();
  PfBody b = BodyWithElement();
  b.elements[0].particleCount = 16;
  // Two a step, well inside the pool of 16, so the count of 2 is not a matter of the pool running
  // full.
  b.emitters.push_back(RateEmitter(0, 2.0f));
  CParticleEffect* fx = rig.Load(::talv::fixtures::WriteParticleEffectBody(b).bytes);
  ASSERT_NE(fx, nullptr);
  fx->Advance(0.1f);
  u32 used = 0, capacity = 0;
  fx->CountDrawItems(&used, &capacity);
  EXPECT_EQ(used, 2u);
  auto* copy = static_cast<CParticleEffect*>(fx->Clone(nullptr, rig.heap.Get(), rig.memory));
  ASSERT_NE(copy, nullptr);
  // A shared first block would let the two effects write over each other's particles.
  EXPECT_NE(copy->Element(0)->firstBlock, fx->Element(0)->firstBlock);
  u32 copyUsed = 0, copyCapacity = 0;
  copy->CountDrawItems(&copyUsed, &copyCapacity);
  EXPECT_EQ(copyUsed, 0u);
  // Fills the copy's own pool, so that it is destroyed below while it still holds particles.
  copy->Advance(0.1f);
  fx->Reset();
  used = capacity = 0;
  fx->CountDrawItems(&used, &capacity);
  EXPECT_EQ(used, 0u);
  // Reset rewinds the emitter clock along with emptying the pool.
  EXPECT_EQ(LoadField<f32>(fx->Record(kTableEmitters, 0) + kEmitterElapsed), 0.0f);
  copy->Destroy();
  fx->Destroy();
  EXPECT_EQ(rig.heap.Used(), base);
}

TEST(ParticleEffect, EmittersCarryFractions) {
  struct Case {
    u32 mode;
    f32 rate, step;
    std::vector<u32> perUpdate;
  };
  const Case cases[] = {{1, 10.0f, 0.25f, {2, 3, 2, 3}}, {0, 0.5f, 0.25f, {0, 1, 0, 1}}};
  for (const Case& c : cases) {
    Rig rig;
    PfBody b = BodyWithElement();
    b.emitters.push_back(RateEmitter(c.mode, c.rate));
    CParticleEffect* fx = rig.Load(::talv::fixtures::WriteParticleEffectBody(b).bytes);
    ASSERT_NE(fx, nullptr);
    // An effect that has not been stepped counts as busy, or an owner that removes idle effects
    // would drop it before its first particle.
    EXPECT_TRUE(fx->IsBusy());  // never stepped
    for (u32 expected : c.perUpdate) {
      // Zeroed before each step, so the numbers compared are per step and not a running total.
      g_spawned = 0;
      fx->Advance(c.step);
      EXPECT_EQ(g_spawned, expected) << c.mode;
    }
    fx->Destroy();
  }
}

TEST(ParticleEffect, SpreadingOffsetsOldestFirst) {
  Rig rig;
  PfBody b = BodyWithElement();
  b.emitters.push_back(RateEmitter(1, 12.0f));
  // The flag turns on the time offsets; the number of particles is the same as without it.
  b.emitters[0].flags |= kEmitterSpread;
  CParticleEffect* fx = rig.Load(::talv::fixtures::WriteParticleEffectBody(b).bytes);
  ASSERT_NE(fx, nullptr);
  std::vector<f32> times;
  g_times = &times;
  // 12/s over 0.25 s: c = 3, n = 3, remainder 0 -> 2k, k, 0 with k = s/c.
  fx->Advance(0.25f);
  // The log points to a local vector, so it is taken away as soon as the step is over.
  g_times = nullptr;
  ASSERT_EQ(times.size(), 3u);
  const f32 k = 0.25f / 3.0f;
  // The first particle handed out is the oldest, about 0.167 s into its life at the end of the
  // step; the last one starts at 0.
  EXPECT_FLOAT_EQ(times[0], 2 * k);
  EXPECT_FLOAT_EQ(times[1], k);
  EXPECT_FLOAT_EQ(times[2], 0.0f);
  fx->Destroy();
}

TEST(ParticleEffect, GpuGeneratorsSpawnNothingOnTheCpu) {
  Rig rig;
  PfBody b;
  ::talv::fixtures::XfElement gpu;
  gpu.kind = kElementGPUChildA;
  gpu.flags = kElementOnGPU;
  b.elements.push_back(gpu);
  b.emitters.push_back(RateEmitter(0, 1.0f));
  CParticleEffect* fx = rig.Load(::talv::fixtures::WriteParticleEffectBody(b).bytes);
  ASSERT_NE(fx, nullptr);
  // No manager is set and no GPU pass runs, so the step alone has to arm the countdown.
  fx->Advance(0.1f);
  EXPECT_EQ(g_spawned, 0u);
  // Emission sets the countdown to 3. It falls by one at each frame start of the GPU passes, and
  // there are none here, so the effect stays busy for drawing.
  EXPECT_EQ(fx->GetGpuCountdown(), 3);
  EXPECT_TRUE(fx->IsDrawBusy());
  fx->Destroy();
}

TEST(ParticleEmitter, NeutralRecordAndIgnoredParameters) {
  alignas(16) u8 r[kNeutralEmitterSize];
  // A pattern other than zero shows up in the checked fields if the setup leaves one of them
  // unwritten.
  std::memset(r, 0xAB, sizeof r);
  InitNeutralEmitter(r);
  EXPECT_EQ(LoadField<u32>(r), 416u);
  EXPECT_EQ(LoadField<u32>(r + 4), 25u);
  EXPECT_EQ(LoadField<f32>(r + kEmitterParams + 44), 1.0f);
  EXPECT_EQ(LoadField<f32>(r + kEmitterInitialRate), 0.0f);
  EXPECT_EQ(LoadField<u32>(r + 412), 0u);
  for (u32 id : {15u, 16u, 34u}) {
    // The whole record is compared and not just one field, so an ignored id that writes somewhere
    // unexpected is caught too.
    std::vector<u8> before(r, r + sizeof r);
    S_EFFECT_PARAM p = MakeFloatParam(id, 9.0f);
    SetEmitterParameter(r, &p);
    EXPECT_EQ(std::memcmp(before.data(), r, sizeof r), 0) << id;
  }
  S_EFFECT_PARAM p = MakeFloatParam(5, 9.0f);  // P0 current
  SetEmitterParameter(r, &p);
  EXPECT_EQ(LoadField<f32>(r + kEmitterParams), 9.0f);
}

TEST(ParticleEmitter, SampleAtTheCentreKeepsTheFrame) {
  Rig rig;
  PfBody b = BodyWithElement();
  b.emitters.push_back(RateEmitter(0, 0.0f));
  b.emitters[0].generators[0].flags = 1;  // orientation mode 1
  // Entry 12 is the x translation of the placement matrix, which puts the centre of the shape at
  // (3, 0, 0).
  b.emitters[0].shape.placement[12] = 3.0f;
  CParticleEffect* fx = rig.Load(::talv::fixtures::WriteParticleEffectBody(b).bytes);
  ASSERT_NE(fx, nullptr);
  // Static because the sink is a plain function pointer and its lambda cannot capture a local.
  static S_FLOAT_MATRIX44 seen;
  SetEmissionSink([](S_EFFECT_ELEMENT*, const S_EMISSION* e) {
    seen = e->basis;
    return true;
  });
  u8* emitter = fx->Record(kTableEmitters, 0);
  // The table field holds an offset from its own position to the first entry. That entry in turn
  // starts with a link, again from its own position, to the generator.
  const u8* gen = emitter + kEmitterGeneratorTable + LoadField<i32>(emitter + kEmitterGeneratorTable);
  auto* g = reinterpret_cast<S_EMIT_TARGET*>(const_cast<u8*>(gen) + LoadField<i32>(gen));
  S_FLOAT_MATRIX44 frame = kIdentityMatrix;
  frame.m[3][0] = 3.0f;
  frame.m[0][0] = 2.0f;  // recognisable
  const S_FLOAT_VECTOR4 centre{3.0f, 0.0f, 0.0f, 1.0f}, off{3.0f, 0.0f, 5.0f, 1.0f};
  // A sample at the centre has no direction from it, so the frame is handed on bit for bit, with
  // the 2.0 still in place.
  SpawnFromEmitter(g, &centre, &centre, emitter, &frame, 0.0f);
  EXPECT_EQ(std::memcmp(&seen, &frame, sizeof frame), 0);
  // This sample lies 5 along z from the centre. Its direction is (0, 0, 1), so a new basis is
  // built and the recognisable 2.0 disappears.
  SpawnFromEmitter(g, &off, &off, emitter, &frame, 0.0f);
  EXPECT_FLOAT_EQ(seen.m[2][2], 1.0f);  // z along the sample direction
  EXPECT_NE(seen.m[0][0], 2.0f);
  fx->Destroy();
}

// ---- the GPU side, on the CPU device ----

class ParticleEffectGpu : public ::talv::testing::GfxTest {
 protected:
  // The order matters: effects hold references to the manager and blocks in the rig's memory, so
  // they go first and the rig last.
  void ReleaseObjects() override {
    for (CParticleEffect* fx : effects) fx->Destroy();
    effects.clear();
    ::talv::testing::Drop(manager);
    rig.reset();
  }
  CParticleEffect* Load(const PfBody& b) {
    // Made on first use, so that a test which loads nothing has no sink installed.
    if (!rig) rig = std::make_unique<Rig>();
    CParticleEffect* fx = rig->Load(::talv::fixtures::WriteParticleEffectBody(b).bytes);
    // A refused load is not recorded, as ReleaseObjects destroys what the list holds without a
    // null check.
    if (fx) effects.push_back(fx);
    return fx;
  }
  // Element 0 is on the GPU with room for 100 particles and element 1 is on the CPU, so a test can
  // see that a step meant for GPU elements leaves the other alone.
  static PfBody GpuBody() {
    PfBody b;
    ::talv::fixtures::XfElement gpu;
    gpu.kind = kElementGPUChildA;
    gpu.flags = kElementOnGPU;
    gpu.particleCount = 100;
    b.elements.push_back(gpu);
    b.elements.push_back(::talv::fixtures::XfElement{});
    return b;
  }
  // Does what the count pass does through the GPU: it puts a count into a readback for a later
  // frame to read.
  static void WriteReadback(CDX11Buffer* b, u32 value) {
    void* at = nullptr;
    ASSERT_EQ(b->Lock(&at, kLockWrite), 4u);
    std::memcpy(at, &value, 4);
    ASSERT_TRUE(b->Unlock());
  }

  std::unique_ptr<Rig> rig;
  std::vector<CParticleEffect*> effects;
  CDX11GPUParticleShaderManager* manager = nullptr;
};

TEST_F(ParticleEffectGpu, ResourceGivesGpuElementsTheManagerAndTheEffectItsBuffers) {
  manager = CDX11GPUParticleShaderManager::Create(device, nullptr);
  ASSERT_NE(manager, nullptr);
  ASSERT_NE(manager->GetBodyShader(), nullptr);
  CParticleEffect* fx = Load(GpuBody());
  ASSERT_NE(fx, nullptr);
  fx->SetGPUParticleManager(manager);
  EXPECT_EQ(fx->Element(0)->gpuManager, manager);
  EXPECT_EQ(fx->Element(1)->gpuManager, nullptr);  // a CPU element takes none
  // One reference is the test's own and one belongs to element 0.
  EXPECT_EQ(ReadResourceRefCount(manager), 2u);
  for (u32 i = 0; i < 2; ++i) {
    ASSERT_NE(fx->GetBodyBuffer(i), nullptr);
    EXPECT_GE(fx->GetBodyBuffer(i)->GetSize(), fx->BodySize());
    EXPECT_NE(fx->GetBodyBuffer(i)->m_view, nullptr);
    ASSERT_NE(fx->GetReadbackBuffer(i), nullptr);
    EXPECT_EQ(fx->GetReadbackBuffer(i)->GetSize(), 4u);
  }
  ASSERT_NE(fx->GetGpuCounter(), nullptr);
  EXPECT_NE(fx->GetGpuCounter()->m_uav, nullptr);
  EXPECT_EQ(fx->GetSharedGpuObject(), manager->GetBodyShader());
  // Given again, everything is kept and no reference is added.
  CDX11Buffer* first = fx->GetBodyBuffer(0);
  fx->SetGPUParticleManager(manager);
  // The address is unchanged because a buffer that is already large enough is kept.
  EXPECT_EQ(fx->GetBodyBuffer(0), first);
  EXPECT_EQ(ReadResourceRefCount(manager), 2u);
  fx->SetGPUParticleManager(nullptr);
  EXPECT_EQ(fx->Element(0)->gpuManager, nullptr);
  EXPECT_EQ(ReadResourceRefCount(manager), 1u);
  EXPECT_EQ(fx->GetBodyBuffer(0), first);  // null changes nothing else
  // Destruction drops an element's reference too (checked at tear-down).
  fx->SetGPUParticleManager(manager);
}

TEST_F(ParticleEffectGpu, SmallerBodyBufferIsMadeAgainOnTheNextResource) {
  manager = CDX11GPUParticleShaderManager::Create(device, nullptr);
  ASSERT_NE(manager, nullptr);
  CParticleEffect* fx = Load(GpuBody());
  ASSERT_NE(fx, nullptr);
  fx->SetGPUParticleManager(manager);
  // Sixteen bytes are fewer than the body takes, so the size check finds slot 0 wanting.
  CDX11Buffer* small = device->CreateRawBuffer(nullptr, 16, kUsageDynamic, plat::gpu::BIND_SHADER_RESOURCE, false);
  ASSERT_NE(small, nullptr);
  fx->SetBodyBuffer(0, small);
  ::talv::testing::Drop(small);
  // Noted before the second call, so the comparison shows that replacing slot 0 left the other
  // slot and the readbacks untouched.
  CDX11Buffer* second = fx->GetBodyBuffer(1);
  CDX11Buffer* readback = fx->GetReadbackBuffer(0);
  fx->SetGPUParticleManager(manager);
  ASSERT_NE(fx->GetBodyBuffer(0), nullptr);
  EXPECT_GE(fx->GetBodyBuffer(0)->GetSize(), fx->BodySize());
  EXPECT_EQ(fx->GetBodyBuffer(1), second);
  EXPECT_EQ(fx->GetReadbackBuffer(0), readback);
}

TEST_F(ParticleEffectGpu, HandshakeCopiesTheBodyAndReadsTheCountBack) {
  manager = CDX11GPUParticleShaderManager::Create(device, nullptr);
  ASSERT_NE(manager, nullptr);
  CParticleEffect* cpuOnly = Load(BodyWithElement());
  ASSERT_NE(cpuOnly, nullptr);
  cpuOnly->SetGPUParticleManager(manager);
  EXPECT_EQ(cpuOnly->GetBodyBuffer(0), nullptr);
  EXPECT_FALSE(cpuOnly->GpuFrameHandshake(0, 0));  // no first body buffer
  EXPECT_EQ(cpuOnly->GetGpuParticleCountState(), -3);

  CParticleEffect* fx = Load(GpuBody());
  ASSERT_NE(fx, nullptr);
  fx->SetGPUParticleManager(manager);
  fx->Reset();
  // Reset leaves the count state at -3, where no frame has started yet; the effect is not busy in
  // that state.
  EXPECT_EQ(fx->GetGpuParticleCountState(), -3);
  EXPECT_FALSE(fx->IsBusy());
  WriteReadback(fx->GetReadbackBuffer(0), 7);
  WriteReadback(fx->GetReadbackBuffer(1), 5);
  // The index starts at 0 and flips first. Frames one and two are warm-up on slots 1 and 0; frame
  // three reads 5 from slot 1 and frame four 7 from slot 0.
  const i32 expected[] = {-2, -1, 5, 7};
  for (i32 count : expected) {
    ASSERT_TRUE(fx->GpuFrameHandshake(0, 0));
    EXPECT_EQ(fx->GetGpuParticleCountState(), count);
    EXPECT_TRUE(fx->IsBusy()) << count;
    // The copy is looked up through the index after the handshake, so a body written to the slot
    // before the flip would fail the comparison.
    const std::vector<u8> copy = Bytes(fx->GetBodyBuffer(fx->GetBufferIndex())->m_buffer.get(), 0);
    ASSERT_GE(copy.size(), fx->BodySize());
    EXPECT_EQ(std::memcmp(copy.data(), fx->Body(), fx->BodySize()), 0) << count;
  }
  EXPECT_EQ(fx->GetRemainingCount(), 7u);
  // A continuation keeps the frame; another mode copies nothing.
  const u8 index = fx->GetBufferIndex();
  ASSERT_TRUE(fx->GpuFrameHandshake(1, 0));
  ASSERT_TRUE(fx->GpuFrameHandshake(0, 2));
  // Neither call may flip the index: the passes of one frame have to find the same body buffer and
  // readback.
  EXPECT_EQ(fx->GetBufferIndex(), index);
  EXPECT_EQ(fx->GetGpuParticleCountState(), 7);
  // A count past the signed range stays a count.
  WriteReadback(fx->GetReadbackBuffer(index ^ 1), 0xFFFFFFFFu);
  // The value is held at the largest signed number. A plain cast would turn 0xFFFFFFFF into -1,
  // which the handshake takes for a warm-up state.
  ASSERT_TRUE(fx->GpuFrameHandshake(0, 0));
  EXPECT_EQ(fx->GetGpuParticleCountState(), 0x7FFFFFFF);
  // The deferred pass runs the same handshake.
  WriteReadback(fx->GetReadbackBuffer(index), 0);
  (void)fx->UpdateStepDeferred(nullptr, 0.1f, 0, 0);
  // After the flip above, the slot called index is the next to be read again, which is why the 0
  // was written there.
  EXPECT_EQ(fx->GetGpuParticleCountState(), 0);
}

TEST_F(ParticleEffectGpu, EmissionCountsReachTheGpuElementAndMoveOnAtTheLatches) {
  PfBody b = GpuBody();
  b.emitters.push_back(RateEmitter(0, 2.0f));  // two a step, into element 0
  CParticleEffect* fx = Load(b);
  ASSERT_NE(fx, nullptr);
  // Two steps without a latch between them add up: 2 + 2 pending.
  fx->Advance(0.1f);
  fx->Advance(0.1f);
  {
    const S_GPU_EMISSION g = LoadGpuEmission(fx->Element(0));
    EXPECT_EQ(g.pending, 4u);
    const u8* field = fx->Element(0)->gpuEmission;
    // The emitter is stored as an offset counted from the emission field, so the address is formed
    // from that field and not from the element's start.
    EXPECT_EQ(field + g.emitter, fx->Record(kTableEmitters, 0));
    EXPECT_NE(g.entry, 0);
  }
  EXPECT_EQ(fx->GetGpuCountdown(), 3);
  fx->OnStepsCommitted();
  EXPECT_EQ(LoadGpuEmission(fx->Element(0)).committed, 4u);
  EXPECT_EQ(LoadGpuEmission(fx->Element(0)).pending, 0u);
  fx->Advance(0.1f);
  // Taken goes before committed: the 4 committed earlier move to spawn, and the 2 pending from the
  // last step then follow into committed. The other way round, the 2 would arrive while the 4
  // still stood there.
  fx->OnStepsTaken();
  fx->OnStepsCommitted();
  const S_GPU_EMISSION g = LoadGpuEmission(fx->Element(0));
  EXPECT_EQ(g.spawn, 4u);
  EXPECT_EQ(g.committed, 2u);
  EXPECT_EQ(LoadGpuEmission(fx->Element(1)).pending, 0u);  // CPU elements keep nothing
  // Instance counting: capacities of kind 10 (A) and kind 11 (B).
  EXPECT_EQ(fx->GPUParticlePassA(nullptr, 1, 0, 0), 100u);
  // Zero for the enabled word answers 0 although the element is there; pass B finds no element of
  // its kind and answers 0 as well.
  EXPECT_EQ(fx->GPUParticlePassA(nullptr, 0, 0, 0), 0u);
  EXPECT_EQ(fx->GPUParticlePassB(nullptr, 1, 0, 0), 0u);
}

TEST_F(ParticleEffectGpu, ScreenSamplerEmittersHandFractions) {
  PfBody b = GpuBody();
  PfEmitter e = RateEmitter(0, 0.5f);
  // For this shape the emission fields carry a fraction as float bits, where other emitters store
  // a whole number.
  e.shape.kind = kShapeScreenSampler;
  e.shape.size = 152;
  b.emitters.push_back(e);
  CParticleEffect* fx = Load(b);
  ASSERT_NE(fx, nullptr);
  fx->Advance(0.1f);  // n = 0: the fraction alone, no countdown
  EXPECT_EQ(fx->GetGpuCountdown(), 0);
  fx->Advance(0.1f);  // n = 1: the fraction again, countdown armed
  EXPECT_EQ(fx->GetGpuCountdown(), 3);
  fx->OnStepsCommitted();
  f32 committed;
  // The word is unsigned but holds a float here, so its bits are copied and not converted. Two
  // steps of 0.5 add up to the 1.0 expected.
  const u32 bits = LoadGpuEmission(fx->Element(0)).committed;
  std::memcpy(&committed, &bits, 4);
  EXPECT_FLOAT_EQ(committed, 1.0f);
  // Op 11 sets the sampler's sources: here the texel rectangle.
  const i32 rect[4] = {2, 3, 10, 20};
  alignas(8) u8 record[56] = {};
  const void* rectPointer = rect;
  // The rectangle is passed by address at byte 32 of the record; the other fields stay zero.
  std::memcpy(record + 32, &rectPointer, 8);
  const u8* recordPointer = record;
  u64 word = 0;
  // The word now holds the record's address and the command gets the word's address, which is the
  // usual double pointer.
  std::memcpy(&word, &recordPointer, 8);
  fx->SetParameter(11 | kCommandEmitters << 8 | 0u << 24, &word);
  u8* emitter = fx->Record(kTableEmitters, 0);
  const auto* sampler = reinterpret_cast<const S_SCREEN_SAMPLER_SHAPE*>(emitter + kEmitterWorkingShape +
                                                                        LoadField<i32>(emitter + kEmitterWorkingShape));
  // The corners come in as left 2, top 3, right 10 and bottom 20, and the sampler stores sizes: 10
  // - 2 = 8 and 20 - 3 = 17.
  EXPECT_EQ(sampler->rect[2], 8);
  EXPECT_EQ(sampler->rect[3], 17);
}

// A sampler shape's textures are referenced once per body holding them: a
// clone takes its own, a template copied over the working shape gives the
// copy its own, and destruction drops them.
TEST_F(ParticleEffectGpu, SamplerTexturesAreReferencedByEveryBodyHoldingThem) {
  CDX11Texture* texture = device->CreateTexture(4, 4, 1, 0, 0, 0);
  ASSERT_NE(texture, nullptr);
  PfBody b = GpuBody();
  PfEmitter e = RateEmitter(0, 0.0f);
  e.shape.kind = kShapeScreenSampler;
  e.shape.size = 152;
  // With the same shape as template, the emitter has two places that can hold the texture, and the
  // counts below build on that.
  e.templateShape = e.shape;
  b.emitters.push_back(e);
  CParticleEffect* fx = Load(b);
  ASSERT_NE(fx, nullptr);
  u8* emitter = fx->Record(kTableEmitters, 0);
  SetGpuShapeData(emitter, texture, nullptr, 0, 0, nullptr, nullptr, false, false);
  EXPECT_EQ(ReadResourceRefCount(texture), 3u);  // ours, working and template
  fx->Reset();  // the template copied over the working shape again
  // Copying the template over the working shape has to give up one reference and take one, so the
  // total stays at 3.
  EXPECT_EQ(ReadResourceRefCount(texture), 3u);
  CEffect* copy = fx->Clone(nullptr, rig->heap.Get(), rig->memory);
  ASSERT_NE(copy, nullptr);
  // The clone adds two, for its own working shape and its own template.
  EXPECT_EQ(ReadResourceRefCount(texture), 5u);
  copy->Destroy();
  EXPECT_EQ(ReadResourceRefCount(texture), 3u);
  // Taken off the list first, since ReleaseObjects would otherwise destroy the effect a second
  // time.
  effects.clear();
  fx->Destroy();
  EXPECT_EQ(ReadResourceRefCount(texture), 1u);
  ::talv::testing::Drop(texture);
}

// The recorded pass: pass 0 clears the counter with the body shader and
// copies the body; every pass binds the current body buffer around the
// element passes; pass 3 alone binds the counter and copies it back.
class ParticleEffectGpuStream : public ::talv::testing::OneListStreamTest {
 protected:
  // Runs after a failed assertion as well, so the effect may still be null. As in the other
  // fixture, the rig goes last because it holds the effect's memory.
  void ReleaseListObjects() override {
    if (fx) fx->Destroy();
    fx = nullptr;
    ::talv::testing::Drop(manager);
    rig.reset();
  }
  std::unique_ptr<Rig> rig = std::make_unique<Rig>();
  CParticleEffect* fx = nullptr;
  CDX11GPUParticleShaderManager* manager = nullptr;
};

TEST_F(ParticleEffectGpuStream, PassesRecordTheCounterClearBindingsAndReadback) {
  PfBody b;
  ::talv::fixtures::XfElement gpu;
  gpu.kind = kElementGPUChildA;
  gpu.flags = kElementOnGPU;
  b.elements.push_back(gpu);
  fx = rig->Load(::talv::fixtures::WriteParticleEffectBody(b).bytes);
  ASSERT_NE(fx, nullptr);
  // Marks the place in the command stream, so the log below holds what this one call recorded.
  const u32* start = device->GetWritePointer();
  EXPECT_FALSE(fx->UpdateStep(device, 0.1f, 0, 0));  // no buffers: nothing
  EXPECT_TRUE(LogSince(start).empty());
  manager = CDX11GPUParticleShaderManager::Create(device, nullptr);
  ASSERT_NE(manager, nullptr);
  fx->SetGPUParticleManager(manager);
  // Counts the lines that begin with the prefix; a match further inside a line does not count.
  auto count = [](const std::vector<std::string>& log, const std::string& prefix) {
    u32 n = 0;
    for (const std::string& line : log) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  };
  for (u32 pass = 0; pass < 5; ++pass) {
    const u32* from = device->GetWritePointer();
    (void)fx->UpdateStep(device, 0.1f, 0, pass);
    const std::vector<std::string> log = LogSince(from);
    // The one dispatch in pass 0 is the counter clear.
    EXPECT_EQ(count(log, "Dispatch"), pass == 0 ? 1u : 0u) << pass;
    EXPECT_EQ(count(log, "CopyResource"), pass == 3 ? 1u : 0u) << pass;
    // Two entries are one bind and one unbind, and the body buffer below follows the same pattern
    // in all five passes.
    EXPECT_EQ(count(log, "SetComputeUav 1"), pass == 3 ? 2u : 0u) << pass;
    EXPECT_EQ(count(log, "SetShaderResource"), 2u) << pass;
  }
  // All five calls ask for a new frame with a keep index of 0, but pass 0 alone acts on it, so the
  // state moves just one step from -3.
  EXPECT_EQ(fx->GetGpuParticleCountState(), -2);  // one frame start
}

// ---- free generators and controllers ----

TEST(ParticleEffect, FreeGeneratorsSpawnRequestsWithTheNeutralEmitter) {
  Rig rig;
  PfBody b = BodyWithElement();
  PfGenerator one, two;
  one.element = two.element = 0;
  // Different counts let the totals below tell the two generators apart.
  two.count = 2.0f;
  b.freeGenerators = {one, two};
  CParticleEffect* fx = rig.Load(::talv::fixtures::WriteParticleEffectBody(b).bytes);
  ASSERT_NE(fx, nullptr);
  // Preparation initialised them (reset flag of the entry).
  for (u32 i = 0; i < 2; ++i)
    EXPECT_NE(reinterpret_cast<S_EMIT_TARGET*>(fx->Record(kTableFreeGenerators, i))->flags & kEmitInitialised, 0u);
  // Static for the sink lambda, which cannot capture. It keeps the position of the last spawn,
  // where the request's own position has to show up.
  static S_FLOAT_VECTOR4 seen;
  SetEmissionSink([](S_EFFECT_ELEMENT*, const S_EMISSION* e) {
    ++g_spawned;
    seen = e->position;
    return true;
  });
  const S_FLOAT_VECTOR4 at{1.0f, 2.0f, 3.0f, 1.0f};
  // Three rounds over both generators, with counts 1 and 2, give 3 * (1 + 2) = 9 spawns.
  const S_SPAWN_REQUEST request{3, 1, &at, nullptr};
  const u64 word = reinterpret_cast<u64>(&request);
  fx->SetParameter(5 | kCommandEffect << 8, &word);  // the effect's command 5
  EXPECT_EQ(g_spawned, 9u);
  EXPECT_FLOAT_EQ(seen.x, 1.0f);
  EXPECT_FLOAT_EQ(seen.z, 3.0f);
  // A request for zero rounds is valid and spawns nothing, even when the function is called
  // without a command.
  const S_SPAWN_REQUEST none{0, 1, &at, nullptr};
  g_spawned = 0;
  fx->SpawnFromFreeGenerators(&none);
  EXPECT_EQ(g_spawned, 0u);
  // Group 0x92 reaches the entries' messages: a burst on generator 1 only.
  const S_BURST_REQUEST burst{1, 1, &at, nullptr};
  const u64 burstWord = reinterpret_cast<u64>(&burst);
  fx->SetParameter(5 | kCommandFreeGenerators << 8 | 1u << 24, &burstWord);
  EXPECT_EQ(g_spawned, 2u);
  fx->Destroy();
}

TEST(ParticleEffect, FreeGeneratorsAreCheckedAsGenerators) {
  Rig rig;
  PfBody b = BodyWithElement();
  PfGenerator g;
  g.element = 0;
  b.freeGenerators = {g};
  ::talv::fixtures::PfLayout l = ::talv::fixtures::WriteParticleEffectBody(b);
  // One link to bend. The field is an offset inside the generator entry, or ~0u for the table slot
  // that leads to the entry.
  struct Case {
    const char* what;
    u32 field;
    i32 target;  // body offset the field is made to lead to
  };
  // The last two cases point to places inside the body and are still refused: one entry would
  // start 8 bytes before the end and run past it, the other is off its alignment by 8.
  const Case cases[] = {
      {"element link to the body head", 32, 0},
      {"count curve outside the body", 36, static_cast<i32>(l.bytes.size())},
      {"table entry past the body", ~0u, static_cast<i32>(l.bytes.size()) - 8},
      {"table entry off the entry's alignment", ~0u, static_cast<i32>(l.freeGenerators[0]) + 8},
  };
  for (const Case& c : cases) {
    std::vector<u8> bad = l.bytes;
    if (c.field == ~0u) {
      // The word at body offset 28 leads from its own position to the table, whose first slot
      // leads on to the entry.
      const u32 slot = 28 + LoadField<i32>(bad.data() + 28);
      StoreField<i32>(bad.data() + slot, c.target - static_cast<i32>(slot));
    } else {
      const u32 at = l.freeGenerators[0] + c.field;
      // Stored relative to the field, so the same target gives a different value at another place.
      StoreField<i32>(bad.data() + at, c.target - static_cast<i32>(at));
    }
    CParticleEffect* fx = rig.Load(bad);
    EXPECT_EQ(fx, nullptr) << c.what;
    if (fx) fx->Destroy();
  }
}

TEST(ParticleEffect, ControllersKeepAClockAndTheirParameters) {
  Rig rig;
  PfBody b;
  b.controllers = {{1.0f, 2.0f, 3.0f, 4.0f}, {5.0f, 6.0f, 7.0f, 8.0f}};
  ::talv::fixtures::PfLayout l = ::talv::fixtures::WriteParticleEffectBody(b);
  CParticleEffect* fx = rig.Load(l.bytes);
  ASSERT_NE(fx, nullptr);
  // The second controller is watched, as a wrong stride between records would not show on the
  // first.
  u8* c = fx->Record(kTableControllers, 1);
  EXPECT_EQ(LoadField<f32>(c + kControllerParams), 5.0f);
  fx->Advance(0.25f);
  // The static update works on the raw body and moves the same clock as Advance: 0.25 + 0.5 =
  // 0.75.
  CParticleEffect::PhaseOneUpdate(fx->Body(), 0.5f);
  EXPECT_FLOAT_EQ(LoadField<f32>(c + kControllerElapsed), 0.75f);
  // Id 1 sets the current value of parameter 1 and id 6 the initial value of parameter 2, so
  // current and initial values can be told apart below.
  S_EFFECT_PARAM current = MakeFloatParam(1, 9.0f), initial = MakeFloatParam(6, 4.5f), other = MakeFloatParam(8, 1.0f);
  for (S_EFFECT_PARAM* p : {&current, &initial, &other}) {
    const u64 word = reinterpret_cast<u64>(p);
    fx->SetParameter(6 | kCommandControllers << 8 | 255u << 24, &word);
  }
  EXPECT_EQ(LoadField<f32>(c + kControllerParams + 4), 9.0f);
  EXPECT_EQ(LoadField<f32>(c + kControllerInitialParams + 8), 4.5f);
  const u64 zero = 0;
  // Preparing copies the initial values over the current ones: parameter 1 goes from 9 back to 6,
  // and parameter 2 takes the 4.5 set as its initial value.
  fx->SetParameter(1 | kCommandControllers << 8 | 1u << 24, &zero);  // prepared again
  EXPECT_EQ(LoadField<f32>(c + kControllerParams + 4), 6.0f);
  EXPECT_EQ(LoadField<f32>(c + kControllerParams + 8), 4.5f);
  EXPECT_EQ(LoadField<f32>(c + kControllerElapsed), 0.0f);
  EXPECT_EQ(LoadField<f32>(fx->Record(kTableControllers, 0) + kControllerParams + 4), 9.0f);  // not index 1
  fx->Destroy();
  // A controller record shorter than its fields is refused.
  std::vector<u8> bad = l.bytes;
  // The first word of a controller is its size, and 16 does not cover the fields the code reads
  // from it.
  StoreField<u32>(bad.data() + l.controllers[0], 16);
  EXPECT_EQ(rig.Load(bad), nullptr);
}


// The effect's RegisterDraw hands every element's drawn particles in view to
// the register: the streamers' trails and mesh element, fed by one emitter.
TEST(ParticleEffect, RegisterDrawReachesEveryElement) {
  ::orgl::test::CTestHeap heap;
  // No rig here: its sink would count the particles away and leave the pools empty.
  S_PARTICLE_NODE* memory = CreateParticleMemory(heap.Get(), 256 * 1024);
  const PfBody b = ::talv::fixtures::StreamerBody(20.0f, 4);
  const std::vector<u8> record = ::talv::fixtures::ParticleEffectRecord(::talv::fixtures::WriteParticleEffectBody(b).bytes);
  CByteArrayInputStream stream;
  ASSERT_TRUE(stream.Open(record.data() + 4, 0, record.size() - 4));
  CParticleEffect* fx = CParticleEffect::Load(&stream, heap.Get(), nullptr, memory);
  ASSERT_NE(fx, nullptr);
  for (u32 n = 0; n < 20; ++n) fx->Advance(1.0f / 30.0f);
  // Collects sorted and plain items in one list, since the test compares the total and not the way
  // an item was registered.
  struct Register final : IEffectEngine {
    void RegisterDrawItem(void* item) override { items.push_back(item); }
    void RegisterSortedDrawItem(void* item, f32) override { items.push_back(item); }
    std::vector<void*> items;
  } reg;
  CEffectCamera camera;
  // The eye stands 10 units back on z with near 1 and far 100, which has the particles around the
  // origin in view.
  camera.eye = {0, 0, -10, 1};
  camera.view = kIdentityMatrix;
  camera.effectProjection = kIdentityMatrix;
  camera.effectViewProjection = kIdentityMatrix;
  camera.nearZ = 1.0f;
  camera.farZ = 100.0f;
  // Every trail's and quad's particle is drawn and in view; the mesh
  // element holds no meshes, and lights register no draw items.
  u32 drawn = 0;
  for (u32 el = 0; el < fx->Count(kTableElements); ++el) {
    u32 live = 0;
    ForEachLiveParticle(fx->Element(el), [&](S_EFFECT_PARTICLE*, S_POOL_BLOCK*) { ++live; });
    const u32 kind = fx->Element(el)->kind;
    if (kind == kElementLight) {
      EXPECT_GT(live, 0u);
      continue;
    }
    // A check on the test's own set-up: without four live particles per element, the item count
    // below would prove little.
    EXPECT_EQ(live, 4u) << "element " << el;
    if (kind != kElementMesh) drawn += live;
  }
  fx->RegisterDraw(&reg, &camera);
  EXPECT_EQ(reg.items.size(), drawn);
  reg.items.clear();
  // Without a register or without a camera the call returns with nothing registered.
  fx->RegisterDraw(nullptr, &camera);
  fx->RegisterDraw(&reg, nullptr);
  EXPECT_TRUE(reg.items.empty());
  fx->Destroy();
  DestroyParticleMemory(memory);
}

}  // namespace
}  // namespace orgl

namespace orgl {
namespace {

// The lanterns' body: its group is the table's only element, and the
// children it spawns into (a chain and a quad) are reached through it; each
// lantern leads the links it placed and its glows stand beside it.
TEST(ParticleEffect, GroupFeedsChildrenOutsideTheElementTable) {
  constexpr ::talv::fixtures::LanternLayout kLayout;
  ::orgl::test::CTestHeap heap;
  S_PARTICLE_NODE* memory = CreateParticleMemory(heap.Get(), 1024 * 1024);
  const std::vector<u8> record =
      ::talv::fixtures::ParticleEffectRecord(::talv::fixtures::WriteParticleEffectBody(::talv::fixtures::LanternBody()).bytes);
  CByteArrayInputStream stream;
  ASSERT_TRUE(stream.Open(record.data() + 4, 0, record.size() - 4));
  CParticleEffect* fx = CParticleEffect::Load(&stream, heap.Get(), nullptr, memory);
  ASSERT_NE(fx, nullptr);
  ASSERT_EQ(fx->Count(kTableElements), 1u);
  constexpr f32 kStep = 1.0f / 30.0f;
  // Ninety steps make three seconds, time for the lanterns to place links and glows.
  for (u32 n = 0; n < 90; ++n) fx->Advance(kStep);
  S_EFFECT_ELEMENT* lanterns = fx->Element(0);
  ASSERT_EQ(lanterns->kind, kElementGroupVariant);
  // The children are an array of offsets, each counted from its own slot. They are resolved one by
  // one here because the element table does not list them.
  i32* children = ResolveOffset<i32>(&GroupPart(lanterns)->children);
  ASSERT_NE(children, nullptr);
  ASSERT_EQ(GroupPart(lanterns)->childCount, 2u);
  S_EFFECT_ELEMENT* glows = ResolveOffset<S_EFFECT_ELEMENT>(&children[0]);
  S_EFFECT_ELEMENT* links = ResolveOffset<S_EFFECT_ELEMENT>(&children[1]);
  ASSERT_EQ(links->kind, kElementChain);
  ASSERT_NE(GroupSpline(lanterns), nullptr);
  std::vector<const u8*> leaders;
  // Particle addresses serve as identities: each link and glow is matched to its lantern by a
  // pointer it holds.
  ForEachLiveParticle(lanterns, [&](S_EFFECT_PARTICLE* p, S_POOL_BLOCK*) { leaders.push_back(reinterpret_cast<u8*>(p)); });
  ASSERT_EQ(leaders.size(), kLayout.lanterns);
  for (const u8* leader : leaders) {
    const f32 age = LoadField<f32>(leader + kGroupVariantParticleLayout.age);
    // Byte 48 is the fourth row of a 4 by 4 float matrix, its translation, and so the lantern's
    // position.
    const S_FLOAT_VECTOR4 at = LoadField<S_FLOAT_VECTOR4>(leader + kLayout.lanternMatrix + 48);
    u32 led = 0, beside = 0;
    ForEachLiveParticle(links, [&](S_EFFECT_PARTICLE* p, S_POOL_BLOCK*) {
      const u8* b = reinterpret_cast<u8*>(p);
      if (LoadField<const u8*>(b + kLayout.linkLeader) != leader) return;
      ++led;
      const S_FLOAT_VECTOR4 link = LoadField<S_FLOAT_VECTOR4>(b + kLayout.linkPosition);
      // Compared exactly, as the link's x and z have to come from the same sum of position and
      // side offset with no drift over the steps.
      EXPECT_EQ(link.x, at.x + kLayout.side[0]);
      EXPECT_EQ(link.z, at.z + kLayout.side[2]);
      EXPECT_GE(link.y, at.y);
    });
    ForEachLiveParticle(glows, [&](S_EFFECT_PARTICLE* p, S_POOL_BLOCK*) {
      const u8* b = reinterpret_cast<u8*>(p);
      // A glow keeps the address of the tracker inside its lantern particle, not that of the
      // particle, so the tracker's offset is added before comparing.
      if (LoadField<const u8*>(b + ::talv::fixtures::FallingDropLayout{}.owningEmitter) != leader + kGroupVariantParticleLayout.tracker) return;
      const S_FLOAT_VECTOR4 glow = LoadField<S_FLOAT_VECTOR4>(b + ::talv::fixtures::FallingDropLayout{}.worldPosition);
      beside += glow.x == at.x + kLayout.side[0] && glow.y == at.y && glow.z == at.z + kLayout.side[2] ? 1 : 0;
    });
    const f32 spawned = kLayout.linkRate * age;
    // One link either way is allowed, because rate times age does not say on which side of a step
    // the latest link fell.
    EXPECT_GE(static_cast<f32>(led), std::floor(spawned) - 1.0f) << "age " << age;
    EXPECT_LE(static_cast<f32>(led), std::floor(spawned) + 1.0f) << "age " << age;
    // Equal numbers mean one glow at the lantern's side for each link it leads.
    EXPECT_EQ(beside, led);
  }
  fx->Destroy();
  DestroyParticleMemory(memory);
}

}  // namespace
}  // namespace orgl

namespace orgl {
namespace {

// The coded emitter's modules run their byte code on the emitter record at
// each step, reading its elapsed time as it was before the step.
TEST(ParticleEffect, EmitterModulesRunTheirByteCodeOnTheEmitter) {
  constexpr ::talv::fixtures::CodedEmitterLayout kLayout;
  ::orgl::test::CTestHeap heap;
  S_PARTICLE_NODE* memory = CreateParticleMemory(heap.Get(), 1024 * 1024);
  const std::vector<u8> record = ::talv::fixtures::ParticleEffectRecord(
      ::talv::fixtures::WriteParticleEffectBody(::talv::fixtures::CodedEmitterBody()).bytes);
  CByteArrayInputStream stream;
  ASSERT_TRUE(stream.Open(record.data() + 4, 0, record.size() - 4));
  CParticleEffect* fx = CParticleEffect::Load(&stream, heap.Get(), nullptr, memory);
  ASSERT_NE(fx, nullptr);
  // An eighth of a second is exact in binary, so twelve steps add up to exactly 1.5 and the clock
  // can be compared without tolerance.
  constexpr f32 kStep = 0.125f;
  for (u32 n = 0; n < 12; ++n) fx->Advance(kStep);
  const u8* e = fx->Record(kTableEmitters, 0);
  auto f = [&](i32 at) { return LoadField<f32>(e + at); };
  // The modules see the clock as it stood before the last step: E = 1.5 - 0.125 = 1.375. Checks
  // against E would fail if the clock moved before the modules ran.
  const f32 elapsed = 12 * kStep, E = elapsed - kStep;
  EXPECT_EQ(f(8), elapsed);
  EXPECT_EQ(f(kLayout.params), E);
  EXPECT_FLOAT_EQ(f(kLayout.params + 4), 10.0f);
  EXPECT_FLOAT_EQ(f(kLayout.params + 8), 5.0f);
  EXPECT_FLOAT_EQ(f(kLayout.params + 12), E * E);
  // The maximum of 1.375 and 1.5 is the constant, so this entry shows that the larger operand is
  // picked and not just the first.
  EXPECT_FLOAT_EQ(f(kLayout.params + 16), std::max(E, 1.5f));
  EXPECT_EQ(f(kLayout.params + 20), 7.0f);
  // Expected from elapsed and not from E: 3 * 1.5 = 4.5, where E would give 4.125.
  EXPECT_FLOAT_EQ(f(kLayout.params + 24), 3.0f * elapsed);
  EXPECT_FLOAT_EQ(f(kLayout.vectors + 4), 2.0f * E + 0.5f);
  EXPECT_FLOAT_EQ(f(kLayout.vectors + 24), E);
  // The sine and the cosine further down get a tolerance, since the byte code need not match the
  // library's last digits.
  EXPECT_NEAR(f(kLayout.vectors + 40), -std::sin(E), 1e-4f);
  EXPECT_FLOAT_EQ(f(kLayout.vectors + 52), 2.0f * elapsed);
  const u8* t = fx->Record(kTableEmitters, 1);
  EXPECT_EQ(LoadField<f32>(t + kLayout.params), E);
  // Bytes 0, 20 and 52 are the entries [0][0], [1][1] and [3][1] of the matrix: a cosine, an
  // untouched 1 and a translation of 2 along y.
  EXPECT_NEAR(LoadField<f32>(t + kLayout.matrix), std::cos(E), 1e-4f);
  EXPECT_FLOAT_EQ(LoadField<f32>(t + kLayout.matrix + 20), 1.0f);
  EXPECT_FLOAT_EQ(LoadField<f32>(t + kLayout.matrix + 52), 2.0f);
  // The third emitter's scalars: a few of kCodedScalars.
  const u8* sums = fx->Record(kTableEmitters, 2);
  // Scalars lie four bytes apart, so scalar 5 is 20 bytes past the first.
  auto scalar = [&](u32 n) { return LoadField<f32>(sums + kLayout.scalars + 4 * static_cast<i32>(n)); };
  // A polynomial in E: 1 + 2.75 + 5.671875 = 9.421875 for E = 1.375.
  EXPECT_FLOAT_EQ(scalar(5), 1.0f + 2.0f * E + 3.0f * E * E);
  EXPECT_FLOAT_EQ(scalar(7), 6.0f);
  EXPECT_FLOAT_EQ(scalar(18), 1.0f + 2.0f * E);
  EXPECT_FLOAT_EQ(scalar(22), std::sqrt(27.0f));
  fx->Destroy();
  DestroyParticleMemory(memory);
}

}  // namespace
}  // namespace orgl
