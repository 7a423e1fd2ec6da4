// A talk message file is data: any bytes must load or be refused, and the
// window must show every message and choice of what loaded, with the
// kind-1 name substitution, without reading outside the file.
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/event/talk/talk_message_table.h"
#include "game/event/talk/talk_message_window.h"
#include "tools/fixtures/talk_messages.h"
#include "tools/testing/fuzz.h"

namespace {

class CFuzzHost final : public ITalkWindowHost {
 public:
  const char* GetNameToken() override { return "@N"; }
  const char* GetSpecialActorName() override { return "Someone with a long name"; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // In a block of its own size: the sanitizer sees any read past it.
  const std::vector<u8> bytes(data, data + size);
  CTestHeap heap;
  CTalkMessageTable table;
  table.Init(&heap);
  if (!table.LoadFromBytes(bytes.data(), bytes.size())) return 0;
  CFuzzHost host;
  CTalkMessageWindow window;
  window.SetHost(&host);
  window.Init(&table, &heap);
  window.SetTalk(1, 3);
  u32 sink = 0;
  for (i32 index = 0; index < 200; ++index) {
    window.ShowMessage(index, static_cast<u32>(index) * 37u, index % 7 - 1, index % 20, 1);
    sink += window.GetTextLength();
    const u16 choices[3] = {static_cast<u16>(index), static_cast<u16>(199 - index), static_cast<u16>(index * 3)};
    window.ShowChoices(3, choices);
    window.Update(1.0f / 30.0f, 1.0f / 30.0f);
  }
  window.Term();
  return sink == 0xFFFFFFFFu ? 1 : 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  namespace fx = talv::fixtures;
  return {fx::WriteTalkMessageFile({{"Ana", "Hello, @N."}, {"@N", "[c1]Bye[c0]"}, {"", ""}}),
          fx::WriteTalkMessageFile({{"A", std::string(600, 'x')}})};
}
