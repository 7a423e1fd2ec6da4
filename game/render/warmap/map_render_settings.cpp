/*
 * Makes, fills and frees the single settings record on the game data heap. The global pointer is
 * set after the record is filled, and ApplyMapMode is a separate step for after Create.
 */
#include "game/render/warmap/map_render_settings.h"

#include <new>

#include "game/data/game_data_files.h"
#include "game/render/warmap/map_block_grid.h"

CMapRenderSettings* g_pMapRenderSettings = nullptr;

bool CMapRenderSettings::Create() {
  if (g_pMapRenderSettings) return true;
  orgl::IMemoryAllocator* heap = GetGameDataMainHeap();
  if (!heap) return false;
  void* block = heap->Alloc(sizeof(CMapRenderSettings), &orgl::kAllocInfoGame);
  if (!block) return false;
  auto* settings = new (block) CMapRenderSettings();
  settings->SetDefaults();
  settings->allocator = heap;
  // Must follow SetDefaults, which puts shadowsEnabled back to 0.
  settings->shadowsEnabled = 1;
  SetMapGridConstants();
  g_pMapRenderSettings = settings;
  return true;
}

void CMapRenderSettings::Destroy() {
  CMapRenderSettings* settings = g_pMapRenderSettings;
  if (!settings) return;
  // Read out first, because the allocator pointer lives in the record being destroyed.
  orgl::IMemoryAllocator* heap = settings->allocator;
  settings->~CMapRenderSettings();
  heap->Free(settings);
  g_pMapRenderSettings = nullptr;
}

void CMapRenderSettings::SetDefaults() {
  shadowsEnabled = 0;
  fogMode = 1;
  sceneShadows = 1;
  lineShadows = 1;
  effectFlag = 1;
  nearClip = 30.0f;
  farClip = 3500.0f;
  value108 = 0;
  count116 = 0;
  shadowsSuppressed = 0;
  frameDraw = 0;
}

void CMapRenderSettings::ApplyMapMode() {
  // shadowsEnabled and the allocator are left as they are, so the choice made by Create survives.
  fogMode = 2;
  sceneShadows = 1;
  lineShadows = 1;
  effectFlag = 1;
  nearClip = 3.0f;
  farClip = 6000.0f;
  value108 = 0;
  count116 = 12;
  shadowsSuppressed = 0;
  frameDraw = 1;
}
