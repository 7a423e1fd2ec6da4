// Event files are data: any bytes must attach (or be refused) and run
// through every pass without reading outside the file.
#include <cstring>
#include <vector>

#include "game/event/scene/event_camera.h"
#include "game/event/scene/event_file.h"
#include "game/event/scene/event_param_commands.h"
#include "game/event/scene/event_script.h"
#include "game/event/scene/event_sound_table.h"
#include "game/render/environment_set.h"
#include "game/render/renderer.h"
#include "tools/fixtures/event_script.h"
#include "tools/testing/fuzz.h"

namespace {

// Hour presets of a whole environment set, record r filled with r.
const CEnvironmentSet& FuzzEnvironmentSet() {
  static std::vector<f32> presets = [] {
    std::vector<f32> out(kEnvironmentBlockRecords * kEventEnvironmentFloats);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<f32>(i / kEventEnvironmentFloats);
    return out;
  }();
  // `set` keeps a pointer into `presets`, so both are static and the vector is built first.
  static CEnvironmentSet set = [] {
    CEnvironmentSet s;
    s.presets = presets.data();
    s.presetCount = kEnvironmentBlockRecords;
    return s;
  }();
  return set;
}

// Backs the parameter commands with real storage. It is a member of the scene, so each input
// starts from new values.
class FuzzLookTarget : public IEventLookTarget {
 public:
  f32* GetEnvironmentBlock() override { return environment.Current(); }
  EventCameraParams* GetCameraParams() override { return &camera; }
  void ResetCamera() override {}
  void ApplyEnvironmentPreset(f32 hour) override { environment.ApplyPreset(hour, &FuzzEnvironmentSet()); }
  CEventEnvironmentCache environment;
  EventCameraParams camera;
};

// The Shadows setting the environment commands read.
u32 g_fuzzShadows = 0;
u32 FuzzSettings(u32 index) { return index == 13 ? g_fuzzShadows : 0; }

// Sends three families to their real handlers, whose result can stop a pass; other commands just
// have their cells and table bytes read.
class FuzzEventScene : public IEventScriptScene {
 public:
  bool RunCommand(CEventScriptContext& context, EventScriptPass, const EventScriptCall& call) override {
    // The built command families run for real (no sound manager: nothing plays).
    if (call.family == EventCommandFamily::kCameraParams) return RunEventParamCommand(&look, call);
    if (call.family == EventCommandFamily::kEnvironment) return RunEventEnvironmentCommand(&look, call);
    if (call.family == EventCommandFamily::kSound) return RunEventSoundCommand(&sounds, call);
    // Touch every decoded cell and the value table the way commands will.
    for (u32 i = 0; i < call.argCount; ++i) sum += call.args[i];
    size_t available = 0;
    const u8* bytes = context.GetBlock()->GetTableBytes(static_cast<u16>(call.Arg(0)), &available);
    // A null pointer or a short entry ends the read early, and 64 bytes at most keep a long entry
    // cheap.
    for (size_t i = 0; bytes && i < available && i < 64; ++i) sum += bytes[i];
    // Stops the pass for some commands, so that path is run too: code 80 with five cells has 80 %
    // 7 = 3 and returns false.
    return (call.code % 7) != 3 || call.argCount != 5;
  }
  void ApplyMusicRequest(CEventScriptContext& context) override { ApplyEventMusicRequest(&context, GetGameMusicPlayer(), requestWord); }
  FuzzLookTarget look;
  CEventSoundTable sounds;
  u64 sum = 0;
};

}  // namespace

