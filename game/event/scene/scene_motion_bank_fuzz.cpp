// Motion bank files are data: any table head and motion bytes must open (or
// be refused) and hand out motions without reading outside the file.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/scene/motion_data.h"
#include "game/event/scene/scene_motion_bank.h"
#include "tools/fixtures/motion_file.h"
#include "tools/testing/fuzz.h"

namespace {

// Points at a local of the running LLVMFuzzerTestOneInput call, so it is valid only during that
// call. The bank takes plain function pointers, which leaves no other way to hand them the input.
const std::vector<u8>* g_fuzzArchive = nullptr;

u64 FuzzFileSize(u32) { return g_fuzzArchive->size(); }

bool ReadFuzzArchive(u32, void* buffer, u64 offset, u64 size) {
  const std::vector<u8>& file = *g_fuzzArchive;
  // The offset is checked first so that the subtraction cannot wrap. With a 100-byte file, offset
  // 90 and size 20, 20 exceeds the 10 bytes left and the read is refused.
  if (offset > file.size() || size > file.size() - offset) return false;
  // An empty vector may return a null data(), which memcpy must not be given even for zero bytes.
  if (size) std::memcpy(buffer, file.data() + offset, size);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<u8> file(data, data + size);
  g_fuzzArchive = &file;
  // Static, so the 8 MB are allocated once; each input sets up a new heap over them.
  static std::vector<u8> memory(8u << 20);
  orgl::CMemoryAllocator heap;
  if (!heap.Initialize(memory.data(), memory.size(), 4, 4, 16)) return 0;
  for (bool loadAll : {true, false}) {
    CSceneMotionBank bank;
    bank.SetAllocator(&heap);
    bank.SetReader(ReadFuzzArchive, FuzzFileSize);
    // Registered before Open, because Open assigns the phases when loadAll is false.
    bank.Register(0, 0, 0);
    bank.Register(1, 0, 2);
    if (bank.Open(1, loadAll)) {
      (void)bank.SetPhase(1);
      (void)bank.SetPhase(2);
    }
    u32 sink = 0;
    // Asks for numbers 0 to 3 whatever count the table gives, so numbers past a short table are
    // tried too.
    for (u16 n = 0; n < 4; ++n) {
      if (const SMotionHolder* h = bank.GetMotion(n)) {
        sink += h->workSize;
        if (h->motion) sink += h->motion->GetTrackCount();
        if (h->camera) sink += h->camera->GetTrackCount(0);
      }
    }
    bank.Close();
    if (sink == 0xFFFFFFFFu) return 1;
  }
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  A2gFile chara;
  A2gKey key;
  key.c[0] = {0.0f, 0.5f, 0.0f};
  chara.tracks = {{1, {A2gGroup{0, {0}, {key}}}}};
  A1gFile camera;
  A1gTrack track;
  track.kind = 4;
  track.curves.assign(orgl::MotionCurveCount(4), A1gConstant(1.0f, 1.0f));
  camera.sets = {{track}};
  return {WriteSceneMotionBank({{WriteA2g(chara)}, {WriteA1g(camera)}, {{1, 2, 3, 4}}}),
          WriteSceneMotionBank({{WriteA2g(chara)}})};
}
