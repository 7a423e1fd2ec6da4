// The field event kinds read conversation tables, battle-event lists, text
// banks and progress entry rows from the data files: any bytes, any kind and
// any words, run through the queue with a director, a fake item page and
// prompts answered at random, must stay inside the tables they read.
#include <cstring>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/event/event_services.h"
#include "game/event/field/event_director.h"
#include "game/event/field/field_event_kinds.h"
#include "game/event/field/field_event_queue.h"
#include "game/event/field/field_world_fake.h"
#include "game/render/scene_camera.h"
#include "game/ui/ui_services.h"
#include "tools/testing/fuzz.h"
#include "game/event/event_role_fakes.h"

using test::s_eventFakes;

namespace {

// The input is borrowed for one run and read through a single cursor that moves forward and stops
// at s_size. The pad, the page, the games and the decoder all draw from it, so the order of their
// calls decides which byte each one gets.
const std::uint8_t* s_data = nullptr;
std::size_t s_size = 0, s_at = 0;

// Past the end it gives zeros, so an entry that the input cuts short still decodes, with zeros in
// place of its missing bytes.
u8 Next() { return s_at < s_size ? s_data[s_at++] : 0; }

// The tables: a length-prefixed block of the input, handed out as every
// table; texts are slices of it that may lack a terminator within reach,
// so they are copied into terminated strings first.
std::vector<u8> s_table;
// The table again as words: a copy and not a cast, so the u16 reads are aligned; an odd last byte
// is dropped.
std::vector<u16> s_words;
std::vector<char> s_text;
u8 s_entry[44];

// Answers turn on the number asked for, so a run meets both present and absent texts and rows
// without spending input on the choice.
class CFuzzData final : public IFieldEventData {
 public:
  const char* FieldText(u32 n) const override { return n % 3 == 0 ? nullptr : s_text.data(); }
  const char* EntryName(u32 n) const override { return n % 2 ? s_text.data() : nullptr; }
  // The count is of whole rows, so a shorter tail of the table is left out; an empty table gives
  // null with a count of 0.
  const u8* ConversationRows(u32, u32* count) const override {
    *count = static_cast<u32>(s_table.size() / kTalkRowSize);
    return s_table.empty() ? nullptr : s_table.data();
  }
  const char* ConversationText(u32, u32 row) const override { return row % 2 ? s_text.data() : nullptr; }
  const u16* BattleTalkRows(u32, u32* count) const override {
    *count = static_cast<u32>(s_words.size() / kBattleTalkWords);
    return s_words.empty() ? nullptr : s_words.data();
  }
  const char* BattleTalkText(u32, u32) const override { return s_text.data(); }
  const u8* ProgressEntryRow(u32 n) const override { return n % 5 ? s_entry : nullptr; }
  u32 PointHeaderWord(u32 n) const override { return n * 7u; }
  const u8* PersonGiftRow(u32 p) const override { return p % 3 ? s_table.data() : nullptr; }
  u8 CharaDataByte(u32 c, u32 n) const override { return static_cast<u8>(c + n); }
  u32 OptionWord(u32 n) const override { return n * 40u; }
} s_fuzzData;

class CFuzzInput final : public IUiInput {
 public:
  // Each poll of player 0 costs one byte, of which the low three bits count: 5 presses decide and
  // left together. Other players read nothing from the input.
  S_UI_PAD GetPad(u32 player) override {
    S_UI_PAD pad{};
    if (player != 0) return pad;
    const u8 b = Next();
    pad.pressed = (b & 1 ? kUiButtonDecide : 0u) | (b & 2 ? kUiButtonCancel : 0u) | (b & 4 ? kUiButtonLeft : 0u);
    return pad;
  }
  void SetPadVibration(u32, u32, u32, f32) override {}
};

// An item page whose results and selected rows the input chooses.
class CFuzzPage final : public IEventFieldPage {
 public:
  bool IsHidden() const override { return hidden; }
  bool IsVisible() const override { return !hidden; }
  void Close() override { hidden = true; }
  void Step(f32) override {}
  void Render(u32) override {}
  u32 RowCount() const override { return 1; }
  // Nothing to free: the page is a static object lent to the queue, and a later create hands out
  // the same one.
  void Release() override {}
  void Open() override { hidden = false; }
  // A byte b with b % 4 == 3 hides the page in the same step that returns its result: 7 hides it
  // and returns 1.
  u32 StepPage(f32) override {
    const u8 b = Next();
    if (b % 4 == 3) hidden = true;
    return b % 3;
  }
  // The selection follows from the cursor's position and spends no byte, so repeated questions
  // agree until something else reads the input.
  u32 SelectedCategory() const override { return s_at % 4; }
  u32 SelectedItem() const override { return static_cast<u32>(s_at * 37 % 300); }
  u32 SelectedCount() const override { return static_cast<u32>(s_at % 9); }
  bool hidden = true;
  void Hide() override {}
} s_page;


// Story games that finish when the input says, with its result and choice
// (choices past the three covers too), and offer a camera now and then.
class CFuzzGame final : public IEventStoryMiniGame {
 public:
  // A step costs one byte for the camera and one for the end, plus two more when the game
  // finishes. The result is then 0 to 5 and the choice 0 to 3.
  void Step(f32) override {
    cameraOn = Next() % 2 == 0;
    if (Next() % 4 != 0) return;
    words.done = 1;
    words.result = Next() % 6;
    words.choice = Next() % 4;
  }
  void Draw(u32) override {}
  SStoryMiniGameWords& Words() override { return words; }
  const CSceneCamera* Camera() const override { return cameraOn ? &camera : nullptr; }
  // Clearing the words lets the same static object be created again later in the run as a game
  // that isn't done.
  void Release() override { words = {}; }
  SStoryMiniGameWords words;
  CSceneCamera camera;
  bool cameraOn = false;
} s_games[3];


// An arg takes two bytes. A first byte below 200 gives a small value, 0 to 255; one of 200 or more
// counts down from the top, so 201 followed by 1 gives 0xFFFFFFFE.
FieldEventEntry Decode() {
  FieldEventEntry e;
  e.kind = Next() % 60;
  e.place = static_cast<i32>(Next() % 80) - 4;  // places past both ends too
  for (u32& a : e.args) a = Next() < 200 ? Next() : 0xFFFFFFFFu - Next();
  return e;
}

// A function static, so the heap outlives each queue and director and is shared by all runs.
CTestHeap& Heap() {
  static CTestHeap heap;
  return heap;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  s_data = data;
  s_size = size;
  s_at = 0;
  // The first byte asks for up to 1020 table bytes and the copy is cut to what is left: 12 asks
  // for 48, but takes 20 when only 20 remain.
  const std::size_t tableSize = static_cast<std::size_t>(Next()) * 4;
  s_table.assign(data + s_at, data + s_at + std::min(tableSize, size - s_at));
  s_at += s_table.size();
  s_words.resize(s_table.size() / 2);
  if (!s_words.empty()) std::memcpy(s_words.data(), s_table.data(), s_words.size() * 2);
  s_text.assign(s_table.begin(), s_table.end());
  // The terminator also means that an empty table still gives a valid empty string.
  s_text.push_back(0);
  for (u8& b : s_entry) b = Next();
  static CFuzzInput input;
  g_UiServices = {};
  g_UiServices.mainHeap = &Heap();
  g_UiServices.input = &input;
  s_eventFakes.Reset();
  s_eventFakes.persons.fieldEventData = []() -> const IFieldEventData* { return &s_fuzzData; };
  s_eventFakes.fieldPages.createItemListPage = []() -> IEventFieldPage* { return &s_page; };
  // A number from 1 to 3 still fails when its byte is a multiple of 8, which tests a game that
  // can't be made. Other numbers fail without reading a byte.
  s_eventFakes.storyMiniGames.create = [](u32 n) -> IEventStoryMiniGame* {
    return n >= 1 && n <= 3 && Next() % 8 != 0 ? &s_games[n - 1] : nullptr;
  };
  g_EventServices.fieldPages = &s_eventFakes.fieldPages;
  g_EventServices.storyMiniGames = &s_eventFakes.storyMiniGames;
  // The games and the page are static and keep their state after a run, so finished words and an
  // open page from the previous input are cleared here.
  for (CFuzzGame& g : s_games) g.words = {};
  s_page.hidden = true;
  CFakeFieldWorld world;
  CCharacter first, second;
  world.player = &first;
  CEventDirector* director = CEventDirector::Create(&Heap(), world);
  if (!director) return 0;
  if (!director->Init(&Heap())) {
    CEventDirector::Destroy(director);
    return 0;
  }
  g_pEventDirector = director;
  {
    // The inner block ends the queue's life before the director it points to is destroyed.
    CFieldEventQueue queue;
    if (!queue.Init(nullptr, &Heap())) return 0;
    queue.SetDirector(director);
    // The run ends when the input is used up; the 200 frames bound a long one.
    for (int frame = 0; frame < 200 && s_at < s_size; ++frame) {
      const u8 pushes = Next() % 3;
      for (u8 i = 0; i < pushes; ++i) (void)queue.PushEntry(Decode());
      if (Next() == 0xA5) field_kinds::PushItemObtained(queue, Next() * 2u, Next());
      queue.Update(1.0f / 60.0f);
      director->Update(1.0f / 60.0f);
      // Push results are ignored, so a refused entry is no failure; a count above the capacity is.
      if (queue.GetCount() > static_cast<i32>(CFieldEventQueue::kCapacity)) return 1;
    }
    queue.Term();
  }
  // The global is cleared first, so nothing can reach the director through it while it is
  // destroyed.
  g_pEventDirector = nullptr;
  CEventDirector::Destroy(director);
  g_EventServices = {};
  g_UiServices = {};
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  std::vector<std::uint8_t> s;
  s.push_back(12);  // 48 table bytes: four 12-byte rows
  for (u8 id : {1, 1, 2, 3})
    for (u8 b : {id, u8{0}, u8{5}, u8{0}, u8{204}, u8{255}, u8{1}, u8{0}, u8{2}, u8{0}, u8{0}, u8{0}}) s.push_back(b);
  // As many bytes as s_entry holds. The two sizes must stay equal, or all that follows is read
  // shifted.
  for (int i = 0; i < 44; ++i) s.push_back(static_cast<u8>(i));
  for (int k = 0; k < 58; ++k) {
    s.push_back(1);
    s.push_back(static_cast<u8>(k));
    for (int a = 0; a < 16; ++a) {
      s.push_back(10);
      s.push_back(static_cast<u8>(a == 0 ? 1 : a));
    }
    s.push_back(1);
  }
  seeds.push_back(s);
  // With all sevens the table is 28 bytes and each frame pushes one entry of kind 7 at place 3,
  // while a pad poll presses all three buttons.
  seeds.push_back(std::vector<std::uint8_t>(800, 7));
  return seeds;
}