// Follows the order the interpreter needs: attach, prescan, start pass, then for rising frames
// RunToFrame before RunCheckPass, with the movie and skip passes last. A stop in one pass does not
// end the input; the next passes run from wherever it left the stream.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly `size` bytes, so reads past the end are caught.
  std::vector<u8> file(data, data + size);
  // Derived from the size, so the same input takes the same path again.
  g_fuzzShadows = size % 2 == 0 ? 3 : 0;
  SetRendererSettingsReader(FuzzSettings);
  const EventFileView view{file.empty() ? nullptr : file.data(), file.size()};
  CEventScriptBlock blocks[2];
  FuzzEventScene scene;
  // Declared after the blocks and the scene they point to, so they are destroyed first.
  CEventScriptContext contexts[2];
  for (int i = 0; i < 2; ++i) {
    // A refused script leaves its context detached with a command count of 0, and the passes below
    // then find nothing to run.
    if (!view.AttachScript(i, &blocks[i])) continue;
    contexts[i].Attach(&scene, &blocks[i], i);
    contexts[i].Prescan();
    contexts[i].RunStartPass();
  }
  // The frames rise because m_now does not go back; the jumps let several stamps fall due in one
  // call.
  for (i32 frame : {0, 1, 2, 5, 30, 31, 90, 1000, 100000}) {
    scene.frame = frame;
    for (CEventScriptContext& context : contexts) (void)context.RunToFrame(frame);
    for (CEventScriptContext& context : contexts) (void)context.RunCheckPass();
  }
  for (CEventScriptContext& context : contexts) {
    (void)context.RunMoviePass(5000);
    // Comes before the skip-check pass: this one restores its place, while the skip-check walks on
    // from it.
    context.RunSkipPass();
    context.RunSkipCheckPass();
    context.Stop();
  }
  SetRendererSettingsReader(nullptr);
  // Comes out as 0 for any sum, libFuzzer's value for a normally handled input.
  return static_cast<int>(scene.sum & 0);
}

// Well-formed files for the fuzzer to mutate, two with a pair of scripts and one with a single
// script.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  EventBlockSpec first;
  // Has commands for each of the eight passes: 430 for the frame pass, 170 for movie and
  // skip-check, 640 for main and skip, for example. 810 stands after stamp 30, as the check pass
  // stops on it at stamp 0.
  first.commands = {EventCmd(30, {0}),        EventCmd(130, {1}),  EventStamp(1), EventCmd(5000, {1, 2, 3, 4, 5, 6, 7}),
                    EventCmd(430, {1, 2}),    EventCmd(200, {1}),  EventStamp(30), EventCmd(810, {1}),
                    EventCmd(170, {1, 2, 3}), EventCmd(640, {}),   EventCmd(5070, {1, 2, 3}), EventCmd(110, {0, 0}),
                    EventCmd(540, {0, 30}),   EventStamp(60),      EventEnd()};
  first.tableEntries = {{'m', 'o', 'd', 'e', 'l'}, {1, 2, 3, 4}};
  EventBlockSpec second;
  second.commands = {EventCmd(20, {1, 2, 3}), EventCmd(710, {4}), EventStamp(2), EventCmd(700, {1}), EventEnd()};
  // Every environment form: light slots, runs, the guarded vector, shadow
  // floats, records by selector, hour presets and a reserved code.
  EventBlockSpec environment;
  environment.commands = {EventStamp(0),
                          EventEnvLight(10, {1.0f, 0.5f, 0.25f, 1.0f}, 30.0f, -45.0f, 2.0f),
                          EventEnvLight(5, {1.0f, -0.0f, 0.25f, 1.0f}, 0.0f, 0.0f, 2.0f),
                          EventCountingFloats(5380, 14),
                          EventCountingFloats(5200, 9),
                          EventCountingFloats(5210, 9),
                          EventStamp(1),
                          EventEnvRecord(5490, {1, 2, 3, 4, 5, 6, 7}, 3),
                          EventEnvRecord(5510, {1, 2, 3, 4, 5, 6, 7, 8}, 1),
                          EventEnvRecord(5470, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, 2),
                          EventTimeOfDay(24.0f),
                          EventCountingFloats(5530, 16),
                          EventCountingFloats(5150, 16),
                          EventStamp(31),
                          EventTimeOfDay(7.5f),
                          EventCountingFloats(5800, 13),
                          EventEnd()};
  return {WriteEventFile({WriteEventScriptBlock(first), WriteEventScriptBlock(second)}),
          WriteEventFile({WriteEventScriptBlock(second)}),
          WriteEventFile({WriteEventScriptBlock(environment), WriteEventScriptBlock(second)})};
}
