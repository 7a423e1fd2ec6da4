// Music tracks from outside bytes: the head check refuses them or leaves a
// pack whose every table read stays inside the pack buffer.
#include <algorithm>
#include <vector>

#include "game/audio/at_pack.h"
#include "game/audio/at_schedule.h"
#include "tools/fixtures/at_pack.h"
#include "tools/testing/fuzz.h"

namespace {

// Small, so that forged sizes reach the buffer limit too.
constexpr u32 kCapacity = 4096;

// Takes every segment and reports the positions the input's last bytes give.
class CFakeEngine final : public IAtScheduleEngine {
 public:
  explicit CFakeEngine(i32 position) : m_position(position) {}
  i32 GetSegmentPosition(u32) override { return m_position; }
  bool IsQueued(u32 id) override { return id != 0 && id <= m_next; }
  bool CanQueue() override { return true; }
  bool IsIdle() override { return false; }
  u32 QueueSegment(u32, u64, u64, i32, u32, u32, u32, u32, u32, u32, u32, u32) override { return ++m_next; }
  u32 QueueClip(u64, u64, u32, u32, u32, u32) override { return ++m_next; }
  bool ReplaceFollowing(u32, u64, u64, u32, u32, u32, u32) override { return true; }

 private:
  i32 m_position;
  u32 m_next = 0;
};

// One section step from each section to each other's id, and clip walks,
// over the fuzzed tables.
void Schedule(const CAtPack& pack, const std::uint8_t* data, std::size_t size) {
  const u32 tail = size >= 4 ? u32{data[size - 1]} | u32{data[size - 2]} << 8 | u32{data[size - 3]} << 16 : 0;
  CFakeEngine engine(static_cast<i32>(tail));
  S_AT_SCHEDULE s{};
  AtScheduleBegin(&s, 2);
  s.randomSeed = tail;
  s.blockFlags = (tail & 3) << 14;
  s.startPosition = tail;
  constexpr u32 kSteps = 8;
  if (pack.GetKind() == eAT_PACK_SECTIONS) {
    S_AT_SECTION section;
    for (u32 i = 0; i < kSteps && pack.GetSection(i % std::max(pack.GetSectionCount(), 1u), &section); ++i) {
      s.sectionId = section.id;
      if (AtSectionStep(&s, pack, engine) == E_AT_STEP::Ended) break;
      // Keep one layer free so the next step schedules a transition.
      if (AtCurrentLayer(s) >= 0 && s.order[1] >= 0) {
        s.layers[s.order[0]] = {};
        s.order[0] = s.order[1];
        s.order[1] = -1;
      }
    }
  } else {
    S_AT_NODE node;
    for (u32 i = 0; i < kSteps; ++i) {
      s.sectionId = pack.GetNode(i % std::max(pack.GetNodeCount(), 1u), &node) ? node.id : tail;
      if (AtClipStep(&s, pack, engine) == E_AT_STEP::Ended) break;
      AtScheduleBegin(&s, 2);
      s.walkNode = static_cast<i32>(i);
    }
    volatile i32 reached = AtWalkClips(pack, tail % std::max(pack.GetNodeCount(), 1u), tail & 0xFFFF);
    (void)reached;
  }
}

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
  Schedule(pack, data, size);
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
