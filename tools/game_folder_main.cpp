// talv_game_folder FOLDER: writes a game folder with what start-up reads, on
// which `bash tools/run-game.sh FOLDER` runs the game.
#include <cstdio>

#include "tools/fixtures/game_folder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: talv_game_folder FOLDER\n");
    return 2;
  }
  if (!talv::fixtures::WriteStartupGameFolder(argv[1])) {
    std::fprintf(stderr, "talv_game_folder: could not write the game folder in %s\n", argv[1]);
    return 1;
  }
  return 0;
}
