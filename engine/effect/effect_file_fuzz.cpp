// Effect data files come from the archives: any bytes must be refused or give
// an object whose clone advances, ticks its ring and releases every byte.
#include "engine/effect/effect_object.h"
#include "engine/effect/effect_test_support.h"
#include "tools/fixtures/effect_files.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

// Every input registers this one object by address, so it lives at namespace scope and outlasts
// each run.
const orgl::test::CTestEffectLoader g_loader;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::SetParticleEffectLoader(&g_loader);
  orgl::CMemoryAllocator& heap = talv::FuzzHeap();
  orgl::CByteArrayInputStream stream;
  // A null data pointer is swapped for a literal's address, so the stream opens on a non-null
  // pointer.
  stream.Open(data ? data : reinterpret_cast<const u8*>(""), 0, size);
  if (orgl::CEffectObject* object = orgl::CEffectObject::CreateFromStream(&stream, &heap, nullptr)) {
    if (orgl::CEffectObject* clone = orgl::CEffectObject::CreateFromTemplate(object, &heap, nullptr)) {
      for (u32 i = 0; i < clone->GetContainerCount(); ++i) {
        orgl::CEffectContainer* c = clone->GetContainer(i);
        c->Advance(0.5f);
        // The container index picks the parameter and wraps after 11, so container 13 sets
        // parameter 1.
        c->SetParameter(i % 12, 1.0f);
        (void)c->IsFinished();
        clone->PushTimeStep(0.5f);
      }
      // One step per container was pushed above. With no containers, both calls run with nothing
      // pushed.
      clone->CommitTimeSteps();
      clone->TakeTimeSteps();
      // The clone goes before the object it was made from.
      orgl::ReleaseResourceRef(clone);
    }
    orgl::ReleaseResourceRef(object);
  }
  // Refused input reaches this check too, so bytes left behind by a failed load also stop the run.
  if (heap.GetUsedSize() != 0) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  XfEffect plain;
  plain.body = orgl::test::TestEffectBody(0);
  XfEffect busy;
  // Two bodies with different flags let the mutator start from both a bare effect and a fuller
  // one.
  busy.body = orgl::test::TestEffectBody(orgl::test::kTestBusy | orgl::test::kTestGPU, 3, 4);
  XfFile one;
  one.containers.resize(1);
  one.containers[0].effects = {plain};
  XfFile two;
  two.objectFlags = 0xF;
  two.firstContainer = 32;
  two.containers.resize(2);
  two.containers[0].effects = {plain, busy};
  two.containers[1].startTime = 1.0f;
  two.containers[1].length = 2.0f;
  two.containers[1].effects = {busy};
  return {WriteEffectDataFile(one), WriteEffectDataFile(two)};
}
