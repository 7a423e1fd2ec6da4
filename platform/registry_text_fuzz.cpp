// The per-user registry file is outside bytes: parsing never crashes, and
// what it keeps formats to text that parses back to the same store.
#include <cstring>
#include <string>

#include "platform/detail/registry_text.h"
#include "platform/registry.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  plat::detail::RegistryStore store;
  plat::detail::ParseRegistryText(data, size, &store);
  const std::string once = plat::detail::FormatRegistryText(store);
  plat::detail::RegistryStore again;
  plat::detail::ParseRegistryText(reinterpret_cast<const u8*>(once.data()), once.size(), &again);
  if (plat::detail::FormatRegistryText(again) != once) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  const char* seeds[] = {
      "[HKEY_CURRENT_USER\\Software\\Vandrel\\Talvaren\\Sound Settings]\n\"BgmVolume\"=dword:0000000f\n"
      "\"SeVolume\"=dword:0000000c\n",
      "; note\r\n[HKEY_CURRENT_USER\\A\\B]\r\n\"T\"=\"x \\\"y\\\" \\\\z\"\r\n\"B\"=hex(3):00,ff,10\r\n"
      "\"E\"=hex(0):\r\n[HKEY_LOCAL_MACHINE\\X]\n\"Ignored\"=dword:00000001\n",
  };
  std::vector<std::vector<std::uint8_t>> out;
  for (const char* s : seeds) out.emplace_back(s, s + std::strlen(s));
  return out;
}
