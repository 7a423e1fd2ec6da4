// talv_game_folder [--boot] FOLDER [FILE_ID]: writes a game folder with what
// start-up reads (with --boot, also what the boot road to the title reads;
// without archive file FILE_ID when given), on which
// `bash tools/run-game.sh FOLDER` runs the game.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/fixtures/game_folder.h"

int main(int argc, char** argv) {
  const bool boot = argc > 1 && std::strcmp(argv[1], "--boot") == 0;
  const int first = boot ? 2 : 1;
  if (argc != first + 1 && argc != first + 2) {
    std::fprintf(stderr, "usage: talv_game_folder [--boot] FOLDER [FILE_ID]\n");
    return 2;
  }
  const char* folder = argv[first];
  const u32 omit = argc == first + 2 ? static_cast<u32>(std::strtoul(argv[first + 1], nullptr, 10)) : 0;
  const bool written = boot ? talv::fixtures::WriteBootGameFolder(folder, omit)
                            : talv::fixtures::WriteStartupGameFolder(folder, omit);
  if (!written) {
    std::fprintf(stderr, "talv_game_folder: could not write the game folder in %s\n", folder);
    return 1;
  }
  return 0;
}
