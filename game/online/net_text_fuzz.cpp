// Bank texts and names from outside: the formatter copies, never
// interprets, and stays inside its buffer.
#include <cstring>
#include <string>
#include <vector>

#include "game/online/net_text.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

// Both strings go through c_str(), so an embedded zero byte ends them early and size() is then
// only an upper bound.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  talv::FuzzFilePair pair;
  if (!talv::SplitFuzzFilePair(data, size, &pair)) return 0;
  const std::string format(pair.first.begin(), pair.first.end());
  const std::string argument(pair.second.begin(), pair.second.end());
  // Size 1 has room for the terminator alone, 16 forces cuts, and 256 matches the shared buffer.
  for (u32 capacity : {1u, 16u, kNetTextBufferSize}) {
    // The non-zero fill means strlen can stop inside the buffer only at a terminator the formatter
    // wrote.
    std::vector<char> out(capacity, '\x7f');
    FormatNetText(out.data(), capacity, format.c_str(), argument.c_str());
    const size_t length = std::strlen(out.data());
    if (length >= capacity) __builtin_trap();
    if (length > format.size() + argument.size()) __builtin_trap();
  }
  const char* shared = FormatNetTextShared(format.c_str(), argument.c_str());
  if (std::strlen(shared) >= kNetTextBufferSize) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  const auto pair = [](const std::string& a, const std::string& b) {
    return talv::JoinFuzzFilePair({}, std::vector<u8>(a.begin(), a.end()), std::vector<u8>(b.begin(), b.end()));
  };
  // In the third seed the "%s" lies past the cut at 255 characters.
  return {pair("%s joined the room.", "Ilse"), pair("%d %n %s %s %%", "x"), pair(std::string(300, 'w') + "%s", "n"),
          pair("", "")};
}
