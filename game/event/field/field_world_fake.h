/*
 * Answers the field side's queries from public members a test sets beforehand, and logs requests
 * in vectors and counters it can read afterwards. Some calls feed later ones: a bound stage part
 * blocks a second bind at its spot and appears in the bound-part list, an effect lives until it is
 * stopped, and the music and duck words read back as last written. Nothing is cleared between
 * calls, so the logs grow for the object's lifetime. Characters and officers are raw pointers,
 * compared but neither owned nor dereferenced here.
 */
#pragma once
// A battle for the field side's tests: the player, camera, stage answers,
// officers by character and the calls made, all plain fields.
#include <map>
#include <utility>
#include <vector>

#include "game/battle/character.h"
#include "game/battle/state/officer_record.h"
#include "game/event/field/field_world.h"

class CFakeFieldWorld final : public IFieldWorld {
 public:
  CCharacter* FirstPlayerCharacter() override { return player; }
  bool GameCameraView(orgl::S_FLOAT_VECTOR4* e, orgl::S_FLOAT_VECTOR4* t) override {
    if (!hasCamera) return false;
    *e = eye;
    *t = target;
    return true;
  }
  f32 CameraObstructionDistance() override { return obstruction; }
  bool HasStage() override { return stage; }
  // The answer is stageHit alone, whatever the segment or the `stage` flag; the end points are
  // logged in either case.
  bool SegmentHitsStage(const orgl::S_FLOAT_VECTOR4& from, const orgl::S_FLOAT_VECTOR4& to) override {
    segments.push_back({from, to});
    return stageHit;
  }
  u32 ActivePlayerSlots() override { return activeSlots; }
  void SyncSceneView(const CSceneCamera&) override { ++syncs; }
  COfficer* OfficerOf(const CCharacter* c) override {
    auto it = officers.find(c);
    return it == officers.end() ? nullptr : it->second;
  }
  // Reverse search of `officers`: with one officer under several characters, the first key in the
  // map's pointer order wins. Keys are const pointers, hence the cast.
  CCharacter* CharacterOf(const COfficer* o) override {
    for (auto& [c, officer] : officers)
      if (officer == o) return const_cast<CCharacter*>(c);
    return nullptr;
  }
  void ClearTroopEventBit(COfficer* o) override { troopBitsCleared.push_back(o); }
  f32 FieldParam(u32 n) override { return n < 18 ? params[n] : 0.0f; }
  // Only an exactly equal position counts as bound; the id is not compared, so one id can hold
  // several parts.
  bool BindStagePart(u32 id, u32, f32 x, f32 z, f32) override {
    for (const Part& p : parts)
      if (p.x == x && p.z == z) return false;  // the nearest part is bound already
    parts.push_back({id, x, z, partRadius});
    return true;
  }
  void SetStagePartState(u32 id, u32 state) override { partStates.push_back({id, state}); }
  u32 BoundStageParts(BoundPart* out, u32 capacity) override {
    u32 n = 0;
    for (const Part& p : parts) {
      if (n == capacity) break;
      out[n++] = {p.id, {p.x, 0.0f, p.z, 1.0f}, p.radius};
    }
    return n;
  }
  EffectHandle PlayGuideEffect(const orgl::S_FLOAT_VECTOR4& at) override {
    effects.push_back({at, true});
    // Runs after the push, so the first effect gets {1, 0} and the second {2, 1}.
    return {static_cast<u32>(effects.size()), static_cast<u32>(effects.size() - 1)};
  }
  bool IsEffectAlive(EffectHandle h) override { return h.index < effects.size() && effects[h.index].alive; }
  // The entry stays in the vector, marked dead, so the indexes in other handles remain valid.
  void StopEffect(EffectHandle h) override {
    if (h.index < effects.size()) effects[h.index].alive = false;
  }
  bool ConvertAreaMapToWorld(f32 x, f32 z, f32* ox, f32* oz) override {
    *ox = x + 1.0f;
    *oz = z + 1.0f;
    return true;
  }
  i32 FindVoice(u32 person, u32 number) override { return person * 1000 + number; }
  void PlayVoice(i32 voice, const CCharacter*) override { voices.push_back(voice); }
  void PlaySe(u32 id) override { ses.push_back(id); }
  // A point at (250, 100, 0) gives x 0.25 and y 0.1; z = 0 still projects, and the camera members
  // play no part.
  bool Project(const orgl::S_FLOAT_VECTOR4& p, f32* x, f32* y, f32* depth) override {
    if (p.z < 0.0f) return false;  // behind the camera
    *x = p.x / 1000.0f;
    *y = p.y / 1000.0f;
    *depth = 0.5f;
    return true;
  }
  bool IsSplitView() override { return false; }
  const char* BattleText(i32) override { return "battle"; }
  u32 BattleTextFlags() override { return battleTextFlags; }
  const char* ConversationText(const CCharacter*, u32 m, u32* voice) override {
    *voice = m == 1 ? 7 : 65535;
    return "hello";
  }

