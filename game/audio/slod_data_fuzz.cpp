// Sound layouts from outside bytes: the loader refuses them or gives a
// layout whose every record and shape read stays inside its image, and a
// player over it runs its frames (shape queries, placement, areas, zones)
// for a listener walking through the layout.
#include <vector>

#include "engine/core/memory.h"
#include "game/audio/se_manager.h"
#include "game/audio/slod_data.h"
#include "game/audio/slod_player.h"
#include "platform/audio_fake.h"
#include "sound/engine_sound.h"
#include "tools/fixtures/slod_file.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

// Reads every byte of a span, so that a memory checker stops on the first one outside its buffer.
// A null pointer adds nothing, which lets callers pass a getter's result straight in without
// testing it.
u32 Touch(const void* p, u32 size) {
  u32 s = 0;
  for (u32 i = 0; p && i < size; ++i) s += static_cast<const u8*>(p)[i];
  return s;
}

// A sound device on the fake engine with room for the layout's stream
// players, and its effect manager; made once, never destroyed.
struct LayoutSound {
  orgl::CSafeMemoryAllocator* heap = nullptr;
  plat::test::FakeAudioEngine* engine = nullptr;
  orgl::CSoundDevice* device = nullptr;
  orgl::CSoundEffectManager* effects = nullptr;
};

// The lambda runs on the first call only, so all inputs of one process share the device and the
// effect manager, and what a run leaves in them is there for the next one. Set-up that fails
// aborts, because no input can be judged without a sound device.
LayoutSound& FuzzLayoutSound() {
  static LayoutSound sound = [] {
    // Kept past exit: the device's worker runs until the process ends.
    constexpr u64 kBytes = 32u << 20;
    // The static pointer keeps the block reachable until exit, so a leak checker does not count it
    // as lost.
    static u8* memory = new u8[kBytes];
    LayoutSound s;
    s.heap = new orgl::CSafeMemoryAllocator();
    if (!s.heap->Initialize(memory, kBytes, 4, 4, 16)) std::abort();
    // The fake engine is installed before the device is created, so the device below is built over
    // it.
    s.engine = plat::test::FakeAudioEngine::Create();
    plat::test::UseFakeAudioEngine(s.engine);
    static const orgl::S_SOUND_DEVICE_DESC desc{0, kOrslDeviceEightPlayers, 0, 2, 1, nullptr};
    orgl::CSafeMemoryAllocator* heap = s.heap;
    s.device = orgl::CreateSoundDeviceResource(0, &desc, heap);
    if (!s.device) std::abort();
    s.effects = orgl::CreateSoundEffectManager(s.device, &CSeManager::kEffectConfig, heap);
    if (!s.effects) std::abort();
    return s;
  }();
  return sound;
}

// The player comes from the caller's heap, not from the shared sound heap. Memory it fails to give
// back therefore shows in the caller's check of the used size.
void RunPlayer(CSlodData* layout, orgl::IMemoryAllocator* heap) {
  LayoutSound& sound = FuzzLayoutSound();
  CSlodPlayer* player = CSlodPlayer::Create(sound.device, sound.effects, layout, heap);
  // A player that cannot be made has taken no reference on the layout, so there is nothing to
  // undo.
  if (!player) return;
  for (u32 b = 0; b < player->GetBankCount(); ++b) (void)player->SetBank(static_cast<i32>(b), 3, 0);
  // Init seeds from the system's counter, if there is a system, and has already drawn the
  // emitters' first countdowns. From here on the draws start from the same seed for every input.
  player->Random().seed = 12345;
  (void)player->FadeIn(0);
  // Ten frames along a line through the layout's first shapes and beyond.
  COrslDeviceCore* device = sound.device->GetLibraryDevice();
  for (int n = 0; n < 10; ++n) {
    // The listener is read back first, and the flags of the set call name just the position and
    // the top, the two fields changed here.
    SOrslListener listener{};
    (void)OrslDeviceGetListener(device, &listener);
    const f32 t = static_cast<f32>(n);
    // The line goes from (-20, -10, 5) at n = 0 through (1, -1, -1) at n = 3 to (43, 17, -13) at n
    // = 9.
    listener.position = {-20.0f + 7.0f * t, 3.0f * t - 10.0f, 5.0f - 2.0f * t, 1.0f};
    listener.top = {0, 1, 0, 0};
    (void)OrslDeviceSetListener(device, &listener, kOrslListenerPosition | kOrslListenerTop);
    (void)player->Update(100);
    // The area count comes from the input, so the queries stop after 64 areas to keep a frame
    // short.
    for (u32 a = 0; a < player->GetAreaCount() && a < 64; ++a) {
      (void)player->GetAreaStatus(static_cast<i32>(a));
      (void)player->AreaContains(static_cast<i32>(a), listener.position);
    }
  }
  (void)player->FadeOut(0);
  // Drops the one reference Create gave. The player's Release then stops its sounds, frees its
  // block and gives back its reference on the layout.
  orgl::ReleaseOwnedResource(player);
}

