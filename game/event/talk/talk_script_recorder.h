/*
 * Lets the runner work without a scene or devices: it reads and writes the same STalkScriptWords
 * that a test sees in `words`, while calls that would reach a device only leave a record. A test
 * sets inputs such as step in `words`, runs the script, then compares the lists and last values.
 * Nothing is cleared between runs, so the lists grow in call order over the object's life.
 */
#pragma once
// A talk-script host for tests and the fuzzer: keeps the scene's words as
// the talk scene would and records every operation asked of it.
#include <string>
#include <vector>

#include "game/event/talk/talk_script.h"

namespace talv::testing {

class RecordingTalkScriptHost : public ITalkScriptHost {
 public:
  struct Vibration {
    u32 motor, frames;
    f32 strength;
  };
  struct Fade {
    bool out;
    u32 colour;
    f32 seconds;
    bool layer7;
  };

  STalkScriptWords& Words() override { return words; }
  void ChangePlace(u32 place) override { places.push_back(static_cast<i32>(place)); }
  void RequestPlace(u32 place, u32 variant) override {
    requestedPlace = static_cast<i32>(place);
    requestedVariant = static_cast<i32>(variant);
  }
  void AddCharacter(u32 person) override {
    // The twenty-first character and later ones are dropped. There is no check for a repeat, so a
    // person added twice takes two entries.
    if (words.characterCount < 20) words.characterIds[words.characterCount++] = static_cast<i32>(person);
  }
  void SetCharacterFlag(u32 person, u32 flag) override {
    // Every entry with this id gets the flag; an id that was not added changes nothing.
    for (u32 i = 0; i < words.characterCount; ++i)
      if (words.characterIds[i] == static_cast<i32>(person)) words.characterFlags[i] = flag;
  }
  void AddActorSlot(u32 actor) override { actorSlots.push_back(actor); }
  void ApplyDefaultMotion(u32 actor) override { defaultMotions.push_back(actor); }
  void AddAmbientSound(u32 id) override { ambient.push_back(id); }
  void SetOrigin(f32 x, f32 y, f32 z, f32 yaw) override {
    origin[0] = x, origin[1] = y, origin[2] = z, origin[3] = yaw;
    words.originYaw = yaw;
  }
  void SetBackdrop(i32 value) override {
    // The last value tells what is set now; the list tells which commands ran and in what order.
    backdrop = value;
    backdrops.push_back(value);
  }
  void SetLightDirection(i32 index, f32 x, f32 y, f32 z, f32 w) override {
    lightIndex = index;
    light[0] = x, light[1] = y, light[2] = z, light[3] = w;
  }
  void SetPendingWord(i32 value) override { pendingWord = value; }
  void SetShakePreset(i32 preset) override { shake = preset; }
  void JumpCue(u32 group) override { cues.push_back(group); }
  u32 PlaySound(u32 id) override {
    sounds.push_back(id);
    // The handle differs from the id, so a test can tell which of the two comes back to StopSound:
    // sound 642 gives handle 1642.
    return 1000 + id;
  }
  void StopSound(u32 handle) override { stoppedSounds.push_back(handle); }
  void StopAllSounds() override { ++stopAll; }
  void Vibrate(u32 motor, u32 frames, f32 strength) override { vibrations.push_back({motor, frames, strength}); }
  void ScreenFade(bool out, u32 colour, f32 seconds, bool layer7) override {
    fades.push_back({out, colour, seconds, layer7});
  }
  void CaptureCrossFade(f32 seconds) override { crossFades.push_back(seconds); }
  void CancelVoice() override { ++voiceCancels; }
  void SetVoice(i32 voice) override { voices.push_back(voice); }

  STalkScriptWords words;
  std::vector<i32> places;
  // -1 means no request was made, which keeps a request for place 0 apart from none.
  i32 requestedPlace = -1, requestedVariant = -1;
  std::vector<u32> cues, actorSlots, defaultMotions, ambient, sounds, stoppedSounds;
  std::vector<i32> voices, backdrops;
  std::vector<f32> crossFades;
  std::vector<Vibration> vibrations;
  std::vector<Fade> fades;
  f32 origin[4] = {};
  f32 light[4] = {};
  i32 lightIndex = -1, backdrop = -1, pendingWord = -1, shake = -1;
  int stopAll = 0, voiceCancels = 0;
};

}  // namespace talv::testing
