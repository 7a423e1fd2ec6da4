// The character choice reads a war record's 14 candidates, leaders and flag
// word, the war's state, the chara byte file's partner keys, the persons'
// groups, the custom chara's class and the voice table: any bytes there
// must fill both pages for both slots with charas 0-69 in display order
// (at most 14 faces), and give every partner pair a voice without reading
// outside a table.
#include <algorithm>
#include <cstring>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/data/war_records.h"
#include "game/menu/battleentry/chara_choice.h"
#include "game/menu/battleentry/free_chara_page.h"
#include "game/menu/battleentry/story_chara_page.h"
#include "game/menu/common/chara_list.h"
#include "game/menu/menu_fuzz_support.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/ui_sheets.h"
#include "tools/fixtures/ui_text.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

constexpr u32 kChoiceFuzzPersonFile = 7479;
constexpr u32 kChoiceFuzzWarFile = 7489, kChoiceFuzzCharaFile = 7480, kChoiceFuzzByteFile = 7494;
constexpr u32 kChoiceFuzzWar = 0;
// The head: war state, offer mode, first choice, goal row.
constexpr std::size_t kChoiceFuzzHead = 4;
constexpr std::size_t kChoiceFuzzWarBytes = 32;  // 14 candidates, 2 leaders (record bytes 8-39)
// Twelve partner keys of one byte for each chara record.
constexpr std::size_t kChoiceFuzzKeyBytes = kCharaRecordCount * 12;
constexpr std::size_t kChoiceFuzzGroups = kCharaRecordCount;
// Two bytes for each voice number of charas 0-68.
constexpr std::size_t kChoiceFuzzVoiceBytes = 2 * 69 * CCharaParamTable::kCharaVoiceCount;

// Set-up shared by the whole run. The fixture vectors hold the unpatched tables, so each input
// patches its own copies and inherits no bytes from the one before.
struct ChoiceFuzzEnvironment {
  ChoiceFuzzEnvironment() {
    device = talv::FuzzGraphicsDevice();
    AddCampaignGameData(source);
    source.Set(kFontFileId, talv::fixtures::WriteFontFile());
    source.Set(kCommonSheetId, talv::fixtures::WriteSheetFile(4, true));
    // Every third entry of the lists below 30 carries format marks, so code that formats menu
    // texts meets both kinds of string.
    const auto text = [](u32 list, u32 entry) { return list < 30 && entry % 3 == 0 ? "%s %d ab" : "cd"; };
    source.Set(g_MainTextBank.GetFileId(), BuildTextBankFile(g_MainTextBank, text));
    source.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, text));
    // Copied after AddCampaignGameData has filled the source and before any input replaces these
    // files.
    fixtureWars = source.Get(kChoiceFuzzWarFile);
    fixtureCharas = source.Get(kChoiceFuzzCharaFile);
    fixturePersons = source.Get(kChoiceFuzzPersonFile);
    SetGameDataFileSource(&source, &mainHeap);
    g_UiServices.mainHeap = &mainHeap;
    // A failed set-up stops the run at once; otherwise the inputs would exercise pages without
    // their texts or tables.
    if (!StartMenuFuzzDrawing() || !g_MenuTextBank.Load() || !g_MenuTextBank.Commit(&mainHeap) ||
        !g_MainTextBank.Load() || !g_MainTextBank.Commit(&mainHeap) || !g_GoalTable.Load() ||
        !g_PersonIndexTable.Load())
      __builtin_trap();
  }
  orgl::CDX11GraphicsDevice* device;
  CTestHeap mainHeap, fileHeap;
  // Takes the address of fileHeap, which is declared before it and so is constructed first and
  // destroyed last.
  CFakeFileSource source{&fileHeap};
  std::vector<u8> fixtureWars, fixtureCharas, fixturePersons;
};

ChoiceFuzzEnvironment& ChoiceEnv() {
  static ChoiceFuzzEnvironment* env = new ChoiceFuzzEnvironment();  // kept to the end: targets may run at exit
  return *env;
}

// Returns exactly length bytes, with zeros for what the input lacks. An input of just the 4 head
// bytes therefore still yields full tables, all zero.
std::vector<u8> ChoiceSlice(const u8* data, std::size_t size, std::size_t at, std::size_t length) {
  std::vector<u8> out(length, 0);
  if (size > at) std::memcpy(out.data(), data + at, std::min(length, size - at));
  return out;
}