  void ClearPlayerMoveInput() override { ++moveInputClears; }
  void SetInputHold(u32 frames) override { inputHold = frames; }
  u32 SoundDuckWord() override { return duckWord; }
  void SetSoundDuckWord(u32 value) override { duckWord = value; }
  bool NearestStagePartForward(const orgl::S_FLOAT_VECTOR4&, f32, orgl::S_FLOAT_VECTOR4* f) override {
    if (!hasPartForward) return false;
    *f = partForward;
    return true;
  }
  // A slope: the ground rises 0.1 a unit along x.
  f32 TerrainHeight(f32 x, f32) override { return 0.1f * x; }
  void SetPlaceStagePartMarks(const orgl::S_FLOAT_VECTOR4&, bool on) override { marks.push_back(on); }

  i32 PlayingMusic() override { return music; }
  void PlayMusic(u32 track, u32 variant) override { music = static_cast<i32>(track * 10 + variant); }
  // Integer division drops the old variant: 52 with variant 3 becomes 50 + 3 = 53. A variant of 10
  // or more would carry into the track number.
  bool SetMusicVariant(u32 variant) override {
    if (music < 0) return false;
    music = music / 10 * 10 + static_cast<i32>(variant);
    return true;
  }
  i32 music = -1;

  bool hasPartForward = false;
  orgl::S_FLOAT_VECTOR4 partForward{0.0f, 0.0f, 1.0f, 0.0f};
  std::vector<bool> marks;

  u32 moveInputClears = 0, inputHold = 0, duckWord = 0;
  struct Part {
    u32 id;
    f32 x, z;
    f32 radius;
  };
  struct Effect {
    orgl::S_FLOAT_VECTOR4 at;
    bool alive;
  };
  // Copied into each part as it is bound; a later change leaves the parts already bound as they
  // were.
  f32 partRadius = 100.0f;
  u32 battleTextFlags = 0;
  std::vector<Effect> effects;
  CCharacter* player = nullptr;
  bool hasCamera = true;
  orgl::S_FLOAT_VECTOR4 eye{0.0f, 300.0f, -1000.0f, 1.0f}, target{0.0f, 100.0f, 0.0f, 1.0f};
  f32 obstruction = 0.0f;
  bool stage = true;
  bool stageHit = false;
  u32 activeSlots = 1;
  u32 syncs = 0;
  // Words past the six listed are zero.
  f32 params[18] = {200.0f, 90.0f, 500.0f, 0.0f, 3.0f, 5.0f};
  std::map<const CCharacter*, COfficer*> officers;
  std::vector<std::pair<orgl::S_FLOAT_VECTOR4, orgl::S_FLOAT_VECTOR4>> segments;
  std::vector<COfficer*> troopBitsCleared;
  std::vector<Part> parts;
  std::vector<std::pair<u32, u32>> partStates;
  std::vector<i32> voices;
  std::vector<u32> ses;
};
