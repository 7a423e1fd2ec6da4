// GPU particle elements on the CPU device: the commands, constants and
// bindings their passes record (the programs themselves do not run here).
#include "engine/effect/gpu_element.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/stream.h"
#include "engine/effect/effect_camera.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_noise.h"
#include "engine/effect/effect_shape.h"
#include "engine/effect/effect_test_support.h"
#include "engine/effect/gpu_emission.h"
#include "engine/effect/gpu_particle_manager.h"
#include "engine/effect/particle_effect.h"
#include "engine/gfx/buffer.h"
#include "engine/effect/particle_emitter.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/stream_test_support.h"
#include "engine/gfx/texture.h"
#include "tools/fixtures/effect_body.h"

namespace orgl {
namespace {

using ::talv::fixtures::PfBody;
using ::talv::fixtures::XfElement;

// ---- the manager ----

class GpuManagerTest : public ::talv::testing::GfxTest {
 protected:
  // The base fixture's hook for dropping objects; a test that made no manager passes the null
  // initial value through here.
  void ReleaseObjects() override { ::talv::testing::Drop(manager); }
  CDX11GPUParticleShaderManager* manager = nullptr;
};

// Ties shaders and handles to one predicate: a handle is non-zero exactly where the group has the
// kind and the slot lies below the group's name count. A constant name that fails to resolve
// therefore shows up as an unexpected 0.
TEST_F(GpuManagerTest, EveryNameOfEveryShaderResolvesAndKindsWithoutShadersHaveZeroRows) {
  manager = CDX11GPUParticleShaderManager::Create(device, nullptr);
  ASSERT_NE(manager, nullptr);
  EXPECT_NE(manager->GetBodyShader(), nullptr);
  for (u32 group = 0; group < kGpuGroupCount; ++group) {
    u32 count = 0;
    ASSERT_NE(GpuGroupNames(group, &count), nullptr);
    for (u32 kind = 0; kind < kGpuKindRows; ++kind) {
      // A single group serves every kind row with a shader, so it needs no question about the
      // kind; the other groups answer for each kind.
      const bool has = GpuGroupIsSingle(group) || (!GpuGroupIsSingle(group) && GpuGroupHasKind(group, kind));
      EXPECT_EQ(manager->GetShader(group, kind) != nullptr, has) << group << " " << kind;
      for (u32 i = 0; i < kGpuMaxNames; ++i) {
        // Asked for slots past the group's count too, where the answer has to be 0 because a
        // handle of 0 writes nothing.
        const u32 handle = manager->GetHandle(group, kind, i);
        EXPECT_EQ(handle != 0, has && i < count) << group << " " << kind << " " << i;
      }
    }
  }
  // Kinds 3-9 and 12 have no shader in any per-kind group.
  for (u32 kind : {3u, 4u, 5u, 6u, 7u, 8u, 9u, 12u})
    for (u32 group : {kGpuGroupCreate, kGpuGroupScreenSpawn, kGpuGroupChildUpdate, kGpuGroupUpdate2, kGpuGroupUpdate3,
                      kGpuGroupUpdate4, kGpuGroupVertex, kGpuGroupAttribute})
      EXPECT_EQ(manager->GetHandle(group, kind, 0), 0u) << group << " " << kind;
  // The tenth vertex-preparation name is resolved too.
  EXPECT_NE(manager->GetHandle(kGpuGroupVertex, 0, 9), 0u);
  // Looking the constant up by name pins slot 9 to this constant; a non-zero handle alone would
  // also pass if the name table were reordered.
  EXPECT_EQ(manager->GetShader(kGpuGroupVertex, 0)->FindConstant("clrSpriteDir"), manager->GetHandle(kGpuGroupVertex, 0, 9));
}

// Callers index by the element's own kind, so row 1 has to be filled even though its programs are
// those of row 0.
TEST_F(GpuManagerTest, KindsZeroAndOneShareProgramsWithRowsOfTheirOwn) {
  manager = CDX11GPUParticleShaderManager::Create(device, nullptr);
  ASSERT_NE(manager, nullptr);
  for (u32 group : {kGpuGroupCreate, kGpuGroupScreenSpawn, kGpuGroupUpdate2, kGpuGroupUpdate3, kGpuGroupUpdate4}) {
    EXPECT_EQ(manager->GetShader(group, 0), manager->GetShader(group, 1)) << group;
    EXPECT_NE(manager->GetShader(group, 0), manager->GetShader(group, 2)) << group;
    // Handles are compared for all the slots, including the unused ones, which are 0 in both rows.
    for (u32 i = 0; i < kGpuMaxNames; ++i)
      EXPECT_EQ(manager->GetHandle(group, 1, i), manager->GetHandle(group, 0, i)) << group << " " << i;
  }
  // Three vertex-preparation programs; separate update programs per pass.
  EXPECT_NE(manager->GetShader(kGpuGroupVertex, 0), manager->GetShader(kGpuGroupVertex, 1));
  // Sharing runs across kinds 0 and 1, not across passes: one kind's update passes 2 and 3 have
  // different programs.
  EXPECT_NE(manager->GetShader(kGpuGroupUpdate2, 0), manager->GetShader(kGpuGroupUpdate3, 0));
  EXPECT_NE(manager->GetShader(kGpuGroupChildUpdate, 10), manager->GetShader(kGpuGroupChildUpdate, 11));
  // The depth slots stay empty.
  EXPECT_EQ(manager->GetDepthTexture(), nullptr);
  // With both depth slots empty, pass 5 has nothing to work on; the deferred test below counts on
  // it returning false.
  EXPECT_EQ(manager->GetDepthCamera(), nullptr);
}

TEST(GpuManager, NullDeviceGivesNoManager) { EXPECT_EQ(CDX11GPUParticleShaderManager::Create(nullptr, nullptr), nullptr); }

// The expected words follow from clamping to [-1, 1], mapping to 0..255 and truncating: 0 gives
// 127.5 and so 127, 0.5 gives 191.25 and so 191, while 2 and -3 end at 255 and 0.
TEST(GpuElement, DirectionEncoding) {
  const struct {
    f32 c;
    u32 word;
  } cases[] = {{-1.0f, 0}, {0.0f, 127}, {1.0f, 255}, {2.0f, 255}, {-3.0f, 0}, {0.5f, 191}};
  for (const auto& c : cases) EXPECT_EQ(EncodeDirection(c.c), c.word) << c.c;
}

// ---- the recorded passes ----

struct GeRig {
  ::orgl::test::CTestHeap heap;
  // The particle memory comes out of the heap, so its lifetime has to lie inside the heap's.
  S_PARTICLE_NODE* memory = nullptr;
  GeRig() { memory = CreateParticleMemory(heap.Get(), 256 * 1024); }
  // The destructor body runs before the members are destroyed, so the heap still exists while the
  // particle memory goes back to it. Effects loaded through the rig have to be destroyed earlier
  // still.
  ~GeRig() { DestroyParticleMemory(memory); }
  CParticleEffect* Load(const PfBody& b) {
    // The record and the stream are locals, so the returned effect outlives the bytes it was read
    // from.
    const std::vector<u8> record = ::talv::fixtures::ParticleEffectRecord(::talv::fixtures::WriteParticleEffectBody(b).bytes);
    CByteArrayInputStream stream;
    // The stream starts past the record's first four bytes. The check is an EXPECT because a gtest
    // ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(stream.Open(record.data() + 4, 0, record.size() - 4));
    return CParticleEffect::Load(&stream, heap.Get(), nullptr, memory);
  }
};

// Builds the smallest element a GPU test needs: parameters are zero apart from the vertex kind, so
// what a pass records depends on the kind, the count and that one field.
XfElement GeElement(u32 kind, u32 count, u16 vertexKind = 0) {
  XfElement e;
  e.kind = kind;
  e.flags = kElementOnGPU;
  e.particleCount = count;
  if (kind == kElementAxisQuad) e.stride = 160;  // the axis quad's fields
  e.params.assign(40, 0);
  // The u16 takes the last two of the 40 parameter bytes. Index 38 being P+42 means the vector
  // starts at P+4. memcpy avoids a misaligned or type-punned write into the byte vector.
  std::memcpy(e.params.data() + 38, &vertexKind, 2);  // P+42
  return e;
}

// The words of a constant line, or nothing when the handle was not written.
std::vector<u32> GeWords(const std::vector<std::string>& log, u32 handle, const char* command = "SetShaderConstants") {
  // The trailing space ends the handle, so that handle 12 does not also match a line for handle
  // 123.
  const std::string prefix = std::string(command) + " 5 " + std::to_string(handle) + " ";
  for (const std::string& line : log) {
    // Searching from position 0 accepts a match at the start of the line alone. The first matching
    // line wins, so a handle written several times has to be searched line by line, as the
    // attribute test does.
    if (line.rfind(prefix, 0) != 0) continue;
    std::string rest = line.substr(prefix.size());
    if (std::string(command) == "SetShaderConstantArray") {
      // first, count, element size, then the bytes
      for (int skip = 0; skip < 3; ++skip) rest = rest.substr(rest.find(' ') + 1);
    }
    // The payload is decimal bytes with commas between them. Four make one word, so on a
    // little-endian machine "100,0,0,0" comes back as 100.
    std::vector<u8> bytes;
    std::stringstream in(rest);
    std::string item;
    while (std::getline(in, item, ',')) bytes.push_back(static_cast<u8>(std::stoul(item)));
    // The division drops an incomplete last word; the copy below is sized by the words, so it
    // cannot run past them.
    std::vector<u32> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
  }
  // Empty stands for a handle that was not written, which tests can tell apart from a written
  // zero, returned as one word of 0.
  return {};
}
// Prefixes carry meaning here: a resource line ending in " p" binds an object, since the log
// prints pointers after a p, while one with "null" unbinds the slot.
u32 GeCount(const std::vector<std::string>& log, const std::string& prefix) {
  u32 n = 0;
  for (const std::string& line : log) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}
// Keeps the recorded order, so comparing the result with a list checks the number, the sizes and
// the order of the dispatches together.
std::vector<std::string> GeDispatches(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const std::string& line : log)
    if (line.rfind("Dispatch", 0) == 0) out.push_back(line);
  return out;
}

// Holds effects whose passes record into the device's command stream, and reads that stream back
// as text lines. Tests call the element operations through OperationsOf, so the kind's own table
// picks the function.
class GpuPassTest : public ::talv::testing::OneListStreamTest {
 protected:
  // Order matters: the effects were given the manager and live in the rig's memory, so they go
  // first, then the manager, then the rig with its particle memory and heap.
  void ReleaseListObjects() override {
    for (CParticleEffect* e : effects) e->Destroy();
    effects.clear();
    ::talv::testing::Drop(manager);
    rig.reset();
  }
  CParticleEffect* Load(const PfBody& b, bool withManager = true) {
    CParticleEffect* e = rig->Load(b);
    if (!e) return nullptr;
    // Registered as soon as it loads, so a test that stops at a failed ASSERT still has its effect
    // destroyed.
    effects.push_back(e);
    if (withManager) {
      // Created at the first load that wants it and then shared, so handles read through Handle()
      // are valid for each effect loaded with a manager.
      if (!manager) manager = CDX11GPUParticleShaderManager::Create(device, nullptr);
      e->SetGPUParticleManager(manager);
    }
    return e;
  }
  template <class F>
  std::vector<std::string> Record(F&& f) {
    // The position is taken before f runs, so the lines returned are those f recorded and setup
    // commands stay out of the comparison.
    const u32* from = device->GetWritePointer();
    f();
    return LogSince(from);
  }
  u32 Handle(u32 group, u32 kind, u32 index) const { return manager->GetHandle(group, kind, index); }
  // Emission words fed by the body's first emitter.
  static void Feed(CParticleEffect* fx, S_EFFECT_ELEMENT* e, u32 spawn, u32 ringStart) {
    // The stored words are loaded first so that the fields not set below keep their values.
    S_GPU_EMISSION g = LoadGpuEmission(e);
    u8* emitter = fx->Record(kTableEmitters, 0);
    // The offsets are self-relative and are measured from each field's place in the element, not
    // in the local copy. Two fields with the same target hold different numbers: a target 400
    // bytes past one field is 396 past a field four bytes later.
    g.emitter = static_cast<i32>(emitter - (e->gpuEmission + offsetof(S_GPU_EMISSION, emitter)));
    g.entry = static_cast<i32>(emitter - (e->gpuEmission + offsetof(S_GPU_EMISSION, entry)));
    // A raw word: ordinary emitters read it as a particle count, the screen sampler as the bits of
    // a float amount.
    g.spawn = spawn;
    g.ringStart = ringStart;
    StoreField(e->gpuEmission, g);
  }
  static PfBody WithEmitter(std::vector<XfElement> elements, u32 shapeKind = 0) {
    PfBody b;
    b.elements = std::move(elements);
    ::talv::fixtures::PfEmitter em;
    // The sampler needs its own shape size along with the kind; other shape kinds passed in leave
    // the emitter at its defaults.
    if (shapeKind == kShapeScreenSampler) {
      em.shape.kind = kShapeScreenSampler;
      em.shape.size = 152;
    }
    b.emitters.push_back(em);
    return b;
  }

