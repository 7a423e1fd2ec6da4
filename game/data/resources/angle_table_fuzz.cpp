// Arbitrary bytes as the angle table (file 9484): the conversion refuses the
// table and leaves it unchanged, or converts it without reading or writing
// outside it.
#include <cstring>
#include <vector>

#include "game/data/resources/game_resource_manager.h"
#include "tools/fixtures/angle_table.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so that a read past the table is caught.
  std::vector<u8> table(data, data + size);
  const std::vector<u8> before = table;
  if (!ConvertAngleTable(table.data(), table.size()) && table != before) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  namespace fx = talv::fixtures;
  return {fx::WriteAngleTable({{{90.f, 45.f, -30.f}, {1.f, 2.f, 3.f}}, {}, {{360.f, 0.f, 180.f}}}),
          fx::WriteAngleTable({}), fx::WriteAngleTable({{}})};
}