// Relies on each pointer being null or readable for its full count, whatever the kind. A point
// takes 16 bytes, a segment 8, a prism vertex 8 and a triangle 12.
u32 TouchShape(const S_SLOD_SHAPE& s) {
  u32 sum = Touch(s.point, 16) + Touch(s.position, 12) + Touch(s.rotation, 16) + Touch(s.size, 12);
  sum += Touch(s.points, 16 * s.pointCount) + Touch(s.segments, 8 * s.segmentCount);
  if (s.kind == eSLOD_SHAPE_PRISM) {
    // A prism has two triangles fewer than vertices, so 4 vertices mean 2 triangles and 24 bytes.
    // The subtraction needs at least two vertices, or it would wrap to a huge size.
    sum += Touch(s.vertices, 8 * s.vertexCount) + Touch(s.triangles, 12 * (s.vertexCount - 2));
    // At most 8 by 8 cells and 16 entries of each are read. A negative entry ends a cell's list.
    for (u32 j = 0; j < s.cellsZ && j < 8; ++j)
      for (u32 i = 0; i < s.cellsX && i < 8; ++i)
        for (u32 n = 0; n < 16 && s.CellEntry(i, j, n) >= 0; ++n) sum += static_cast<u32>(s.CellEntry(i, j, n));
  }
  return sum;
}

}  // namespace

// Every way out must leave the heap empty, since the next input uses the same heap and checks it
// against zero.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CMemoryAllocator* heap = &talv::FuzzHeap();
  orgl::CByteArrayInputStream stream;
  stream.Open(data ? data : reinterpret_cast<const u8*>(""), 0, size);
  CSlodData* d = LoadSlodData(&stream, heap);
  if (!d) {
    // A refusal has to give back whatever the loader took before it found the fault. The trap
    // turns kept memory into a crash, which the fuzzer reports with its input.
    if (heap->GetUsedSize() != 0) __builtin_trap();
    return 0;
  }
  // Being volatile, the sum must really be stored, so the compiler cannot drop the reads that feed
  // it.
  volatile u32 sink = 0;
  // Counts are bounded so a forged count of millions does not make one input slow.
  constexpr i32 kMax = 64;
  // Starts one below the table and ends one past it: a count of 3 asks for -1 to 3, and the two
  // outer calls should give null. A count of 64 or more stops at 63.
  for (i32 i = -1; i < kMax && i <= d->GetPresetCount(); ++i) sink = sink + Touch(d->GetPreset(i), 48);
  for (i32 i = -1; i < kMax && i <= d->GetSlotDefaultCount(); ++i) sink = sink + Touch(d->GetSlotDefault(i), 8);
  S_SLOD_SHAPE shape;
  for (i32 i = -1; i < kMax && i <= d->GetEmitterCount(); ++i) {
    sink = sink + Touch(d->GetEmitter(i), sizeof(S_SLOD_EMITTER));
    if (d->GetEmitterShape(i, &shape)) sink = sink + TouchShape(shape);
  }
  for (i32 i = -1; i < kMax && i <= d->GetAreaCount(); ++i) {
    sink = sink + Touch(d->GetArea(i), sizeof(S_SLOD_AREA));
    u32 count = 0;
    sink = sink + Touch(d->GetAreaOneShots(i, &count), 32 * count);
    if (d->GetAreaShape(i, &shape)) sink = sink + TouchShape(shape);
  }
  for (i32 i = -1; i < kMax && i <= d->GetZoneCount(); ++i) {
    sink = sink + Touch(d->GetZone(i), sizeof(S_SLOD_ZONE));
    for (u32 n = 0; n < 16; ++n) sink = sink + Touch(d->GetZoneItem(i, n), sizeof(S_SLOD_ZONE_ITEM));
    if (d->GetZoneShape(i, &shape)) sink = sink + TouchShape(shape);
  }
  for (i32 i = -1; i < 8; ++i) sink = sink + Touch(d->GetStreamChannel(i), sizeof(S_SLOD_STREAM_CHANNEL));
  i32 list[4];
  u8 flags;
  for (u32 l = 0; l < 4; ++l)
    if (d->GetIndexList(l, &flags, &list)) sink = sink + static_cast<u32>(list[0]) + flags;
  // Runs while this function still holds its own reference, so the layout outlives the player and
  // the release below is the last one.
  RunPlayer(d, heap);
  orgl::ReleaseOwnedResource(d);
  if (heap->GetUsedSize() != 0) __builtin_trap();  // the layout kept memory
  return 0;
}

