/*
 * Stands in for the services around the battle load, so a test can script their answers and read
 * back what was called, in order. Most calls build a text entry and pass it to one of two private
 * helpers: one appends it to the log and may raise the load's cancel flag, the other also answers
 * false when that entry is in `failing`. A few calls bypass the helpers and leave counters, copies
 * or nothing at all. Created objects are mostly placeholder pointers, while the stage and the
 * stage map are real ones.
 */
#pragma once
// A battle load host that records every outside call by name and answers
// from files it holds: the battle load's tests and the fixture battle's
// benchmark drive the load through it. Free of the test framework.
#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "game/battle/rules/battle_load_host.h"
#include "game/battle/state/battle_state.h"
#include "game/stage/stage.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_map_slot_test_support.h"

namespace test {

using Log = std::vector<std::string>;

// Records every call by name (sound calls as "sound <call> <value>", text
// banks as "unload bank <n>"); a name in `failing` answers false or null.
class CRecordingHost final : public IBattleLoadHost {
 public:
  // Both heaps are borrowed: they are handed out as they are, and the slot stage map is made and
  // destroyed on `main`, so they must outlive the host's use.
  CRecordingHost(orgl::IMemoryAllocator* main, orgl::IMemoryAllocator* files) : m_main(main), m_files(files) {}

  // Grows until the test clears it; no call here empties it between two loads.
  Log log;
  // Matched against the whole entry, numbers included: "sound 0 429" refuses that one request,
  // while plain "sound" refuses nothing. Calls that only note their entry ignore this set.
  std::set<std::string> failing;
  std::map<u32, std::vector<u8>> fileData;
  // Keyed by the content index alone; the first argument of the read is ignored.
  std::map<u32, std::vector<u8>> extraContent;
  CBackReadMgr* reads = nullptr;
  CBattleMain* cancelOn = nullptr;  // set loadCancel when the named step runs
  // Must equal a full log entry, such as "effect banks"; a prefix does not trigger the cancel.
  std::string cancelStep;
  bool environment = true;
  bool frameMode30 = false;
  u32 partModels = 40;
  u64 portraitImage = 0x100;  // + the slot; 0: no portrait drawn
  // The field points the load handed over, and how.
  std::vector<std::array<u8, 8>> fieldPoints;
  bool fieldPointsFromMap = false;
  // Field point set-ups and teardowns are counted here instead of logged, so Has() finds no entry
  // for them.
  u32 fieldPointSetUps = 0, fieldPointTeardowns = 0;