  // Owned through a pointer so that ReleaseListObjects can end it at a chosen point, after the
  // effects, instead of at the fixture's destruction.
  std::unique_ptr<GeRig> rig = std::make_unique<GeRig>();
  std::vector<CParticleEffect*> effects;
  CDX11GPUParticleShaderManager* manager = nullptr;
};

TEST_F(GpuPassTest, CreationMakesTheBuffersAndTheClearPassRunsOnce) {
  CParticleEffect* fx = Load(WithEmitter({GeElement(0, 100)}));
  ASSERT_NE(fx, nullptr);
  S_EFFECT_ELEMENT* e = fx->Element(0);
  auto* particles = static_cast<CDX11Buffer*>(e->gpuParticleBuffer);
  auto* draw = static_cast<CDX11Buffer*>(e->gpuDrawBuffer);
  ASSERT_NE(particles, nullptr);
  ASSERT_NE(draw, nullptr);
  // 112 bytes a particle and a 20-byte tail: 100 particles take 11220 bytes. The clear pass is
  // later given 11216, the offset of the tail's last four bytes.
  EXPECT_EQ(particles->GetSize(), 112u * 100 + 20);
  EXPECT_EQ(draw->GetSize(), 100u * 192);
  // Creation leaves this request behind and pass 0 uses it up, which is how the clear runs a
  // single time.
  EXPECT_TRUE(e->flags & kElementClearGPUBuffer);
  bool result = false;
  std::vector<std::string> log = Record([&] { result = OperationsOf(e).updateStep(e, device, 0.1f, 0); });
  EXPECT_TRUE(result);
  // Groups cover 64 particles and the count rounds up, so 100 particles need 2.
  EXPECT_EQ(GeDispatches(log), std::vector<std::string>{"Dispatch 2 1 1"});
  EXPECT_EQ(GeWords(log, Handle(kGpuGroupClear, 0, 0)), std::vector<u32>{100});
  EXPECT_EQ(GeWords(log, Handle(kGpuGroupClear, 0, 1)), std::vector<u32>{112 * 100 + 16});
  const std::vector<u32> prototype = GeWords(log, Handle(kGpuGroupClear, 0, 2));
  ASSERT_EQ(prototype.size(), 8u);
  // The first prototype word equals the particle stride; the upper half of the second holds the
  // particle flags.
  EXPECT_EQ(prototype[0], 112u);
  EXPECT_EQ(prototype[1] >> 16, 0u);  // the particle flags cleared
  EXPECT_EQ(GeCount(log, "SetComputeUav 0 p"), 1u);
  EXPECT_EQ(log.back(), "SetComputeShader null");
  EXPECT_FALSE(e->flags & kElementClearGPUBuffer);
  // With the flag gone, pass 0 reports false and records nothing at all, not even a shader being
  // unset.
  log = Record([&] { result = OperationsOf(e).updateStep(e, device, 0.1f, 0); });
  EXPECT_FALSE(result);
  EXPECT_TRUE(log.empty());
}

TEST_F(GpuPassTest, SpawnStartsAtTheRingAndWrapsIt) {
  CParticleEffect* fx = Load(WithEmitter({GeElement(0, 100)}));
  ASSERT_NE(fx, nullptr);
  S_EFFECT_ELEMENT* e = fx->Element(0);
  // 30 particles from slot 90 of a ring of 100 fill 90 to 99 and then 0 to 19, so the next start
  // is (90 + 30) mod 100 = 20.
  Feed(fx, e, 30, 90);
  const std::vector<std::string> log = Record([&] { EXPECT_TRUE(OperationsOf(e).updateStep(e, device, 0.1f, 1)); });
  EXPECT_EQ(GeWords(log, Handle(kGpuGroupCreate, 0, 1)), std::vector<u32>{30});
  EXPECT_EQ(GeWords(log, Handle(kGpuGroupCreate, 0, 2)), std::vector<u32>{90});
  // Emitter and element are handed over as byte offsets from the start of the body, not as the
  // self-relative offsets stored in the emission words.
  EXPECT_EQ(GeWords(log, Handle(kGpuGroupCreate, 0, 3)), std::vector<u32>{static_cast<u32>(fx->Record(kTableEmitters, 0) - fx->Body())});
  EXPECT_EQ(GeWords(log, Handle(kGpuGroupCreate, 0, 5)),
            std::vector<u32>{static_cast<u32>(reinterpret_cast<u8*>(e) - fx->Body())});
  EXPECT_EQ(GeDispatches(log), std::vector<std::string>{"Dispatch 1 1 1"});
  EXPECT_EQ(LoadGpuEmission(e).ringStart, 20u);
  // The pass takes the count away as it spawns; otherwise the next step would spawn the same 30
  // again.
  EXPECT_EQ(LoadGpuEmission(e).spawn, 0u);
  // Nothing left to spawn: nothing recorded.
  EXPECT_TRUE(Record([&] { EXPECT_FALSE(OperationsOf(e).updateStep(e, device, 0.1f, 1)); }).empty());
}

// Wrapping the ring by a count of 0 has no result, so the pass has to stop before the modulo; the
// ring stays at 3.
TEST_F(GpuPassTest, AnElementOfNoParticlesSpawnsNothingAndKeepsItsRing) {
  CParticleEffect* fx = Load(WithEmitter({GeElement(0, 0)}));
  ASSERT_NE(fx, nullptr);
  S_EFFECT_ELEMENT* e = fx->Element(0);
  EXPECT_EQ(e->gpuDrawBuffer, nullptr);  // nothing to draw
  Feed(fx, e, 5, 3);
  EXPECT_TRUE(Record([&] { EXPECT_FALSE(OperationsOf(e).updateStep(e, device, 0.1f, 1)); }).empty());
  EXPECT_EQ(LoadGpuEmission(e).ringStart, 3u);
}

// Runs the same steps twice from equal seeds and emission words, first recording and then
// deferred, and compares the state left behind. Skipping the recording must not shift the random
// sequence that later effects draw from.
TEST_F(GpuPassTest, DeferredPassesDrawTheSameRandomNumbersAndChangeTheSameState) {
  CParticleEffect* fx = Load(WithEmitter({GeElement(0, 100)}));
  ASSERT_NE(fx, nullptr);
  S_EFFECT_ELEMENT* e = fx->Element(0);
  SetEffectRandomState(1234);
  Feed(fx, e, 30, 90);
  for (u32 pass = 0; pass < 9; ++pass) (void)OperationsOf(e).updateStep(e, device, 0.1f, pass);
  const u32 recorded = GetEffectRandomState();
  const S_GPU_EMISSION after = LoadGpuEmission(e);
  // The first run used up the clear flag, the seed and the spawn count, so all three are put back
  // before the deferred run.
  e->flags |= kElementClearGPUBuffer;
  SetEffectRandomState(1234);
  Feed(fx, e, 30, 90);
  std::vector<bool> results;
  const std::vector<std::string> log = Record([&] {
    for (u32 pass = 0; pass < 9; ++pass) results.push_back(OperationsOf(e).updateStepDeferred(e, device, 0.1f, pass));
  });
  EXPECT_TRUE(log.empty());
  // Shows that the passes really drew random numbers; without it the equality below could hold
  // because neither run touched the state.
  EXPECT_NE(recorded, 1234u);
  EXPECT_EQ(GetEffectRandomState(), recorded);
  EXPECT_EQ(LoadGpuEmission(e).ringStart, after.ringStart);
  EXPECT_FALSE(e->flags & kElementClearGPUBuffer);
  // Passes 0-4 ran; 5 (no depth slots) and 6-8 are not this kind's.
  EXPECT_EQ(results, (std::vector<bool>{true, true, true, true, true, false, false, false, false}));
}

TEST_F(GpuPassTest, ScreenSamplerWithoutAnAmountOrTexturesRecordsNothing) {
  CParticleEffect* fx = Load(WithEmitter({GeElement(0, 100)}, kShapeScreenSampler));
  ASSERT_NE(fx, nullptr);
  S_EFFECT_ELEMENT* e = fx->Element(0);
  // The amount travels as float bits in the spawn word. Zero stops the pass by itself, while 2.5
  // gets past that test and is stopped by the absent textures.
  for (f32 amount : {0.0f, 2.5f}) {  // 2.5 without the sampler's textures
    Feed(fx, e, std::bit_cast<u32>(amount), 0);
    EXPECT_TRUE(Record([&] { EXPECT_FALSE(OperationsOf(e).updateStep(e, device, 0.1f, 1)); }).empty()) << amount;
  }
}

TEST_F(GpuPassTest, ScreenSpawnRunsOneThreadAPixelWithTheSamplersTextures) {
  CDX11Texture* textures[2] = {device->CreateTexture(4, 4, 1, 0, 0, 0), device->CreateTexture(4, 4, 1, 0, 0, 0)};
  ASSERT_NE(textures[0], nullptr);
  ASSERT_NE(textures[1], nullptr);
  CParticleEffect* fx = Load(WithEmitter({GeElement(0, 100)}, kShapeScreenSampler));
  ASSERT_NE(fx, nullptr);
  // Supplying both textures is what separates this case from the one above, which uses the same
  // emitter and amount.
  SetGpuShapeData(fx->Record(kTableEmitters, 0), textures[0], textures[1], 0, 1, nullptr, nullptr, false, false);
  S_EFFECT_ELEMENT* e = fx->Element(0);
  Feed(fx, e, std::bit_cast<u32>(2.5f), 7);
  const std::vector<std::string> log = Record([&] { EXPECT_TRUE(OperationsOf(e).updateStep(e, device, 0.1f, 1)); });
  // The row width and the pixel total come from the render size, not from the 4 by 4 textures.
  EXPECT_EQ(GeWords(log, Handle(kGpuGroupScreenSpawn, 0, 2)), (std::vector<u32>{kWidth, kWidth * kHeight}));
  EXPECT_EQ(GeWords(log, Handle(kGpuGroupScreenSpawn, 0, 3)),
            (std::vector<u32>{std::bit_cast<u32>(1.0f / kWidth), std::bit_cast<u32>(1.0f / kHeight)}));
  EXPECT_EQ(GeWords(log, Handle(kGpuGroupScreenSpawn, 0, 4)), std::vector<u32>{std::bit_cast<u32>(2.5f)});
  EXPECT_EQ(GeWords(log, Handle(kGpuGroupScreenSpawn, 0, 9)), std::vector<u32>{1});
  // Groups have 64 threads. The expected number is a plain division, so it is exact when the pixel
  // total is a multiple of 64.
  EXPECT_EQ(GeDispatches(log), std::vector<std::string>{"Dispatch " + std::to_string(kWidth * kHeight / 64) + " 1 1"});
  EXPECT_EQ(GeCount(log, "SetTextureSampler 5 1 "), 2u);  // bound and unbound
  EXPECT_EQ(GeCount(log, "SetTextureSampler 5 2 "), 2u);
  EXPECT_EQ(LoadGpuEmission(e).spawn, 0u);
  EXPECT_EQ(LoadGpuEmission(e).ringStart, 7u);  // the screen spawn keeps the ring
  for (CDX11Texture* t : textures) ::talv::testing::Drop(t);
}

TEST_F(GpuPassTest, UpdatePassesWriteTheStepAndFade) {
  // 65 is one particle over a full group, so a count rounded down would give 1 group instead of 2.
  CParticleEffect* fx = Load(WithEmitter({GeElement(2, 65)}));
  ASSERT_NE(fx, nullptr);
  S_EFFECT_ELEMENT* e = fx->Element(0);
  for (u32 pass = 2; pass <= 4; ++pass) {
    // Relies on the three update groups having consecutive numbers: pass 2 maps to the first and
    // pass 4 to the third.
    const u32 group = kGpuGroupUpdate2 + pass - 2;
    // No emission words are fed: the update passes work on the particles already in the buffer,
    // whether or not something spawned.
    const std::vector<std::string> log = Record([&] { EXPECT_TRUE(OperationsOf(e).updateStep(e, device, 0.25f, pass)); });
    EXPECT_EQ(GeCount(log, "SetComputeShader p"), 1u);
    EXPECT_EQ(GeWords(log, Handle(group, 2, 1)), std::vector<u32>{std::bit_cast<u32>(0.25f)});
    // The fade is a property of the whole body, so the expected value is computed from the body
    // and not from the element.
    EXPECT_EQ(GeWords(log, Handle(group, 2, 4)), std::vector<u32>{std::bit_cast<u32>(EffectBodyFadeFactor(fx->Body()))});
    EXPECT_EQ(GeDispatches(log), std::vector<std::string>{"Dispatch 2 1 1"});
  }
}

TEST_F(GpuPassTest, WithoutAManagerEveryPassIsTrueAndRecordsNothing) {
  CParticleEffect* fx = Load(WithEmitter({GeElement(0, 100), GeElement(10, 10)}), false);
  ASSERT_NE(fx, nullptr);
  for (u32 i = 0; i < 2; ++i) {
    S_EFFECT_ELEMENT* e = fx->Element(i);
    const std::vector<std::string> log = Record([&] {
      // Includes passes that do not belong to the kind. Without a manager the answer is true for
      // them as well, whereas with one the deferred test gets false for 5 to 8 of kind 0.
      for (u32 pass = 0; pass < 9; ++pass) {
        EXPECT_TRUE(OperationsOf(e).updateStep(e, device, 0.1f, pass));
        EXPECT_TRUE(OperationsOf(e).updateStepDeferred(e, device, 0.1f, pass));
      }
      // Draw preparation belongs to kinds 0-9 and 12, so the kind 10 element is left out. The null
      // camera shows that the answer comes before the camera is read.
      if (i == 0) {
        EXPECT_TRUE(OperationsOf(e).prepareDraw(e, nullptr, 0));
      }
    });
    EXPECT_TRUE(log.empty()) << i;
  }
}

// The counts differ on purpose of telling them apart: 40 for the child and 100 for the main, so
// each constant reveals which element it was taken from.
TEST_F(GpuPassTest, ChildPassesBindTheMainBufferAndWrapByItsCount) {
  XfElement child = GeElement(10, 40);
  // An index into the body's element list; the writer turns it into the self-relative offset at
  // kGpuChildMain.
  child.gpuMain = 1;
  CParticleEffect* fx = Load(WithEmitter({child, GeElement(0, 100)}));
  ASSERT_NE(fx, nullptr);
  S_EFFECT_ELEMENT* c = fx->Element(0);
  S_EFFECT_ELEMENT* main = fx->Element(1);
  EXPECT_EQ(c->gpuDrawBuffer, nullptr);  // children draw through their main
  StoreField<f32>(reinterpret_cast<u8*>(c) + kGpuChildProbability, 0.75f);
  std::vector<std::string> log = Record([&] { EXPECT_TRUE(OperationsOf(c).updateStep(c, device, 0.1f, 6)); });
  EXPECT_EQ(GeDispatches(log), std::vector<std::string>{"Dispatch 1 1 1"});
  // Slot 90 lies beyond the child's own 40 particles, which is valid because the ring counts the
  // main element's particles.
  Feed(fx, c, 30, 90);
  log = Record([&] { EXPECT_TRUE(OperationsOf(c).updateStep(c, device, 0.1f, 7)); });
  EXPECT_EQ(GeWords(log, Handle(kGpuGroupCreate, 10, 7)), std::vector<u32>{100});
  EXPECT_EQ(GeWords(log, Handle(kGpuGroupCreate, 10, 8)),
            std::vector<u32>{static_cast<u32>(reinterpret_cast<u8*>(main) - fx->Body())});
  // Unlike the two constants above, this one uses the child's own count: 112 * 40 + 16 = 4496, the
  // same tail position the clear pass of an ordinary element gets.
  EXPECT_EQ(GeWords(log, Handle(kGpuGroupCreate, 10, 9)), std::vector<u32>{112 * 40 + 16});
  EXPECT_EQ(GeWords(log, Handle(kGpuGroupCreate, 10, 10)), std::vector<u32>{std::bit_cast<u32>(0.75f)});
  // The main buffer is bound for the dispatch and then unbound, so slot 1 holds nothing from this
  // pass when the next one starts.
  EXPECT_EQ(GeCount(log, "SetShaderResource 5 1 p"), 1u);
  EXPECT_EQ(GeCount(log, "SetShaderResource 5 1 null"), 1u);
  EXPECT_EQ(LoadGpuEmission(c).ringStart, 20u);  // (30 + 90) mod the main's 100
  log = Record([&] { EXPECT_TRUE(OperationsOf(c).updateStep(c, device, 0.1f, 8)); });
  EXPECT_EQ(GeDispatches(log), std::vector<std::string>{"Dispatch 1 1 1"});
  EXPECT_TRUE(GeWords(log, Handle(kGpuGroupChildUpdate, 10, 5)).empty());  // no owning-emitter attribute
  EXPECT_EQ(GeWords(log, Handle(kGpuGroupChildUpdate, 10, 9)), std::vector<u32>{100});
  // A main element off the GPU stops every pass.
  main->flags &= ~kElementOnGPU;
  EXPECT_FALSE(OperationsOf(c).updateStep(c, device, 0.1f, 8));
  // Put back so that teardown finds the element as it was loaded.
  main->flags |= kElementOnGPU;
}

TEST_F(GpuPassTest, BuffersAbove2GiBFailTheCreation) {
  CParticleEffect* fx = Load(WithEmitter({GeElement(0, 4), GeElement(10, 4)}));
  ASSERT_NE(fx, nullptr);
  const struct {
    u32 element, count;
  } cases[] = {{0, 20'000'000}, {0, 12'000'000}, {1, 20'000'000}};  // particle bytes, draw bytes, child
  // The limit is 2147483648 bytes. 20,000,000 * 112 = 2,240,000,000 is over it. 12,000,000
  // particles take 1,344,000,000, which fits, but 12,000,000 * 192 = 2,304,000,000 draw bytes do
  // not. The child has no draw buffer and fails on its particle bytes.
  for (const auto& t : cases) {
    S_EFFECT_ELEMENT* e = fx->Element(t.element);
    const u32 count = e->particleCount;
    // The buffers from loading have to go first, or the null checks below would be looking at
    // them.
    ReleaseGpuBuffers(e);
    e->particleCount = t.count;
    EXPECT_FALSE(CreateGpuResources(e)) << t.count;
    // A failure leaves neither buffer, also in the second case, where the particle buffer alone
    // would be within the limit.
    EXPECT_EQ(e->gpuParticleBuffer, nullptr);
    EXPECT_EQ(e->gpuDrawBuffer, nullptr);
    // The real count returns before the buffers are made again, so the next case and the teardown
    // meet a consistent element.
    e->particleCount = count;
    EXPECT_TRUE(CreateGpuResources(e));
  }
}

// ---- draw preparation ----

class GpuPrepareTest : public GpuPassTest {
 protected:
  // A camera looking down its own depth axis (0, 0, 1).
  void SetUp() override {
    GpuPassTest::SetUp();
    camera.view = kIdentityMatrix;
    camera.effectProjection = kIdentityMatrix;
    // Makes the horizontal scale differ from the vertical one, so swapped or repeated components
    // would show in the constant checked below.
    camera.effectProjection.m[0][0] = 3.0f;
    camera.effectViewProjection = kIdentityMatrix;
  }
  CEffectCamera camera;
};

TEST_F(GpuPrepareTest, IndirectPassAndVertexDispatchGroups) {
  // Vertex preparation works in groups of 32, not 64: 100 particles need 4 groups, 96 fill exactly
  // 3, and 0 still records a dispatch of 0 groups.
  CParticleEffect* fx = Load(WithEmitter({GeElement(0, 100), GeElement(0, 96), GeElement(0, 0)}));
  ASSERT_NE(fx, nullptr);
  S_EFFECT_ELEMENT* first = fx->Element(0);
  std::vector<std::string> log = Record([&] { EXPECT_TRUE(OperationsOf(first).prepareDraw(first, &camera, 0)); });
  // Here the offset is 11200, right after the last particle, where the 20-byte tail starts.
  EXPECT_EQ(GeWords(log, Handle(kGpuGroupIndirect, 0, 0)), (std::vector<u32>{112 * 100, 1}));
  EXPECT_EQ(GeDispatches(log), std::vector<std::string>{"Dispatch 1 1 1"});
  EXPECT_EQ(log.back(), "SetComputeShader null");
  const char* expected[] = {"Dispatch 4 1 1", "Dispatch 3 1 1", "Dispatch 0 1 1"};
  for (u32 i = 0; i < 3; ++i) {
    S_EFFECT_ELEMENT* e = fx->Element(i);
    log = Record([&] { EXPECT_TRUE(OperationsOf(e).prepareDraw(e, &camera, 1)); });
    EXPECT_EQ(GeDispatches(log), std::vector<std::string>{expected[i]}) << i;
    EXPECT_EQ(GeCount(log, "SetComputeUav 0 p"), e->gpuDrawBuffer ? 1u : 0u) << i;  // a missing buffer binds null
    EXPECT_EQ(GeCount(log, "SetComputeUav 1 p"), 1u) << i;
  }
  // Half of each projection scale: 3 / 2 = 1.5 and 1 / 2 = 0.5.
  EXPECT_EQ(GeWords(log, Handle(kGpuGroupVertex, 0, 3)),
            (std::vector<u32>{std::bit_cast<u32>(1.5f), std::bit_cast<u32>(0.5f)}));
  // Pass 2: only the unsetting of the shader a caller left set.
  device->SetComputeShader(manager->GetBodyShader());
  // The pass has no work of its own and returns false, yet it still unsets the shader; the one set
  // just before lies outside the recorded range.
  log = Record([&] { EXPECT_FALSE(OperationsOf(first).prepareDraw(first, &camera, 2)); });
  EXPECT_EQ(log, std::vector<std::string>{"SetComputeShader null"});
  // OnGPUStep is the vertex pass alone.
  log = Record([&] { OperationsOf(first).onGPUStep(first, &camera); });
  EXPECT_EQ(GeDispatches(log), std::vector<std::string>{"Dispatch 4 1 1"});
  EXPECT_EQ(log.back(), "SetComputeShader null");
}

// Each case is an element kind, a vertex kind and the direction constants expected for the pair.
// Vertex kinds 44 and 20 write constants for element kinds 0 and 1 but none for kind 2, so both
// values decide together.
TEST_F(GpuPrepareTest, SpriteDirectionsFollowTheVertexKind) {
  const struct {
    u32 kind;
    u16 vertexKind;
    std::vector<u32> indexes;  // sprite constants written, in order
  } cases[] = {
      {0, 2, {5}},  {0, 5, {5}},    {1, 44, {6, 5}}, {0, 19, {}}, {0, 20, {7, 8}},
      {1, 37, {7, 8}}, {0, 24, {9}}, {2, 44, {}},     {2, 20, {}},
  };
  std::vector<XfElement> elements;
  for (const auto& c : cases) elements.push_back(GeElement(c.kind, 8, c.vertexKind));
  CParticleEffect* fx = Load(WithEmitter(elements));
  ASSERT_NE(fx, nullptr);
  for (u32 i = 0; i < std::size(cases); ++i) {
    S_EFFECT_ELEMENT* e = fx->Element(i);
    const std::vector<std::string> log = Record([&] { (void)OperationsOf(e).prepareDraw(e, &camera, 1); });
    std::vector<u32> written;
    for (const std::string& line : log)
      for (u32 index = 5; index <= 9; ++index) {
        const std::string handle = " 5 " + std::to_string(Handle(kGpuGroupVertex, e->kind, index)) + " ";
        // The shortened command name matches single constants and constant arrays alike, since
        // slots 7 to 9 are written as arrays.
        if (line.find(handle) != std::string::npos && line.rfind("SetShaderConstant", 0) == 0) written.push_back(index);
      }
    // The order counts as well: vertex kind 44 writes the tangent in slot 6 before the normal in
    // slot 5.
    EXPECT_EQ(written, cases[i].indexes) << i;
  }
  // Depth axis (0, 0, 1): the normal is (127, 127, 255), the tangent the right axis.
  S_EFFECT_ELEMENT* e = fx->Element(2);
  const std::vector<std::string> log = Record([&] { (void)OperationsOf(e).prepareDraw(e, &camera, 1); });
  EXPECT_EQ(GeWords(log, Handle(kGpuGroupVertex, 1, 5)), (std::vector<u32>{127, 127, 255}));
  EXPECT_EQ(GeWords(log, Handle(kGpuGroupVertex, 1, 6)), (std::vector<u32>{255, 127, 127}));
  // The corner directions: front top-left, and its mirror through the view plane.
  S_EFFECT_ELEMENT* volume = fx->Element(4);
  const std::vector<std::string> vlog = Record([&] { (void)OperationsOf(volume).prepareDraw(volume, &camera, 1); });
  // Twelve words are four corner directions of three components each.
  const std::vector<u32> front = GeWords(vlog, Handle(kGpuGroupVertex, 0, 7), "SetShaderConstantArray");
  const std::vector<u32> back = GeWords(vlog, Handle(kGpuGroupVertex, 0, 8), "SetShaderConstantArray");
  ASSERT_EQ(front.size(), 12u);
  ASSERT_EQ(back.size(), 12u);
  // Encoded from about (-0.707, 0.707, 0.6): 37.3, 217.7 and 204 before truncation. The mirrored
  // corner differs in its depth component alone.
  EXPECT_EQ((std::vector<u32>(front.begin(), front.begin() + 3)), (std::vector<u32>{37, 217, 204}));
  EXPECT_EQ((std::vector<u32>(back.begin(), back.begin() + 3)), (std::vector<u32>{37, 217, 50}));  // -0.6 in floats truncates to 50
  // The second direction is the negated up axis.
  S_EFFECT_ELEMENT* dir = fx->Element(6);
  const std::vector<std::string> dlog = Record([&] { (void)OperationsOf(dir).prepareDraw(dir, &camera, 1); });
  // Two directions: the right axis (1, 0, 0) gives 255, 127, 127, and (0, -1, 0) gives 127, 0,
  // 127.
  EXPECT_EQ(GeWords(dlog, Handle(kGpuGroupVertex, 0, 9), "SetShaderConstantArray"),
            (std::vector<u32>{255, 127, 127, 127, 0, 127}));
}

// ---- the attribute dispatch ----

TEST_F(GpuPassTest, AttributeDispatchRangesFollowOneAnotherAndKindElevenGoesThroughSlot31) {
  std::vector<XfElement> elements;
  for (u32 count : {100u, 50u, 30u}) {
    XfElement c = GeElement(10, count);
    // Index 4 is the kind 0 element pushed last, after three children of kind 10 and one of kind
    // 11; adding an element in between would break the reference.
    c.gpuMain = 4;
    elements.push_back(c);
  }
  XfElement b = GeElement(11, 65);
  b.gpuMain = 4;
  elements.push_back(b);
  elements.push_back(GeElement(0, 64));
  CParticleEffect* fx = Load(WithEmitter(elements));
  ASSERT_NE(fx, nullptr);
  ASSERT_TRUE(fx->GpuFrameHandshake(0, 0));
  // Three of the flag bits are set, which is where the 3 expected in slot 5 comes from; the type
  // is passed on unchanged.
  const S_GPU_ATTRIBUTE_SELECTION selection = {0b1011, 7};
  u32 covered = 0;
  std::vector<std::string> log =
      Record([&] { covered = fx->DispatchGPUParticles(device, reinterpret_cast<uptr>(&selection), 10); });
  // 100 + 50 + 30 particles. The 65 of kind 11 are not in the sum, as this entry point passes that
  // kind by.
  EXPECT_EQ(covered, 180u);
  std::vector<u32> starts;
  const std::string prefix = "SetShaderConstants 5 " + std::to_string(Handle(kGpuGroupAttribute, 10, 9)) + " ";
  for (const std::string& line : log)
    if (line.rfind(prefix, 0) == 0) starts.push_back(GeWords({line}, Handle(kGpuGroupAttribute, 10, 9))[0]);
  // Each range starts where the one before it ended: 10, then 10 + 100 = 110, then 110 + 50 = 160.
  EXPECT_EQ(starts, (std::vector<u32>{10, 110, 160}));
  EXPECT_EQ(GeDispatches(log), (std::vector<std::string>{"Dispatch 2 1 1", "Dispatch 1 1 1", "Dispatch 1 1 1"}));
  EXPECT_EQ(GeWords(log, Handle(kGpuGroupAttribute, 10, 4)), std::vector<u32>{0b1011});
  EXPECT_EQ(GeWords(log, Handle(kGpuGroupAttribute, 10, 5)), std::vector<u32>{3});
  EXPECT_EQ(GeWords(log, Handle(kGpuGroupAttribute, 10, 6)), std::vector<u32>{7});
  EXPECT_EQ(GeWords(log, Handle(kGpuGroupAttribute, 10, 2)), std::vector<u32>{64});
  // The body buffer is bound before anything else and unbound last, around the dispatches of all
  // three children.
  EXPECT_EQ(log.front(), "SetShaderResource 5 0 p" + std::to_string(reinterpret_cast<uptr>(fx->GetBodyBuffer(fx->GetBufferIndex()))));
  EXPECT_EQ(log.back(), "SetShaderResource 5 0 null");
  // Kind 11 through slot 31 only; no selection gives zeros.
  log = Record([&] { covered = fx->GPUParticlePassC(device, 0, 0); });
  EXPECT_EQ(covered, 65u);
  EXPECT_EQ(GeDispatches(log), std::vector<std::string>{"Dispatch 2 1 1"});
  // Slots 4 to 6 come from the selection and are written as zeros when it is null; slot 9 is 0
  // because the start index is 0.
  for (u32 index : {4u, 5u, 6u, 9u}) EXPECT_EQ(GeWords(log, Handle(kGpuGroupAttribute, 11, index)), std::vector<u32>{0});
  // The occurrence rate is clamped to [0, 1].
  S_EFFECT_ELEMENT* e = fx->Element(0);
  const struct {
    f32 stored, written;
  } rates[] = {{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.35f, 0.35f}};
  for (const auto& r : rates) {
    StoreField(reinterpret_cast<u8*>(e) + kGpuChildOccurrence, r.stored);
    // Called on the element directly, so the clamp is seen in a single dispatch without the other
    // children's lines.
    log = Record([&] { OperationsOf(e).dispatchGPUParticles(e, device, 0, nullptr); });
    EXPECT_EQ(GeWords(log, Handle(kGpuGroupAttribute, 10, 7)), std::vector<u32>{std::bit_cast<u32>(r.written)}) << r.stored;
  }
  // No body buffer: nothing.
  fx->SetBodyBuffer(fx->GetBufferIndex(), nullptr);
  // Zero particles are reported as covered, so a caller that adds up ranges does not leave a gap
  // for particles that were not written.
  EXPECT_TRUE(Record([&] { EXPECT_EQ(fx->DispatchGPUParticles(device, 0, 0), 0u); }).empty());
}

// ---- the body check of the GPU children ----

TEST(GpuElementCheck, TheMainElementMustBeOneOfTheBodysElements) {
  GeRig rig;
  XfElement child = GeElement(10, 4);
  child.gpuMain = 1;
  PfBody b;
  b.elements = {child, GeElement(0, 4)};
  CParticleEffect* fx = rig.Load(b);
  ASSERT_NE(fx, nullptr);
  // Destroyed by hand before the rig goes out of scope, because the effect lives in the rig's
  // memory.
  fx->Destroy();
  // A main offset into the middle of another element is refused.
  std::vector<u8> body = ::talv::fixtures::WriteParticleEffectBody(b).bytes;
  // Writing the same body again yields the same layout, so its element offsets apply to the bytes
  // taken above.
  const ::talv::fixtures::PfLayout layout = ::talv::fixtures::WriteParticleEffectBody(b);
  i32 offset;
  std::memcpy(&offset, body.data() + layout.elements[0] + kGpuChildMain, 4);
  // Eight bytes further still points inside the body, so a plain range check would accept it; the
  // target has to be compared with the element starts.
  offset += 8;
  std::memcpy(body.data() + layout.elements[0] + kGpuChildMain, &offset, 4);
  EXPECT_FALSE(CParticleEffect::CheckBody(body.data(), body.size()));
}

}  // namespace
}  // namespace orgl