// Every player makes its stream players' threads.
int TalvFuzzRegressCost() { return 4; }

// Each layout is a copy of the one before with more added. The first has one point emitter and one
// box area, the second brings in line set, prism, sheet, zone, index lists and streams, and the
// third sets the fields that give a player something to do. Real files as seeds let mutation start
// behind the header checks.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  SlodLayout small;
  small.bankCount = 1;
  small.slotDefaults = {{0, 1}};
  small.emitters.resize(1);
  small.emitters[0].shape = SlodPointShape({1, 2, 3, 1});
  small.areas.resize(1);
  small.areas[0].oneShots = {{1, 0, 2, 4, 5}, {}};
  small.areas[0].shape = SlodBoxShape({}, {}, {1, 1, 1});

  SlodLayout shapes = small;
  shapes.emitters.resize(3);
  shapes.emitters[1].kind = eSLOD_SHAPE_LINE_SET;
  // The segment joins points 0 and 1, the only two there are.
  shapes.emitters[1].shape = SlodLineSetShape({{}, {1, 0, 0, 1}}, {{0, 1}});
  shapes.emitters[2].kind = eSLOD_SHAPE_PRISM;
  shapes.emitters[2].shape = SlodPrismShape({}, {}, {2, 1, 2}, {{0, 0}, {2, 0}, {2, 2}}, {{0, 1, 2}}, 1, 1, {{0}},
                                            kSlodEmitterShapeStart);
  shapes.areas.resize(2);
  shapes.areas[1].kind = 1;
  shapes.areas[1].shape = SlodSheetShape({{}, {1, 0, 0, 1}, {1, 0, 1, 1}}, 1);
  shapes.zones.resize(1);
  shapes.zones[0].items = {{1, 0, 1, 0.5f, 10, 20}};
  shapes.zones[0].shape = SlodPointShape({});
  shapes.hasIndexLists = true;
  shapes.indexLists[0] = {1, -1, 0, 0};
  shapes.hasStreams = true;
  shapes.streamSources = 2;
  shapes.streamChannels = {{0, 1, 100}};
  SlodLayout played = shapes;
  played.bankCount = 2;
  played.emitters.resize(5);
  played.emitters[3].kind = eSLOD_SHAPE_BOX;
  played.emitters[3].flags = kSlodEmitterRangeCut | kSlodEmitterNearestPoint;
  played.emitters[3].audibleRange = 30;
  played.emitters[3].shape = SlodBoxShape({0, 0, 0}, {0, 0.5f, 0, 0.8660254f}, {10, 4, 6});
  played.emitters[4].kind = eSLOD_SHAPE_SHEET;
  played.emitters[4].shape = SlodSheetShape({{0, 0, 0, 1}, {8, 0, 0, 1}, {8, 0, 8, 1}, {0, 0, 8, 1}}, 2);
  played.emitters[1].ringInner = 2;
  played.emitters[1].ringOuter = 20;
  played.emitters[2].ringOuter = 15;
  for (SlodArea& a : played.areas) a.flags = kSlodAreaInside;
  // A role below 4 is also the number of an ambience slot: GetAreaStatus looks for this area's
  // sound in slot 1. Bank 0 exists, since this layout has two.
  played.areas[0].role = 1;
  played.areas[0].bank = 0;
  played.areas[0].wave = 3;
  // The second zone starts as a copy, so the fields not set below keep the first zone's values.
  played.zones.push_back(played.zones[0]);
  played.zones[1].kind = eSLOD_SHAPE_BOX;
  played.zones[1].falloff = 50;
  played.zones[1].items = {{kSlodItemFalloff | kSlodItemAttenuator, 0, 0, 0.2f, 0, 0}};
  played.zones[1].shape = SlodBoxShape({5, 0, 5}, {0, 0, 0, 1}, {4, 4, 4});
  return {MakeSlodFile(small), MakeSlodFile(shapes), MakeSlodFile(played)};
}
