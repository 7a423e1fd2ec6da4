// Plays arbitrary bytes as an action's sound event list and as the voice
// chance table: every event read lies inside the list, a voice event never
// reads past its list, and picks stay inside the table.
#include <cstring>
#include <memory>
#include <vector>

#include "game/audio/emitters.h"
#include "game/battle/action_record_info.h"
#include "game/battle/character.h"
#include "tools/testing/fuzz.h"

namespace {

class SilentSoundOutput final : public ICharaSoundOutput {
 public:
  u32 Play(u32) override { return 1; }
  u32 Play3d(u32, const orgl::S_FLOAT_VECTOR4&) override { return 1; }
  void SetPitch(u32, f32) override {}
  void SetVolume(u32, f32) override {}
  bool IsListed(u32 id) override { return (id & 1) != 0; }
  S_SE_EMITTER* AcquireEmitter(const orgl::S_FLOAT_VECTOR4&) override {
    S_SE_EMITTER* e = &emitters[next++ % 16];
    std::memset(e, 0, sizeof *e);
    return e;
  }
  void EmitterPlay(S_SE_EMITTER* e, u32 id, bool) override {
    e->id = id;
    e->handle = 1;
  }
  void EmitterStop(S_SE_EMITTER*, u32) override {}
  void PlayGroupSe(u32, u32, u32, f32) override {}
  void PlayGroupSe3d(u32, u32, u32, const CCharacter*, f32) override {}
  void PlayCharacterSe(u32, const CCharacter*) override {}
  EffectHandle PlayEffect(u32) override { return kInvalidEffectHandle; }
  bool IsEffectAlive(EffectHandle) override { return false; }
  void SetEffectPosition(EffectHandle, const orgl::S_FLOAT_VECTOR4&) override {}
  u16 GetWeaponEffectId(u32 kind, u32 variant) override { return static_cast<u16>(kind * 9 + variant); }

  S_SE_EMITTER emitters[16] = {};
  u32 next = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  SilentSoundOutput out;
  ICharaSoundOutput* saved = g_BattleWorldServices.sound;
  g_BattleWorldServices.sound = &out;
  // The list gets its own block so that a read past it is caught.
  const std::vector<u8> events(data + 4, data + size);
  SetCharaVoiceChanceTable(events);
  auto chara = std::make_unique<CCharacter>();
  CCharaVoiceList voices;
  // The running record's sound slots lie in the bytes as in a layout's
  // action buffer, with any count.
  ActionRecord action{};
  action.soundEventCount = static_cast<u16>(data[0] | (data[1] << 8));
  action.soundEvents = events.data();
  chara->m_voiceSet = data[3];
  chara->m_weaponKind = static_cast<i8>(data[3]);
  chara->m_kindFlags = (data[2] & 0x80) ? kCharaKindControlled | (1u << 24) : 0;
  (void)BindActionRecordInfos({&action, 1, events, 0});
  chara->m_action.actionSlots[0].record = &action;
  for (u32 frame = 0; frame < 8; ++frame) {
    chara->m_motionTime = static_cast<f32>(frame) * 0.25f;
    chara->m_sounds.Update(chara.get(), &voices, 0.25f);
  }
  chara->m_stateA |= kCharaStateADefeated;
  chara->m_sounds.Update(chara.get(), &voices, 0.25f);
  voices.StopAll();
  SetCharaVoiceChanceTable({});
  ReleaseActionRecordInfos();
  g_BattleWorldServices.sound = saved;
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::uint8_t> seed = {3, 0, 5, 2};
  const u8 sound[12] = {0, 0, 250, 0, 0, 0, 0, 0, 0, 0, 2, 0};
  const u8 voice[24] = {0xFF, 0xFF, 61, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F};
  seed.insert(seed.end(), sound, sound + 12);
  seed.insert(seed.end(), voice, voice + 24);
  return {seed, {1, 0, 0, 87, 0xFF, 0xFF}};
}
