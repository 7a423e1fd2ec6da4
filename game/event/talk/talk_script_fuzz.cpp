// A talk script is data: any bytes are refused or bound and run without
// reading or writing outside the file, answering choices with rows the
// input picks.
#include <vector>

#include "game/event/talk/talk_script.h"
#include "game/event/talk/talk_script_recorder.h"
#include "tools/fixtures/talk_script.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // In a block of its own size: the sanitizer sees any access past it.
  std::vector<u8> bytes(data, data + size);
  const i64 count = TalkScriptCommandCount(bytes);
  if (count < 0) return 0;
  talv::testing::RecordingTalkScriptHost host;
  CTalkScriptRunner runner(&host);
  runner.SetCommands(bytes.data() + kTalkScriptHeaderSize, static_cast<u32>(count));
  runner.Bind(nullptr, nullptr, nullptr);
  // The spare header bytes choose the rows.
  const u8* rows = size >= 16 ? data + 4 : data;
  for (u32 step = 0; step < 500; ++step) {
    host.words.step = step >= 5 ? 1 : 0;
    host.words.scriptRuns = 1;
    host.words.warmUp = 0;
    for (u16& result : host.words.choiceResults) result = static_cast<u16>(rows[step % 12] % 3);
    runner.TickWait(1.0f);
    if (runner.Run() == 1) break;
  }
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  namespace fx = talv::fixtures;
  return {fx::WriteTalkScript({fx::TalkPlace(1, 0), fx::TalkActors({3, 4}), fx::TalkLayouts({0, 1}),
                               fx::TalkEnter(1, {3, 4}), fx::TalkGazeAt(3, 0), fx::TalkBegin(),
                               fx::TalkLine(3, 0, 1, 2, 5, 1), fx::TalkChoice2(0, 1, 2), fx::TalkIf(0, 1, 0),
                               fx::TalkLine(4, 1), fx::TalkElse(), fx::TalkRepeat(), fx::TalkSound(3),
                               fx::TalkIf(0, 0, 0), fx::TalkBreak(), fx::TalkEndIf(), fx::TalkWait(2), fx::TalkLoop(),
                               fx::TalkEndIf(), fx::TalkPlaceChange(2, 0, 1), fx::TalkExit(1, {3, 4})}),
          fx::WriteTalkScript({fx::TalkIf(2, 0), fx::TalkIf(2, 0), fx::TalkElse()}),
          fx::WriteTalkScript({fx::TalkOp(76, {1, 2, 3, 4, 5}), fx::TalkOp(-5), fx::TalkOp(500)})};
}
