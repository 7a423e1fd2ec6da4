// Reads arbitrary event files and battle line files into the text manager
// and fetches every entry of every store through every formatter: no read
// may leave the copies, and a refused file leaves its store empty.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/battle/rules/battle_text.h"
#include "game/battle/rules/battle_text_test_support.h"
#include "game/battle/rules/rules_role_fakes.h"
#include "game/battle/rules/rules_services.h"
#include "game/data/fake_file_source.h"
#include "tools/testing/fuzz.h"
#include "game/battle/rules/battle_event_slots_test_support.h"

namespace {

// Lives as a function static, so the heap, the name fakes and the one bank last for the whole run.
// g_BattleRulesServices keeps a pointer to `names`, which therefore has to outlive each fetch.
struct TextFuzzWorld {
  CTestHeap heap;
  test::RulesNamesFake names;
  TextFuzzWorld() {
    names.personName = [](u32, u32, char* out, u32 size) { std::snprintf(out, size, "Name"); };
    names.playerName = [](u32, u32, char* out, u32 size) { std::snprintf(out, size, "Player"); };
    names.charaName = [](u32, char* out, u32 size) { std::snprintf(out, size, "Chara"); };
    g_BattleRulesServices.names = &names;
    // The group is the person number itself, so the persons 0, 7, ... 161 asked for in FetchLines
    // reach groups on both sides of kPersonGroupMax (111).
    test::PersonsFake(g_BattleRulesServices).personGroup = [](u32 person) { return person; };
    if (!::test::InstallBattleTextManager(&heap) || !g_pBattleTextManager->AllocBanks(1)) std::abort();
  }
};

TextFuzzWorld& TextWorld() {
  static TextFuzzWorld world;
  return world;
}

// Asked for whatever count a list claims, so short lists are also read past their last entry.
constexpr u32 kProbeEntries = 24;

// Null passes, because FetchMessage sets second.text to null when a message has no second part.
void CheckTerminated(const char* text, u32 size) {
  if (text && !std::memchr(text, 0, size)) std::abort();
}

void FetchBank(const CBattleTextManager& m) {
  char a[96], b[96], c[96];
  for (u32 e = 0; e < kProbeEntries; ++e) {
    SBattleTextMessage msg;
    msg.entry = e;
    // Odd entries drop newlines and even ones keep them, so both settings run in one pass.
    msg.dropNewlines = e & 1;
    msg.main = {a, sizeof(a)};
    msg.second = {b, sizeof(b)};
    msg.third = {c, sizeof(c)};
    if (m.FetchMessage(msg, 0)) {
      CheckTerminated(a, sizeof(a));
      CheckTerminated(msg.second.text, sizeof(b));
      if (msg.mapRefs.count > kMapRefMax) std::abort();
    }
    SBattleTextContext ctx;
    ctx.entry = e;
    ctx.out = {a, sizeof(a)};
    if (m.FetchNumberedLine(ctx, 0)) CheckTerminated(a, sizeof(a));
    SSpeakerLine line;
    line.entry = e;
    line.out = {b, sizeof(b)};
    if (m.FetchSpeakerLine(line, 0)) CheckTerminated(b, sizeof(b));
    if (m.FetchDialogueLine(line, 0)) CheckTerminated(b, sizeof(b));
  }
  // The last record must exist and the one after it must not. Testing n first keeps n - 1 from
  // wrapping when the table is empty.
  const u32 n = m.GetDialogueRecordCount(0);
  if (n > kDialogueRecordMax || (n && !m.GetDialogueRecord(n - 1, 0)) || m.GetDialogueRecord(n, 0)) std::abort();
}

void FetchLines(const CBattleTextManager& m) {
  char out[96];
  const char* args[3] = {"one", "two", "three"};
  for (u32 kind = 0; kind < 4; ++kind) {
    for (u32 e = 0; e < kProbeEntries; ++e) {
      SBattleLineRequest r;
      r.kind = kind;
      r.entry = e;
      r.person = e * 7;
      // Only the first three arguments are set; a tag naming a later one meets a null pointer.
      for (u32 i = 0; i < 3; ++i) r.args[i] = args[i];
      r.out = {out, sizeof(out)};
      if (m.FetchLine(r)) CheckTerminated(out, sizeof(out));
    }
  }
}

}  // namespace

// The first byte picks the loader, odd for a line file and even for an event file, and the rest is
// the file. The manager carries over from one input to the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TextWorld();
  CBattleTextManager& m = *g_pBattleTextManager;
  if (size < 1) return 0;
  const std::span<const u8> file(data + 1, size - 1);
  if (data[0] & 1) {
    // After a refusal, entry 0 of each of the four kinds must fail, even if an earlier input had
    // loaded good blocks.
    if (!m.LoadLineBlocks(file)) {
      SBattleLineRequest r;
      char out[8];
      r.out = {out, sizeof(out)};
      for (r.kind = 0; r.kind < 4; ++r.kind)
        if (m.FetchLine(r)) std::abort();
    }
    FetchLines(m);
  } else {
    // The fetches run after a refusal too, on the emptied bank.
    if (!m.LoadBank(file, 0) && m.GetDialogueRecordCount(0) != 0) std::abort();
    FetchBank(m);
  }
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using ::test::BuildTextList;
  // The lists stand for sections 0 to 3: numbered lines, speaker lines, messages and dialogue
  // lines.
  std::vector<u8> bank = ::test::BuildEventFile(
      {BuildTextList({"0042[CP][0012] ahead\xEF\xBC\xA0" "3"}), BuildTextList({"[1203]Hello\xEF\xBC\xA0" "120"}),
       BuildTextList({"[3][7]Hold [PL][0002]\xEF\xBC\xA0" "b\xEF\xBC\xA0" "c\xEF\xBC\xA0<4|9>\xEF\xBC\xA0" "120",
                      "[FIRST][UT][0200] [AG][0002] [PY][0000] [GT][0004]\n"}),
       BuildTextList({"[9]Line one"}), BuildTextList({"x"})},
      {SDialogueRecord{1, 2, 3, {4, 5, 6, 7}}});
  // The selector byte: 0 sends this seed to LoadBank, the 1 below sends the other to
  // LoadLineBlocks.
  bank.insert(bank.begin(), 0);
  std::vector<u8> lines = ::test::BuildLineFile(
      {BuildTextList({"0012[AG][0001] won [SD][0001]\xEF\xBC\xA0" "2"}), BuildTextList({"[WA][0000]"}),
       BuildTextList({"0003[PT][0001]"}),
       ::test::BuildListOfLists({BuildTextList({"Mine\xEF\xBC\xA0" "77"}), BuildTextList({"Two"})})});
  lines.insert(lines.begin(), 1);
  return {bank, lines};
}
