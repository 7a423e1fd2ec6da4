#pragma once
// The camp menu's tab questions as the progress data asks them: the
// equipment screen's menu entries (their state and news).
#include "game/data/campaign_services.h"

namespace adapters {

// Tab n's state is the equipment menu's entry n state (tabs 0-3), its
// content the entry's news (tabs 0-4).
ICampMenu* CampMenu();

}  // namespace adapters
