#pragma once
// The game's data folder and archives, which must be in the current folder
// before anything else starts.
#include <string>
#include <vector>

// "Data/" alone when the folder is missing, else the missing archives
// ("Data/LINKDATA_ENG_A.BIN", ...); empty when everything is there.
std::vector<std::string> FindMissingGameData();
// The folder the game looks in (the current one), as the host names it.
std::string GameDataFolder();
