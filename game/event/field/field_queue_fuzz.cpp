// Field events come from the battle rules, the stage and the handlers: any
// kind, any words, any actor, pushed in any frame, with boxes answered at
// random, must stay inside the queue's sixteen entries and its handler table.
// The head of the input is also read as an offer record.
#include <cstring>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/event/event_services.h"
#include "game/event/field/field_event_queue.h"
#include "game/ui/ui_services.h"
#include "tools/testing/fuzz.h"

namespace {

const std::uint8_t* s_data = nullptr;
std::size_t s_size = 0, s_at = 0;

u8 Next() { return s_at < s_size ? s_data[s_at++] : 0; }

class CFuzzInput final : public IUiInput {
 public:
  S_UI_PAD GetPad(u32 player) override {
    S_UI_PAD pad{};
    if (player != 0) return pad;
    const u8 b = Next();
    pad.pressed = (b & 1 ? kUiButtonDecide : 0u) | (b & 2 ? kUiButtonCancel : 0u) | (b & 4 ? kUiButtonLeft : 0u) |
                  (b & 8 ? kUiButtonRight : 0u);
    return pad;
  }
  void SetPadVibration(u32, u32, u32, f32) override {}
};

FieldEventEntry Decode() {
  FieldEventEntry e;
  e.kind = Next();
  for (u32& a : e.args) a = Next();
  return e;
}

void Noop(CFieldEventQueue&) {}
void PushMore(CFieldEventQueue& q) { (void)q.PushEntry(Decode()); }

// Handlers open boxes, push more entries or do nothing, as the data says.
void Handler(CFieldEventQueue& q, const FieldEventEntry& e) {
  switch (e.args[0] % 4) {
    case 0:
      q.ShowMessage("notice", e.args[1] & 1 ? PushMore : nullptr);
      break;
    case 1:
      q.ShowPrompt("question", PushMore, Noop);
      break;
    case 2:
      for (u32 i = 0; i < e.args[2] % 20; ++i) (void)q.PushEntry(Decode());
      break;
    default:
      break;
  }
}

CTestHeap& Heap() {
  static CTestHeap heap;
  return heap;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  s_data = data;
  s_size = size;
  s_at = 0;
  // The input's head read as an offer record (the table the talk reads).
  SFieldOffer offer;
  if (ReadFieldOffer(data, static_cast<u32>(size), &offer) != (size >= SFieldOffer::kRecordSize)) return 1;
  static CFuzzInput input;
  g_UiServices = {};
  g_UiServices.mainHeap = &Heap();
  g_UiServices.input = &input;
  g_EventServices = {};
  {
    CFieldEventQueue queue;
    for (u32 k = 0; k < CFieldEventQueue::kKindCount; ++k)
      if (k != 28 && k != 32) queue.SetHandler(k, Handler);
    if (!queue.Init(nullptr, &Heap())) return 0;
    for (int frame = 0; frame < 200; ++frame) {
      const u8 pushes = Next() % 4;
      for (u8 i = 0; i < pushes; ++i) (void)queue.PushEntry(Decode());
      queue.Update(1.0f / 60.0f);
      if (queue.GetCount() > static_cast<i32>(CFieldEventQueue::kCapacity) || queue.GetCurrentKind() > 58) return 1;
    }
    queue.Term();
  }
  g_UiServices = {};
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  std::vector<std::uint8_t> burst;
  for (int i = 0; i < 40; ++i) {
    burst.push_back(3);                      // pushes
    burst.push_back(static_cast<u8>(i % 60));  // kind
    for (int a = 0; a < 16; ++a) burst.push_back(static_cast<u8>(i + a));
  }
  seeds.push_back(burst);
  seeds.push_back(std::vector<std::uint8_t>(600, 1));
  return seeds;
}
