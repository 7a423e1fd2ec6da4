#pragma once
// What a test's or benchmark's talk scene answers for the calls it does not
// script: no voice, no character, no texture set.
#include "game/event/talk/talk_cast.h"

namespace test {

class TalkCastSceneDefaults : public ITalkCastScene {
 public:
  bool IsVoicePlaying() override { return false; }
  void AddCharacter(u32) override {}
  CSceneCharaVisual* CreateFromRecord(const CCharaLookRecord*) override { return nullptr; }
  void* LoadTextureSet(u32, u32) override { return nullptr; }
  void ReleaseTextureSet(void*) override {}
  void ApplyTextureSet(CSceneCharaVisual*, void*) override {}
};

}  // namespace test
