// A talk's camera cue list is data: any bytes must load or be refused, and
// jumps and updates over what loaded must stay inside it.
#include <cstring>
#include <vector>

#include "game/event/talk/talk_scene.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CTalkCamera camera;
  camera.Reset();
  CCameraShake shake;
  shake.Enable();
  CTalkCuePlayer cues;
  cues.Init(&camera, &shake);
  if (!cues.Load({data, size})) return 0;
  // Each pass reads its jump id from the group field of a cue record. Group 1 needs size >= 64 and
  // takes bytes 40 and 41. Shorter input falls back to the loop number, so four jumps are still
  // made.
  for (u32 group = 0; group < 4; ++group) {
    u16 id = static_cast<u16>(group);
    if (size >= 16 + 24 * (group + 1)) std::memcpy(&id, data + 16 + 24 * group, 2);
    cues.Jump(id);
    // At most two seconds of play per jump, ended early once the player reports a negative group.
    for (int frame = 0; frame < 60 && cues.GetGroup() >= 0; ++frame) {
      cues.Update(1.0f / 30.0f);
      shake.Update(1.0f / 30.0f);
      camera.Update(1.0f / 30.0f);
    }
  }
  return cues.GetIndex() > cues.GetCount() ? 1 : 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  auto record = [](std::vector<u8>& f, u16 group, i16 kind, u32 mode, f32 value, f32 time) {
    const std::size_t at = f.size();
    // The new bytes are zeroed, so 16 to 23 of each record, which nothing below writes, stay 0.
    f.resize(at + 24, 0);
    std::memcpy(f.data() + at, &group, 2);
    std::memcpy(f.data() + at + 2, &kind, 2);
    std::memcpy(f.data() + at + 4, &mode, 4);
    std::memcpy(f.data() + at + 8, &value, 4);
    std::memcpy(f.data() + at + 12, &time, 4);
  };
  std::vector<u8> f(16, 0);
  record(f, 0, 0, 0, 0.2f, 0.0f);
  for (i16 kind = 1; kind <= 7; ++kind) record(f, 0, kind, 2, 30.0f, 1.0f);
  record(f, 0, 8, 0, 3.0f, 0.0f);
  record(f, 0, 9, 2, 100.0f, 1.0f);
  record(f, 1, 11, 0, 0.0f, 0.0f);
  // Counted from the final size: eleven records make 280 bytes, and (280 - 16) / 24 = 11.
  const u32 count = static_cast<u32>((f.size() - 16) / 24);
  std::memcpy(f.data(), &count, 4);
  return {f};
}
