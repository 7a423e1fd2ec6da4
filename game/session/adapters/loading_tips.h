#pragma once
// The loading tips screen as the game resource manager's screen neighbour:
// made when the manager starts (its failure fails the start) and destroyed
// at the manager's shut-down. The loading flow states reach the screen
// through LoadingTipsScreen while the manager lives.
#include "game/data/resources/resource_services.h"

class CLoadingTipsScreen;

namespace adapters {

IResourceNeighbour* LoadingTipsNeighbour();
// The screen, null while the manager has not started it.
CLoadingTipsScreen* LoadingTipsScreen();

}  // namespace adapters
