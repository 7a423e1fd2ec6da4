// talv_game_folder FOLDER [FILE_ID]: writes a game folder with what start-up
// reads (without archive file FILE_ID when given), on which
// `bash tools/run-game.sh FOLDER` runs the game.
#include <cstdio>
#include <cstdlib>

#include "tools/fixtures/game_folder.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: talv_game_folder FOLDER [FILE_ID]\n");
    return 2;
  }
  const u32 omit = argc == 3 ? static_cast<u32>(std::strtoul(argv[2], nullptr, 10)) : 0;
  if (!talv::fixtures::WriteStartupGameFolder(argv[1], omit)) {
    std::fprintf(stderr, "talv_game_folder: could not write the game folder in %s\n", argv[1]);
    return 1;
  }
  return 0;
}
