// Music tracks from outside bytes: the head check refuses them or leaves a
// pack whose every table read stays inside the pack buffer.
#include <vector>

#include "game/audio/at_pack.h"
#include "tools/fixtures/at_pack.h"
#include "tools/testing/fuzz.h"

namespace {

// Small, so that forged sizes reach the buffer limit too.
constexpr u32 kCapacity = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  COrslStrFile file;
  if (file.OpenMemory(data ? data : reinterpret_cast<const u8*>(""), static_cast<u32>(size), nullptr) !=
      eORSL_STR_FILE_OK)
    return 0;
  std::vector<u8> buffer(kCapacity);
  const i32 kind = ReadPackHead(&file, 0, buffer.data(), kCapacity, nullptr);
  CAtPack pack;
  if (!pack.Open(buffer.data(), kCapacity, kind)) return 0;
  volatile u32 sink = pack.GetLeadMs() + pack.GetExtraLeadMs();
  // Counts are bounded so a forged count does not make one input slow.
  constexpr u32 kMax = 256;
  S_AT_SECTION section;
  for (u32 i = 0; i < kMax && pack.GetSection(i, &section); ++i) {
    S_AT_TRANSITION_LIST list;
    for (u32 l = 0; l < kMax && pack.GetTransitionList(section, l, &list); ++l) {
      S_AT_RULE rule;
      for (u32 r = 0; r < kMax && pack.GetRule(list, r, &rule); ++r) sink = sink + AtRuleQueueFlags(rule.flags);
    }
    // Audio is read through the file, which refuses what lies outside it.
    u8 byte = 0;
    if (file.Read(&byte, 1, section.dataOffset, nullptr) == eORSL_STR_FILE_OK) sink = sink + byte;
  }
  S_AT_NODE node;
  for (u32 i = 0; i < kMax && pack.GetNode(i, &node); ++i) sink = sink + node.id;
  S_AT_CLIP clip;
  for (u32 i = 0; i < kMax && pack.GetClip(i, &clip); ++i) sink = sink + clip.lengthMs;
  sink = sink + static_cast<u32>(pack.FindSection(0));
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  AtSectionPack sections;
  sections.extraLead = 100;
  AtSection a;
  a.id = 1;
  a.audio = {1, 2};
  a.lists = {{1, {{0x100, 0, 500, 0, 100, 100, 0}, {0x4000, 0, 10, 5, 0, 0, 128}}}};
  AtSection b;
  b.id = 2;
  b.lists = {{0xFFFFFFFF, {{0x2000, 0, 1000, 0, 200, 0, 0}}}};
  sections.sections = {a, b};
  AtClipPack clips;
  clips.nodes = {{0, 0xFFFF, 1, -1}, {3, 0, -1, 2}, {4, 0xFFFF, 1, -1}};
  clips.clips = {{{7}, 10, 100}};
  return {MakeAtSectionPack(sections), MakeAtClipPack(clips), {'O', 'g', 'g', 'S'}};
}