  orgl::IMemoryAllocator* MainHeap() override { return m_main; }
  orgl::IMemoryAllocator* FileHeap() override { return m_files; }
  // A file that is not held and a held empty file both give 0. The query leaves no log entry.
  u32 FileSize(u32 id) override {
    auto it = fileData.find(id);
    return it == fileData.end() ? 0 : static_cast<u32>(it->second.size());
  }
  // Noted before the lookup, so a refused read shows in the log as well. The buffer must have
  // exactly the stored size, and `failing` has no say here: to make a read fail, leave the file
  // out or change its size.
  bool ReadFile(u32 id, std::span<u8> out) override {
    Note("read " + std::to_string(id));
    auto it = fileData.find(id);
    if (it == fileData.end() || it->second.size() != out.size()) return false;
    std::copy(it->second.begin(), it->second.end(), out.begin());
    return true;
  }
  // Unlike ReadFile, this accepts a buffer larger than the content and logs nothing.
  bool ReadExtraContent(u32, u32 index, std::span<u8> out) override {
    auto it = extraContent.find(index);
    if (it == extraContent.end() || it->second.size() > out.size()) return false;
    // Clears the whole buffer first, so the tail behind shorter content is zero rather than stale:
    // 3 bytes read into 8 leave five zeros.
    std::fill(out.begin(), out.end(), u8{0});
    std::copy(it->second.begin(), it->second.end(), out.begin());
    return true;
  }
  CBackReadMgr* BackReads() override { return reads; }
  void GaugeReset(u32 total) override { Note("gauge reset " + std::to_string(total)); }
  void GaugeBeginSection(u32 weight) override { Note("gauge " + std::to_string(weight)); }
  void GaugeEndSection() override {}
  bool LoadBattleTextGroup() override { return Ok("text group"); }
  void UnloadBattleTextGroup() override { Note("unload text group"); }
  bool LoadTextBank(u32 bank) override { return Ok("bank " + std::to_string(bank)); }
  void UnloadTextBank(u32 bank) override { Note("unload bank " + std::to_string(bank)); }
  void SetSceneDrawParam(u32 a, u32 b) override { Note("draw param " + std::to_string(a) + std::to_string(b)); }
  bool LoadEnvironmentPreset(u32 preset, u32) override { return Ok("preset " + std::to_string(preset)); }
  // A nonzero offset shows only as the suffix " C", without its value: view 0 in mode 3 gives
  // "view 0 mode 3 C". To refuse such a call, `failing` needs the suffix too.
  bool SetupView(u32 view, u32 mode, f32, f32 offset) override {
    return Ok("view " + std::to_string(view) + " mode " + std::to_string(mode) + (offset != 0.0f ? " C" : ""));
  }
  bool SetupActionCamera(u32 p) override { return Ok("action camera " + std::to_string(p)); }
  void DetachViewParts() override { Note("detach view parts"); }
  void SetViewPartDValue(f32 value) override { Note(value == 1.0f ? "part D 1" : "part D 0.008"); }
  bool EnvironmentExists() override { return environment; }
  void SetActionCameraWeaponClass(u32 p, u32 c) override {
    Note("weapon class " + std::to_string(p) + " " + std::to_string(c));
  }
  void InitCameraWork(u32 view, u32 player) override {
    Note("camera work " + std::to_string(view) + " " + std::to_string(player));
  }
  bool ApplyViewLayout(u32 m0, u32 m1, f32 aspect) override {
    // Stored before the answer, so a refused layout also replaces the previous one.
    layout = {m0, m1, aspect};
    return Ok("layout");
  }
  void SetupPostEffects() override { Note("post effects"); }
  // Each texture is the same non-null token, so two successful calls compare equal; the pointer is
  // not a texture to read from.
  void* CreateTexture(std::span<const u8>) override { return Ok("texture") ? &m_token : nullptr; }
  void ReleaseTexture(void*) override { Note("release texture"); }
  u32 StageVariant() override { return 2; }
  u32 LightingByte() override { return lighting; }
  bool FrameModeIs30() override { return frameMode30; }
  i32 DrawItemFromSet(u32) override { return 7; }
  u32 CustomPartModelCount(u32) override { return partModels; }
  CStageMap* CreateStageMap() override {
    Note("create stage map");
    // A real map on the main heap, because the load works on it; a refusal returns before anything
    // is allocated.
    return failing.count("create stage map") ? nullptr : CreateSlotStageMap(m_main);
  }
  void DestroyStageMap(CStageMap*) override {
    Note("destroy stage map");
    // Destroys the map in the slot whatever pointer was passed, on the same heap that made it.
    DestroySlotStageMap(m_main);
  }
  CStage* CreateStage(u32 stage, u32 variant) override {
    // Hands out the host's own stage member. DestroyStage only logs, so a second creation returns
    // the same object with whatever state it has gathered.
    return Ok("create stage " + std::to_string(stage) + " " + std::to_string(variant)) ? &m_stage : nullptr;
  }
  void DestroyStage(CStage*) override { Note("destroy stage"); }
  void RefreshStageId(CStage*, u32 id) override { Note("refresh stage id " + std::to_string(id)); }
  bool StartStageLoad(CStage*, u32) override { return Ok("start stage load"); }
  bool BuildStageMap(CStageMap*, CStage*) override { return Ok("build stage map"); }
  void TakeScenarioObjects(CStage*, u32) override { Note("scenario objects"); }
  bool AttachStageMap(CStage*, CStageMap*) override { return Ok("attach stage map"); }
  // Cannot be refused: the entry is noted and the token returned even if `failing` names it.
  void* CreateStageView(CStage*, u32 view, bool) override {
    Note("stage view " + std::to_string(view));
    return &m_token;
  }
  void DestroyStageView(CStage*, void*) override { Note("destroy stage view"); }
  bool FinishStageObjects(CStage*) override { return Ok("finish objects"); }
  void FillPlayerOverlay(CStage*) override { Note("overlay"); }
  void SetupStageMapAreas(CStageMap*) override { Note("map areas"); }
  bool SetupFieldPoints(std::span<const std::array<u8, 8>> records, bool mapList) override {
    // Copies the records, replacing the previous list, so a test can compare them after the
    // caller's span is gone.
    fieldPoints.assign(records.begin(), records.end());
    fieldPointsFromMap = mapList;
    ++fieldPointSetUps;
    // Looks the name up directly, as this call has no log entry; a refused set-up has still been
    // stored and counted.
    return failing.count("field points") == 0;
  }
  void BindFieldPoints() override { Note("bind field points"); }
  void DestroyFieldPoints() override { ++fieldPointTeardowns; }
  void RefreshStageMapUnits(CStageMap*) override { Note("map units"); }
  bool RestoreStageObjects(CStage*, CStageMap*) override { return Ok("restore stage objects"); }
  void ClearExplorationOverlay() override { Note("clear overlay"); }
  bool EnsureExplorationOverlay() override { return Ok("exploration overlay"); }
  bool CreateCollisionWorld() override { return Ok("create collision"); }
  void DestroyCollisionWorld() override { Note("destroy collision"); }
  f32 GroundHeight(CStage*, f32, f32) override { return 5.0f; }
  CAiSystem* CreateAiSystem() override { return Ok("create ai") ? Token<CAiSystem>() : nullptr; }
  void DestroyAiSystem(CAiSystem*) override { Note("destroy ai"); }
  void UpdateTroopActivation(CAiSystem*) override { Note("troop activation"); }
  void ResetAiTables() override { Note("reset ai tables"); }
  void ResetSpawnGroups() override { Note("reset spawn groups"); }
  void RespawnSpawnGroups(bool restoring) override { Note(restoring ? "respawn restoring" : "respawn"); }
  bool ScenarioHoldsSuspend() override { return false; }
  // Reports success regardless of `failing`.
  bool SpawnAllPlayerForces(bool reset) override {
    Note(reset ? "spawn forces reset" : "spawn forces");
    return true;
  }
  bool PlaceFieldBox(f32, f32, f32, u32, u32) override { return Ok("field box"); }
  bool RestoreWorldObjects() override { return Ok("restore world objects"); }
  bool ConfigureResources() override { return Ok("configure resources"); }
  void RelinkCaches() override { Note("relink"); }
  void RequestSharedCharacterResources() override { Note("shared resources"); }
  bool RegisterPerson(u32 person, u32) override { return Ok("register " + std::to_string(person)); }
  void RegisterMountOrWeapon(u32) override {}
  void RegisterExtraResources(u32) override { Note("extra resources"); }
  bool RegisterPlayerResources() override { return Ok("player resources"); }
  bool LoadRequestedResources() override { return Ok("load resources"); }
  bool LoadParameterFile() override { return Ok("parameter file"); }
  bool IsResourceLoadComplete() override { return Ok("resources complete"); }
  void BindLoadedResources() override { Note("bind"); }
  void SetArchiveModeIdle() override { Note("archive idle"); }
  void ReleaseResourceScratchHeap() override { Note("scratch heap"); }
  bool FinishResourceStart() override { return Ok("finish start"); }
  void ReleaseResourceBattle() override { Note("release resource battle"); }
  void ReleaseResourceBattleState() override { Note("release resource state"); }
  bool LoadEffectBanks() override { return Ok("effect banks"); }
  void ReleaseEffectBanks() override { Note("release effect banks"); }
  bool LoadPlayerIconResources() override { return Ok("player icons"); }
  void PollBattleUiGroups() override { Note("poll ui"); }
  bool LoadCustomModel(u32 p) override { return Ok("custom model " + std::to_string(p)); }
  void ReleaseCustomModel() override { Note("release custom model"); }
  bool InitCustomPortraits() override { return Ok("portraits init"); }
  u64 RenderCustomPortrait(u32 slot, std::span<const u8> unitRecord) override {
    Note("portrait " + std::to_string(slot) + " " + std::to_string(unitRecord.size()));
    // With portraitImage 0 the slot is not added, so slot 1 also gets 0, meaning no portrait,
    // instead of 1. With the default, slot 1 gets 0x101.
    return portraitImage ? portraitImage + slot : 0;
  }
  void ReleaseCustomPortraits() override { Note("release portraits"); }
  void ResumeMusic(i32 track) override { Note("music " + std::to_string(track)); }
  bool Sound(EBattleSound call, u32 value) override {
    // The call is logged by its enum number, so renumbering EBattleSound changes the entries tests
    // compare with.
    return Ok("sound " + std::to_string(static_cast<u32>(call)) + " " + std::to_string(value));
  }
  bool LoadHudResources(EBattleHudList list, std::span<const u32> portraits, std::span<const u32> icons) override {
    // The entry names only the list kind; the ids are kept as copies of the latest call, refused
    // or not.
    hudPortraits.assign(portraits.begin(), portraits.end());
    hudIcons.assign(icons.begin(), icons.end());
    return Ok("hud resources " + std::to_string(static_cast<u32>(list)));
  }
  bool CreateBattleHud(CBattleMain*) override { return Ok("create hud"); }
  bool CreateSubHud(CBattleMain*) override { return Ok("create sub hud"); }
  void DestroySubHud(CBattleMain*) override { Note("destroy sub hud"); }
  void DestroyBattleHud(CBattleMain*) override { Note("destroy hud"); }
  void ConnectBattle(CBattleMain*) override { Note("connect"); }
  void DisconnectBattle() override { Note("disconnect"); }
  void BattleUnloaded() override {}

