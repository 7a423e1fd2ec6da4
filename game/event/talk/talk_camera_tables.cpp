// The talk camera's two preset tables: set 1 differs from set 0, sets 2-5
// repeat set 0.
#include "game/event/talk/talk_camera.h"

namespace {

constexpr u32 kSets = kTalkCameraPresetSets;
constexpr u32 kPerSet = kTalkCameraPresetsPerSet;
using Table = TalkCameraTable;

struct SPlacement {
  f32 eye[3];
  f32 target[3];
};

// Every entry built here gets w = 1, a 16 degree field of view and no roll, so placements differ
// only in position.
constexpr STalkCameraRecord Record(const SPlacement& p) {
  return {{p.eye[0], p.eye[1], p.eye[2], 1.0f}, {p.target[0], p.target[1], p.target[2], 1.0f}, 16.0f, 0.0f,
          {0.5f, 0.0f}};
}

// Differs from Record of an empty placement, which would still have w = 1 and a field of view of
// 16.
constexpr STalkCameraRecord kZeroRecord = {{0, 0, 0, 0}, {0, 0, 0, 0}, 0.0f, 0.0f, {0.0f, 0.0f}};

// Entries from zeroFrom on are zeroed in each set, whatever the placement arrays hold. Set 1,
// preset 8 lands at index 1 * 14 + 8 = 22.
constexpr Table Build(const SPlacement (&set0)[kPerSet], const SPlacement (&set1)[kPerSet], u32 zeroFrom) {
  Table t{};
  for (u32 set = 0; set < kSets; ++set)
    for (u32 i = 0; i < kPerSet; ++i)
      t[set * kPerSet + i] = i >= zeroFrom ? kZeroRecord : Record(set == 1 ? set1[i] : set0[i]);
  return t;
}

// A target of zero is the subject's own position, and a positive z puts the eye in front of it.
// The two empty entries keep the array at 14.
constexpr SPlacement kFollowSet0[kPerSet] = {
    {{0, -25, 600}, {0, 0, 0}},  {{500, -25, 300}, {0, 0, 0}},  {{200, -25, 500}, {0, 0, 0}},
    {{-200, -25, 500}, {0, 0, 0}}, {{-500, -25, 300}, {0, 0, 0}}, {{0, 0, 190}, {0, 0, 0}},
    {{100, 0, 190}, {0, 0, 0}},   {{-100, 0, 190}, {0, 0, 0}},   {{0, 0, 350}, {0, 0, 0}},
    {{230, 0, 300}, {0, 0, 0}},   {{-230, 0, 300}, {0, 0, 0}},   {{100, 0, 200}, {-40, 0, 0}},
    {},                           {}};
// Differs from set 0 in presets 1 to 4 and 8 only.
constexpr SPlacement kFollowSet1[kPerSet] = {
    {{0, -25, 600}, {0, 0, 0}},  {{500, -25, 250}, {0, 0, 0}},  {{200, -25, 550}, {0, 0, 0}},
    {{-200, -25, 550}, {0, 0, 0}}, {{-500, -25, 250}, {0, 0, 0}}, {{0, 0, 190}, {0, 0, 0}},
    {{100, 0, 190}, {0, 0, 0}},   {{-100, 0, 190}, {0, 0, 0}},   {{0, 0, 400}, {0, 0, 0}},
    {{230, 0, 300}, {0, 0, 0}},   {{-230, 0, 300}, {0, 0, 0}},   {{100, 0, 200}, {-40, 0, 0}},
    {},                           {}};

// Sideways x values have the opposite sign to the follow offsets of the same preset: preset 1 is
// -380 here and 500 there.
constexpr SPlacement kPresetSet0[kPerSet] = {
    {{0, 140, 500}, {0, 145, 60}},     {{-380, 140, 270}, {0, 145, 60}}, {{-180, 140, 450}, {0, 145, 60}},
    {{180, 140, 450}, {0, 145, 60}},   {{380, 140, 270}, {0, 145, 60}},  {{0, 150, 175}, {0, 150, 60}},
    {{-150, 150, 160}, {0, 150, 60}},  {{150, 150, 160}, {0, 150, 60}},  {{0, 150, 350}, {0, 150, 60}},
    {{-215, 150, 260}, {0, 150, 60}},  {{215, 150, 260}, {0, 150, 60}},  {{-100, 150, 200}, {30, 150, 60}},
    {{-170, 125, 530}, {0, 130, 60}},  {{170, 125, 530}, {0, 130, 60}}};
// Preset 11 matches set 0; the others aim at z = 75 instead of 60.
constexpr SPlacement kPresetSet1[kPerSet] = {
    {{0, 140, 500}, {0, 145, 75}},     {{-470, 140, 170}, {0, 145, 75}}, {{-170, 140, 470}, {0, 145, 75}},
    {{170, 140, 470}, {0, 145, 75}},   {{470, 140, 170}, {0, 145, 75}},  {{0, 150, 175}, {0, 150, 75}},
    {{-150, 150, 160}, {0, 150, 75}},  {{150, 150, 160}, {0, 150, 75}},  {{0, 150, 340}, {0, 150, 75}},
    {{-235, 150, 240}, {0, 150, 75}},  {{235, 150, 240}, {0, 150, 75}},  {{-100, 150, 200}, {30, 150, 60}},
    {{-170, 120, 470}, {0, 135, 75}},  {{170, 120, 470}, {0, 135, 75}}};

constexpr Table kFollowOffsets = Build(kFollowSet0, kFollowSet1, 12);
// Passing kPerSet means no entry is zeroed, so presets 12 and 13 hold real placements here.
constexpr Table kPresets = Build(kPresetSet0, kPresetSet1, kPerSet);

}  // namespace

// constinit requires compile-time initialisation, so start-up code in other sources can already
// read the tables. The extern declarations in the header give these const objects external
// linkage.
constinit const TalkCameraTable TalkCameraFollowOffsets = kFollowOffsets;
constinit const TalkCameraTable TalkCameraPresets = kPresets;
