#pragma once
// The battle-entry sequence's host (flow state 51): the war map's CMapView
// road (loaded on the scene-loader thread, stepped and drawn on the main
// thread, released at Leave), its icon layer and camera moves, the
// resource manager's capture with its tint, the selection screen's pages
// (war layout, title banner, story and free character pages, chapter
// page) and the battle rules' entry words (the stage-result state).
#include <vector>

#include "platform/types.h"

class IBattleEntryHost;
class CBattleSelectLayout;
class CFreeCharaPage;
class CMapIconLayer;
class CStoryCharaPage;
struct SMenuServices;

namespace adapters {

// The picture files the sequence's Load reads for a war (none: 13 or
// more), by group: the HUD group's sheets, the map-icon group's, the common
// group's title pictures and the war banners (every war's with free
// selection).
struct SBattleEntryPictureFiles {
  std::vector<u32> hud, mapIcons, common, banners;
};
SBattleEntryPictureFiles BattleEntryPictureFiles(u32 war, bool freeSelection);

// The program's host; one for the program's life.
IBattleEntryHost* BattleEntryHost();

// The icon layer while the sequence holds one; null otherwise.
CMapIconLayer* BattleEntryIconLayer();

// The sequence's screen and character pages while it runs (tests and
// diagnostics); null otherwise.
struct SBattleEntryPages {
  CBattleSelectLayout* layout = nullptr;
  CStoryCharaPage* story = nullptr;
  CFreeCharaPage* free = nullptr;
};
SBattleEntryPages BattleEntryPages();

// The selection screen's war map: the map camera's flights and the icons
// (shown flag, focus) over the sequence's icon layer; nothing while there
// is none.
void FillBattleEntryMenuServices(SMenuServices* services);

}  // namespace adapters