  struct Layout {
    // These starting values stay until the first ApplyViewLayout call.
    u32 m0 = 9, m1 = 9;
    f32 aspect = 0.0f;
  } layout;
  u32 lighting = 1;
  std::vector<u32> hudPortraits, hudIcons;

  // Compares whole entries: "view 0" does not find "view 0 mode 0". Use With() for a prefix.
  bool Has(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
  // The log entries that start with `prefix`, in order.
  Log With(const std::string& prefix) const {
    Log out;
    for (const std::string& e : log) {
      // Searching backwards from position 0 can match only at the start. The prefix need not end
      // at a word: "gauge" finds both "gauge 5" and "gauge reset 0".
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    }
    return out;
  }

 private:
  void Note(const std::string& entry) {
    log.push_back(entry);
    // Only raises the flag; the current call still finishes and gives its normal answer. Nothing
    // here lowers it again, so a test that reruns the load must reset it.
    if (cancelOn && entry == cancelStep) cancelOn->m_loadCancel = 1;
  }
  bool Ok(const std::string& entry) {
    // Noted before the answer, so a refused step is in the log too and a test can prove it was
    // reached.
    Note(entry);
    return failing.count(entry) == 0;
  }
  // Gives a typed, non-null address for objects the host does not really make. It may be compared
  // and handed back, but not dereferenced as a T.
  template <typename T>
  T* Token() {
    return reinterpret_cast<T*>(&m_token);
  }
  orgl::IMemoryAllocator* m_main;
  orgl::IMemoryAllocator* m_files;
  u64 m_token = 0;
  // A real, empty stage: the battle's real services (the suspend record's
  // stage part) read it.
  CStage m_stage;
};

}  // namespace test
