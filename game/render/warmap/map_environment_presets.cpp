/*
 * Builds the preset table with starting defaults, overwrites it from a preset file through a fixed
 * list of byte runs, and keeps the process-wide selection that says which preset is current and
 * how far its cross-fade has run. Selecting records the previous and current index and restarts
 * the clock; advancing moves the clock until the duration is reached. Constructing a table also
 * clears the selection, so a preset has to be selected after construction.
 */
#include "game/render/warmap/map_environment_presets.h"

#include <cmath>
#include <cstring>

#include "game/data/game_data_files.h"

SMapPresetSelection g_mapPresetSelection;

namespace {

// Where each run of the preset file goes in the table.
struct SPresetFileRun {
  u32 fileOffset;
  u32 size;
  u32 tableOffset;
};
// Listed in file order, which is not table order: the third run takes file byte 16384 to table
// byte 49664, where the atmosphere starts.
constexpr SPresetFileRun kPresetFileRuns[] = {
    {0, 8192, 0},            {8192, 8192, 8192},       {16384, 9216, 49664},    {25600, 3072, 58880},
    {28672, 36864, 72960},   {65536, 512, 49152},      {66048, 1536, 61952},    {67584, 5376, 63488},
    {72960, 4096, 68864},    {81152, 8192, 16384},     {89344, 8192, 24576},    {97536, 32, 109824},
    {97568, 16384, 32768},   {113952, 3072, 109856},   {117024, 6144, 112928},
};

// Checked at compile time because LoadFromMemory tests only the file size and copies each run
// unchecked.
constexpr bool RunsFit() {
  for (const SPresetFileRun& run : kPresetFileRuns)
    if (run.fileOffset + run.size > kMapPresetFileSize || run.tableOffset + run.size > sizeof(CMapEnvironmentPresets))
      return false;
  return true;
}
static_assert(RunsFit());

constexpr f32 kInstantBlend = 1.1920929e-5f;

}  // namespace

CMapEnvironmentPresets::CMapEnvironmentPresets() {
  // Comes first because the parameter, colour and scene blocks get no other default.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  const orgl::S_FLOAT_VECTOR4 down{0.0f, -1.0f, 0.0f, 0.0f};
  for (SMapLightRecord* set : {mainLights, lightsB, lightsC, lightsD, extraLights0, extraLights1})
    for (u32 i = 0; i < kMapPresetCount; ++i) {
      set[i].direction0 = down;
      set[i].direction1 = down;
      set[i].hemisphereDirection = down;
    }
  for (u32 i = 0; i < kMapPresetCount; ++i) {
    f32* a = atmosphere[i].values;
    a[SMapAtmosphere::kLinearNear] = a[SMapAtmosphere::kHeightNear] = 30.0f;
    a[SMapAtmosphere::kLinearFar] = a[SMapAtmosphere::kHeightFar] = 3000.0f;
    shadowParams[i][0] = 0.004f;
    shadowParams[i][1] = 1.0f;
  }
  for (f32& scale : globalScale) scale = 1.0f;
  g_mapPresetSelection = SMapPresetSelection{};
}

bool CMapEnvironmentPresets::LoadFile(u32 dataId) {
  CDataFile file;
  if (!file.LoadToFileHeap(dataId)) return false;
  const bool loaded = LoadFromMemory(file.GetData(), file.GetSize());
  // The runs are copied out by now, so the buffer goes back whether or not the data was accepted.
  file.Free();
  return loaded;
}

bool CMapEnvironmentPresets::LoadFromMemory(const u8* data, u64 size) {
  // Refused before the first copy, so the table is never left half replaced.
  if (!data || size < kMapPresetFileSize) return false;
  auto* table = reinterpret_cast<u8*>(this);
  for (const SPresetFileRun& run : kPresetFileRuns) std::memcpy(table + run.tableOffset, data + run.fileOffset, run.size);
  return true;
}

f32 SMapPresetSelection::BlendFactor() const {
  const f32 t = blendElapsed / blendDuration;
  // NaN fails both comparisons, so 0 / 0 after an instant switch also gives 1.
  return t >= 0.0f && t <= 1.0f ? t : 1.0f;
}

void SelectMapPreset(u32 group, u32 variant, f32 duration) {
  const i32 preset = static_cast<i32>((group < kMapPresetGroups ? group : 0) * kMapPresetVariants +
                                      (variant < kMapPresetVariants ? variant : 0));
  SMapPresetSelection& s = g_mapPresetSelection;
  // Has to be read before currentPreset is overwritten below.
  s.previousPreset = s.currentPreset != -1 ? s.currentPreset : preset;
  s.currentPreset = preset;
  s.blendElapsed = 0.0f;
  if (std::fabs(duration) < kInstantBlend) {
    s.blending = 0;
    s.blendDuration = 0.0f;
  } else {
    s.blending = 1;
    s.blendDuration = duration;
  }
}

void SelectMapPresetVariant(u32 variant, f32 duration, u32 appearanceSet) {
  const SMapPresetSelection& s = g_mapPresetSelection;
  // Integer division drops the variant: preset 41 gives group 2.
  const u32 group = s.currentPreset != -1 ? static_cast<u32>(s.currentPreset) / kMapPresetVariants : appearanceSet;
  SelectMapPreset(group, variant, duration);
}

void StopMapPresetBlend() {
  g_mapPresetSelection.blending = 0;
  g_mapPresetSelection.blendDuration = 0.0f;
}

void AdvanceMapPresetBlend(f32 dt) {
  SMapPresetSelection& s = g_mapPresetSelection;
  if (!s.blending) return;
  s.blendElapsed += dt;
  if (s.blendElapsed >= s.blendDuration) {
    s.blending = 0;
    s.blendDuration = 0.0f;
  }
}