// An offer must hold distinct ids within the record range and choosable marks of 0 or 1. The range
// test stands first in the condition, so a bad id traps before it can index seen.
void CheckOffer(const SCharaOffer& offer) {
  if (offer.count > kCharaRecordCount) __builtin_trap();
  bool seen[kCharaRecordCount] = {};
  for (u32 i = 0; i < offer.count; ++i) {
    const u32 c = offer.charas[i];
    if (c >= kCharaRecordCount || seen[c] || offer.choosable[i] > 1) __builtin_trap();
    seen[c] = true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ChoiceFuzzEnvironment& env = ChoiceEnv();
  // The head bytes are read straight from data further down, so they must exist; the later parts
  // go through ChoiceSlice and may be cut short.
  if (size < kChoiceFuzzHead) return 0;
  // The parts follow each other without gaps: war bytes at 4, flags at 36, keys at 38.
  // TalvFuzzSeeds pushes its bytes in this same order, so a change here needs the same change
  // there.
  const std::size_t warAt = kChoiceFuzzHead, flagAt = warAt + kChoiceFuzzWarBytes, keyAt = flagAt + 2;
  const std::size_t groupAt = keyAt + kChoiceFuzzKeyBytes, classAt = groupAt + kChoiceFuzzGroups;
  const std::size_t voiceAt = classAt + 1;

  std::vector<u8> wars = env.fixtureWars;
  const std::vector<u8> warBytes = ChoiceSlice(data, size, warAt, kChoiceFuzzWarBytes);
  const std::vector<u8> flagBytes = ChoiceSlice(data, size, flagAt, 2);
  const u32 record = CWarTable::kWarOffset + 112 * kChoiceFuzzWar;
  // Bytes 8-39 of the 112-byte war record are overwritten, then the flag word at 108; the rest
  // keeps its fixture values.
  std::memcpy(wars.data() + record + 8, warBytes.data(), kChoiceFuzzWarBytes);
  std::memcpy(wars.data() + record + 108, flagBytes.data(), 2);
  env.source.Set(kChoiceFuzzWarFile, wars);
  // This file is made wholly from the input, while the war, person and chara files are fixtures
  // with some bytes replaced.
  env.source.Set(kChoiceFuzzByteFile, ChoiceSlice(data, size, keyAt, kChoiceFuzzKeyBytes));
  std::vector<u8> persons = env.fixturePersons;
  const std::vector<u8> groups = ChoiceSlice(data, size, groupAt, kChoiceFuzzGroups);
  // The group is byte 26 of each 44-byte person record.
  for (u32 p = 0; p < kChoiceFuzzGroups; ++p) persons[44 * p + 26] = groups[p];
  env.source.Set(kChoiceFuzzPersonFile, persons);
  std::vector<u8> charas = env.fixtureCharas;
  // Only the custom chara's class byte is replaced; GetPartnerClass adds 59 to it.
  charas[44 * kCustomChara + 30] = ChoiceSlice(data, size, classAt, 1)[0];
  const std::vector<u8> voices = ChoiceSlice(data, size, voiceAt, kChoiceFuzzVoiceBytes);
  std::memcpy(charas.data() + CCharaParamTable::kCharaVoiceOffset, voices.data(), voices.size());
  env.source.Set(kChoiceFuzzCharaFile, charas);
  // The tables are loaded again so that they take up the new bytes. Loading must succeed whatever
  // the fuzzed fields hold, so a refusal counts as a failure.
  if (!g_WarTable.Load() || !g_WarTable.Setup() || !g_CharaByteTable.Load() || !g_PersonTable.Load() ||
      !g_CharaParamTable.Load())
    __builtin_trap();
  // The raw byte is stored, so states beyond the usual progress values occur too.
  g_WarRecordData.m_wars[kChoiceFuzzWar].state = data[0];
  for (u32 c = 0; c < kRosterCharaCount; ++c) g_RosterData.m_growth[c].m_flags462 = static_cast<u8>(data[1] & 0x04);
  // The ranges reach just past the valid ones: first can be the none id or one above it, and goal
  // can be 32, the first row that does not exist.
  const u32 offerMode = data[1] % 3, first = data[2] % (kCharaRecordCount + 2), goal = data[3] % 33;

  for (u32 slot = 0; slot < 2; ++slot) {
    SCharaOffer offer;
    CollectCharaOffer(kChoiceWar, kChoiceFuzzWar, slot, offerMode, data[0] & 1, first, offer);
    CheckOffer(offer);
    CollectCharaOffer(kChoiceGoal, goal, slot, 0, 0, first, offer);
    CheckOffer(offer);
  }

  // Measured before the pages are made, to be compared once both are destroyed.
  const u64 used = env.mainHeap.GetUsedSize();
  CStoryCharaPage* story = CreateStoryCharaPage(&env.mainHeap);
  CFreeCharaPage* free = CreateFreeCharaPage(&env.mainHeap);
  if (!story || !free) __builtin_trap();
  g_TextPrinter.BeginFrame();
  // The same two pages serve both modes, so goal mode also meets whatever the war left in them.
  for (const u32 mode : {u32{kChoiceWar}, u32{kChoiceGoal}}) {
    const u32 subject = mode == kChoiceWar ? kChoiceFuzzWar : goal;
    // The second chara is the unreduced byte, so the pages must cope with ids up to 255.
    SetupStoryCharaPage(story, mode, subject, first, data[3]);
    SetupFreeCharaPage(free, mode, subject, first, data[3]);
    story->OpenWithParam(0);
    free->OpenWithParam(0);
    for (u32 slot = 0; slot < 2; ++slot) {
      // The lists are filled directly for both slots, whether or not the page would let that slot
      // be chosen.
      story->FillStoryCharaList(slot);
      if (story->charaList->rowCount > CStoryCharaList::kRowCapacity) __builtin_trap();
      free->FillFreeCharaList(slot);
      if (free->charaList->count > kCharaRecordCount) __builtin_trap();
      story->Step(1.0f);
      free->Step(1.0f);
      story->Render(7);
      free->Render(7);
    }
    // Each page is closed before the next mode sets it up and opens it again.
    story->CloseWithResult(2);
    free->CloseWithResult(2);
  }
  // What the pages drew is flushed while they still exist.
  Draw2DFlushLayers(env.device);
  CMenuObject::Destroy(&env.mainHeap, story);
  CMenuObject::Destroy(&env.mainHeap, free);
  // Any byte still in use beyond the earlier figure is a leak by one of the pages.
  if (env.mainHeap.GetUsedSize() != used) __builtin_trap();

  // Both loops include the id one past the last record, so a missing chara and a missing partner
  // are tried as well.
  for (u32 chara = 0; chara <= kCharaRecordCount; ++chara) {
    for (u32 partner = 0; partner <= kCharaRecordCount; ++partner) {
      bool found = false;
      const u32 voice = GetPairVoice(partner, chara, &found);
      // Charas above 68 must leave before the key search, so neither a voice nor a match may be
      // reported.
      if (chara > kChoiceLastVoiced && (voice != kChoiceNoVoice || found)) __builtin_trap();
      if (voice > 65535) __builtin_trap();
    }
  }
  // The record is global, so the fuzzed state is taken back before the next input.
  g_WarRecordData.m_wars[kChoiceFuzzWar].state = 0;
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // War 0 offering charas 3-8 with leaders 3 and 4; chara 5's keys name
  // groups 20 and any special partner; two persons in those groups.
  const auto seed = [](u8 state, u8 mode, u16 flags) {
    // The head: state, offer mode, first choice 5 and goal row 2.
    std::vector<u8> input = {state, mode, 5, 2};
    for (u16 i = 0; i < 16; ++i) {
      // Places 0-5 hold charas 3-8, places 14 and 15 the leaders, and the others 70 for nobody.
      const u16 c = i < 6 ? static_cast<u16>(3 + i) : i == 14 ? 3 : i == 15 ? 4 : 70;
      input.push_back(static_cast<u8>(c));
      input.push_back(static_cast<u8>(c >> 8));
    }
    input.push_back(static_cast<u8>(flags));
    input.push_back(static_cast<u8>(flags >> 8));
    std::vector<u8> keys(kChoiceFuzzKeyBytes, 255);
    // Chara 5 gets one key for an exact class and one for any special class, so both ways of
    // matching are reached.
    keys[12 * 5 + 0] = 20;
    keys[12 * 5 + 1] = 200;
    input.insert(input.end(), keys.begin(), keys.end());
    std::vector<u8> groups(kChoiceFuzzGroups, 111);
    groups[3] = 20;
    groups[4] = 12;
    input.insert(input.end(), groups.begin(), groups.end());
    // The custom chara's class byte: 2 gives partner class 61.
    input.push_back(2);
    for (u32 n = 0; n < kChoiceFuzzVoiceBytes / 2; ++n) {
      // Every fifth voice number is missing, which leads GetPairVoice into its fallback to the
      // default voice.
      const u16 v = n % 5 == 4 ? 65535 : static_cast<u16>(n);
      input.push_back(static_cast<u8>(v));
      input.push_back(static_cast<u8>(v >> 8));
    }
    return input;
  };
  // State 4 is a cleared war and state 1 an uncleared one. The low bit of the state also sets the
  // choosable mode: 1, 0 and 1 for the three seeds.
  return {seed(1, 0, 0x02), seed(4, 2, 0x00), seed(1, 1, 0x01)};
}

// Every input loads four tables and makes, fills and draws two pages.
int TalvFuzzRegressCost() { return 3; }
