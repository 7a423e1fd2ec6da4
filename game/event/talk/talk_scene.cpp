/*
 * Runs one talk from load to closing fade. Load reads the script and then the files of the places
 * and persons the script names, so binding the runner comes before those loads. UpdateOnce then
 * moves cues, cameras, cast and window, lets Advance decide whether the script may take a step,
 * and lets StepTalk move between fades, place changes and closing. The script acts back on the
 * scene through its operation methods and the shared m_words. The file bytes stay owned by the
 * scene until Unload, since the runner and the cue player are handed pointers into them.
 */
#include "game/event/talk/talk_scene.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/maths.h"
#include "engine/core/resource.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture_set.h"
#include "game/battle/model/scene_chara_visual.h"
#include "game/effect/figure_plane_manager.h"
#include "game/effect/post_effect_controller.h"
#include "game/render/view_passes.h"
#include "game/ui/ui_services.h"
#include "game/data/game_data_files.h"
#include "game/event/scene/event_scene.h"
#include "game/render/battle_view.h"
#include "platform/saturate.h"

using orgl::S_FLOAT_VECTOR4;

// Carries the player's auto mode from one talk to the next: the constructor copies it and Unload
// writes it back.
u32 g_talkAutoMode = 0;
CTalkScene* CTalkScene::s_instance = nullptr;

namespace {

constexpr u32 kViewWidth = 1920;
constexpr u32 kViewHeight = 1080;
constexpr u32 kDrawPassMask = 63;
// Stages 75-120 carry no effect bank of their own.
constexpr u32 kFirstBanklessStage = 75, kLastBanklessStage = 120;
// Extra model ids of a person's attachments from here on are not models.
constexpr u16 kExtraModelLimit = 1588;
// The three 116-byte mask-layer records of an environment block: their
// first two floats are cleared for a talk's place.
constexpr u32 kMaskLayerRecordFloats = 29;
constexpr f32 kTalkZeroFar = 280000.0f;

// The talk record's preset block: variant + 4 x group, a group of 15 or more
// counting as 0 and a block past the 60 records as 0.
u32 PresetBlock(const STalkRecord& r) {
  // With four variants, variant 2 of group 5 is block 22, and variant 3 of group 14 is 59, the
  // last. SetupLighting splits the number again by dividing by the variants.
  const u32 group = r.presetGroup >= kEnvironmentTimeSlots ? 0 : r.presetGroup;
  const u32 block = r.presetVariant + kEnvironmentVariants * group;
  return block >= kEnvironmentBlockRecords ? 0 : block;
}

template <typename T>
T Read(const u8* p) {
  // Copies instead of casting the pointer, because a field inside file bytes need not be aligned
  // for its type.
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

constexpr f32 kDegrees = 0.017453292f;
constexpr u32 kEnvOffsetFloats[] = {241, 242, 420, 421};

// Frees a block the file source made.
void FreeFile(u8* block) {
  if (!block) return;
  // The block has to go back to the heap of the source that made it, not to the main heap.
  if (IGameDataFileSource* source = GetGameDataFileSource())
    if (orgl::IMemoryAllocator* heap = source->GetFileHeap()) heap->Free(block);
}

// The caller owns the returned block and gives it back through FreeFile. Without a source the size
// is left untouched, so callers start it at zero.
u8* LoadFile(u32 id, u32* size) {
  IGameDataFileSource* source = GetGameDataFileSource();
  if (!source) return nullptr;
  *size = 0;
  return static_cast<u8*>(source->LoadLinkDataFile(id, nullptr, size, false));
}

// A positive angle turns +z towards +x: (0, 0, 1) turned by 90 degrees becomes (1, 0, 0). The w
// component passes through.
S_FLOAT_VECTOR4 RotateY(const S_FLOAT_VECTOR4& v, f32 radians) {
  const f32 c = std::cos(radians), s = std::sin(radians);
  return {v.x * c + v.z * s, v.y, v.z * c - v.x * s, v.w};
}

}  // namespace

// ---- environment offset

f32 GetPlaceEnvOffset(u32 place) {
  switch (place) {
    case 50: return 3000.0f;
    case 51: return -1000.0f;
    case 52: return 4060.0f;
    case 60: return -400.0f;
    case 61: return 1220.0f;
    case 63: return -400.0f;
    default: return 0.0f;
  }
}

void CEnvOffsetModifier::Apply(EnvModifierBlock block) const {
  if (!enabled) return;
  const f32 offset = GetPlaceEnvOffset(place);
  // The offset is added to what the block holds, so applying it twice to one block would shift it
  // twice. ChangePlace copies a fresh block before it applies this.
  for (u32 k : kEnvOffsetFloats) block[k] += offset;
}

const STalkRecord* FindTalkRecord(const CTalkPersonTable& table, u32 talk) {
  return reinterpret_cast<const STalkRecord*>(table.GetRecord(CTalkPersonTable::eTALKS, talk));
}

// ---- cue player

void CTalkCuePlayer::Clear() {
  // Forgets the records without freeing them, as the file block belongs to the caller.
  m_records = nullptr;
  m_count = 0;
  m_index = 0;
  m_group = -1;
  m_wait = 0.0f;
}

// Keeps a pointer into the given bytes, so the file must outlive the player or Clear must run
// first, as Unload does. A refused file leaves the player empty.
bool CTalkCuePlayer::Load(std::span<const u8> file) {
  Clear();
  if (file.size() < kHeaderSize) return false;
  const u64 count = Read<u32>(file.data());
  // Dividing the room that is left, instead of multiplying the count, means a huge count word
  // cannot overflow the check.
  if (count > (file.size() - kHeaderSize) / kRecordSize) return false;
  m_records = file.data() + kHeaderSize;
  m_count = static_cast<u32>(count);
  return true;
}

// Starts at the first record of the group. If the group has no record, m_group stays -1 and Update
// plays nothing. Records of a group must stand next to each other, because Update stops at the
// first one of another group.
void CTalkCuePlayer::Jump(u32 group) {
  m_group = -1;
  m_index = 0;
  m_wait = 0.0f;
  for (u32 i = 0; i < m_count; ++i)
    if (Read<u16>(m_records + i * kRecordSize) == group) {
      m_group = static_cast<i32>(group);
      m_index = i;
      return;
    }
}

// Carries out one record and returns true just for a wait, which ends the caller's loop. Kinds 1
// to 7 drive camera channels 0 to 6, 8 picks a shake and 9 a camera preset. Other kinds, or a
// missing camera or shake, are passed over.
bool CTalkCuePlayer::Run(const u8* r) {
  const i16 kind = Read<i16>(r + 2);
  const u32 mode = Read<u32>(r + 4);
  const f32 value = Read<f32>(r + 8);
  const f32 time = Read<f32>(r + 12);
  if (kind == 0) {
    m_wait = value;
    return true;
  }
  if (kind >= 1 && kind <= 7 && m_camera) {
    const u32 channel = static_cast<u32>(kind - 1);
    CTalkCamera::SChannel c;
    // A mode past the spline becomes a jump, so a stray word still gives the channel a mode it
    // knows.
    c.mode = mode <= CTalkCamera::eSPLINE ? mode : CTalkCamera::eJUMP;
    f32 v = value;
    // The record has these two channels in degrees while the camera works in radians. The other
    // channels are taken unscaled.
    if (channel == CTalkCamera::eFIELD_OF_VIEW || channel == CTalkCamera::eROLL) v *= kDegrees;
    c.end = {v, Read<f32>(r + 16), Read<f32>(r + 20), 0.0f};
    c.duration = c.remaining = time;
    m_camera->StartChannel(c, channel);
    m_camera->SetChannelsActive(true);
  } else if (kind == 8 && m_shake) {
    const i32 preset = SaturateToInt<i32>(value, -1);
    if (preset >= 0 && preset < static_cast<i32>(CCameraShake::kPresets)) m_shake->SetPreset(static_cast<u32>(preset));
  } else if (kind == 9 && m_camera && mode < 5) {
    m_camera->ApplyPreset({0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {}, value, static_cast<i32>(mode));
    (void)time;
  }
  return false;
}

// Plays records back to back until a wait is met, so cues between two waits start in the same
// frame. Even a wait of zero ends the frame's run, because Run returns true for it.
void CTalkCuePlayer::Update(f32 step) {
  while (m_group >= 0 && m_wait <= 0.0f && m_index < m_count) {
    const u8* r = m_records + m_index * kRecordSize;
    if (Read<u16>(r) != static_cast<u32>(m_group)) {
      m_group = -1;
      break;
    }
    // Moved on before the record runs, so that after a wait the next pass starts at the following
    // record.
    ++m_index;
    if (Run(r)) break;
  }
  m_wait -= step;
}

// ---- stick offset

void CTalkStickOffset::Update(f32 step, f32 stickX, f32 stickY, u32 held) {
  // The limit is the farthest the offset may move in this update. The speed grows by a fifth of it
  // each time, so from rest it takes five updates of equal step to reach full speed.
  const f32 limit = 2.0f * step;
  if (std::fabs(stickX) > kDeadZone || std::fabs(stickY) > kDeadZone) {
    speed = std::fmin(speed + limit * 0.2f, limit);
    const f32 dx = stickX - x, dy = stickY - y;
    const f32 distance = std::sqrt(dx * dx + dy * dy);
    // Snapping to the stick when it is within reach prevents overshoot, and it also keeps a
    // distance of zero out of the division below.
    if (distance <= speed) {
      x = stickX, y = stickY, speed = 0.0f;
    } else {
      x += dx / distance * speed;
      y += dy / distance * speed;
    }
    const f32 length = std::sqrt(x * x + y * y);
    // Scaling both parts by the same factor keeps the direction and pulls the point back onto the
    // circle of kMaxLength.
    if (length > kMaxLength) {
      x *= kMaxLength / length, y *= kMaxLength / length;
      speed = 0.0f;
    }
  } else {
    speed = 0.0f;
    const f32 length = std::sqrt(x * x + y * y);
    // With the stick released the offset runs back to the centre at full speed. The last stretch
    // is set to zero outright, which also covers a length of zero before the division.
    if (length <= limit) {
      x = y = 0.0f;
    } else {
      x -= x / length * limit;
      y -= y / length * limit;
    }
  }
  // The blend moves by 3.4 per unit of step, so a full change takes about 0.29. It rises while the
  // button bit is held and falls otherwise, and the next line keeps it within 0 to 1.
  blend += ((held & 0x80) ? 1.0f : -1.0f) * 17.0f / 5.0f * step;
  blend = std::fmin(std::fmax(blend, 0.0f), 1.0f);
}

// Turns the line of sight about a fixed eye: an offset of 1 is 0.1308997 radians, or 7.5 degrees,
// on either axis. The blend narrows the field of view by up to 5 degrees, eased by a quarter sine
// wave.
void CTalkStickOffset::Apply(orgl::CCamera& camera) const {
  const S_FLOAT_VECTOR4 eye = camera.eye;
  S_FLOAT_VECTOR4 d = {camera.target.x - eye.x, camera.target.y - eye.y, camera.target.z - eye.z, 0.0f};
  // About the vertical (the camera's up) and then about the right axis.
  d = RotateY(d, -x * 0.1308997f);
  const f32 horizontal = std::sqrt(d.x * d.x + d.z * d.z);
  // A view straight up or down has no horizontal part to divide by, so the pitch is skipped there.
  if (horizontal > 0.0f) {
    const f32 pitch = -y * 0.1308997f;
    const f32 c = std::cos(pitch), s = std::sin(pitch);
    // The pitch turns the pair of horizontal length and height as one flat vector. Scaling x and z
    // by the same ratio then leaves the heading as it was.
    const f32 h = horizontal * c - d.y * s;
    const f32 up = horizontal * s + d.y * c;
    d.x *= h / horizontal, d.z *= h / horizontal, d.y = up;
  }
  camera.SetTarget({eye.x + d.x, eye.y + d.y, eye.z + d.z, camera.target.w});
  camera.SetFieldOfView(camera.fieldOfView - std::sin(blend * 3.14159265f / 2.0f) * 5.0f * kDegrees);
}

// ---- the scene

CTalkScene::CTalkScene(ITalkSceneDevices* devices, IEventActorVisuals* visuals, IEventMusicPlayer* music)
    : m_devices(devices), m_runner(this, music), m_cast(visuals, this),
      m_voice(devices ? devices->GetVoicePlayer() : nullptr) {
  assert(devices);
  // A negative id marks a free slot; zero would be a valid actor number.
  for (i32& id : m_actorSlotIds) id = -1;
  m_autoMode = g_talkAutoMode;
  // The first update therefore reads no input and gives the camera a step of zero.
  m_words.warmUp = 1;
}

CTalkScene::~CTalkScene() {
  // Covers a scene destroyed with its files still loaded. Unload has to come before the cast and
  // the view go, since it still works on both.
  if (m_talkFile || m_cueFile) Unload();
  m_cast.Reset();
  ReleaseView();
}

CSceneCharaVisual* CTalkScene::CreateFromRecord(const CCharaLookRecord* record) {
  IEventActorVisuals* visuals = m_cast.GetVisuals();
  return visuals ? visuals->CreateFromRecord(record) : nullptr;
}

bool CTalkScene::Create(ITalkSceneDevices* devices, IEventActorVisuals* visuals, IEventMusicPlayer* music) {
  // An existing scene counts as success and is kept as it is; the arguments of the second call are
  // then ignored.
  if (s_instance) return true;
  s_instance = new (std::nothrow) CTalkScene(devices, visuals, music);
  return s_instance != nullptr;
}

void CTalkScene::DestroyTalkScene() {
  delete s_instance;
  s_instance = nullptr;
}

// Sets up the parts that do not depend on a talk number. The result is false only when there is no
// environment set; a view that cannot be made leaves m_viewReady at 0, and later code checks that
// before it touches the view.
bool CTalkScene::Init(CTalkPersonTable* persons) {
  m_persons = persons;
  m_origin[0] = m_origin[1] = m_origin[2] = m_origin[3] = 0.0f;
  m_yaw = 0.0f;
  m_runner.Reset();
  m_motionSets.Init();
  (void)m_cast.Init(&m_motionSets);
  // The followers' settle sub-steps are one frame period of the frame mode.
  m_cast.SetFrameStep(NominalStep());
  m_voice.Init();
  m_window.Init(&m_messages);
  m_cameraA.Reset();
  const STalkCameraRecord& start = TalkCameraPresets[0];
  // The preset row is in degrees, so field of view and roll are converted here. The last argument
  // is the 16:9 aspect ratio.
  m_cameraA.Setup(start.eye, start.target, 32.0f, 30000.0f, start.fieldOfView * kDegrees, start.roll * kDegrees,
                  1.7777778f);
  m_cameraB = m_cameraA;
  m_cues.Init(&m_cameraA, &m_shake);
  m_shake.Enable();
  m_stick.Clear();
  m_effects.Init(m_effectPlayer);
  for (u16& r : m_words.choiceResults) r = 0;
  m_words.resultSlot = 0;

  orgl::IMemoryAllocator* heap = GetGameDataMainHeap();
  if (!m_environmentSet && heap) m_environmentSet = CreateEnvironmentSet(heap);
  if (!m_environmentSet) return false;
  if (!m_viewReady) {
    // The view takes the screen's size if a UI frame exists and otherwise falls back to 1920 x
    // 1080.
    IUiFrame* screen = g_UiServices.frame;
    const u32 width = screen ? screen->GetResolutionWidth() : kViewWidth;
    const u32 height = screen ? screen->GetRenderHeight() : kViewHeight;
    if (m_view.Init(0, width, height, heap)) {
      m_viewReady = 1;
      m_view.SyncCameras(m_cameraB);
    } else {
      m_view.Term();  // what was made before the failure
    }
  }
  // Without a device there is no capture; the cross-fades then show nothing.
  (void)m_capture.Create(false);
  return true;
}

void CTalkScene::SetupLighting(bool fromStage26) {
  if (!m_record || !m_environmentSet) return;
  // The presets are read once: a set that already has some is left alone, as is a talk with a
  // negative environment number.
  if (m_environmentSet->presetCount == 0 && m_record->environmentNumber >= 0) {
    const u32 n = static_cast<u32>(m_record->environmentNumber);
    if (m_environmentSet->LoadPresets(kEnvironmentPresetFile + n)) {
      // A missing texture leaves its slot empty; the presets still light the set.
      (void)m_environmentSet->LoadTextureA(kEnvironmentTextureAFile + n);
      (void)m_environmentSet->LoadTextureB(kEnvironmentTextureBFile + n);
      // Tells ReleaseView that this set has loaded content to unload before it is destroyed.
      m_environmentReloaded = 1;
    }
  }
  if (!m_viewReady) return;
  // A nonzero clock word lights the talk by the running time of day and weather. Otherwise, and
  // for a replay, the record's own preset block is used.
  if (m_record->clockWord != 0 && !fromStage26) {
    // Shifts the clock back by two hours: 13:00 gives 11, while 01:00 gives -1, which wraps to 23.
    f32 hours = m_devices->GetTimeOfDay() / 3600.0f - 2.0f;
    if (hours >= 24.0f) hours -= 24.0f;
    if (hours < 0.0f) hours += 24.0f;  // the small hours belong to the day before
    m_view.SetIndexedModeParams(m_environmentSet->presets, m_environmentSet->presetCount, 0, 0,
                                m_devices->GetWeather() % kEnvironmentVariants);
    m_view.SetTimeOfDay(hours);
    m_view.Update(0.0f);
    return;
  }
  const u32 block = PresetBlock(*m_record);
  m_view.SetIndexedModeParams(m_environmentSet->presets, m_environmentSet->presetCount, 0,
                              block / kEnvironmentVariants, block % kEnvironmentVariants);
}

// A number of zero or more picks a record of the preset set, and a negative one asks for the blend
// the view works out itself. The pointer leads into memory of the set or the view, so ChangePlace
// copies from it at once.
const f32* CTalkScene::GetEnvironmentBlock(i32 n) {
  if (n >= 0) {
    return m_environmentSet && m_environmentSet->presetCount ? m_environmentSet->GetPresetRecord(static_cast<u32>(n))
                                                             : nullptr;
  }
  if (!m_viewReady) return nullptr;
  // The view's own blend, not the talk's block it may be showing.
  m_view.SetExternalBlock(nullptr);
  m_view.Update(0.0f);
  return m_view.GetEnvironment();
}

void CTalkScene::UpdateView(f32 step) {
  if (!m_viewReady) return;
  ApplyViewPassParams(0, m_view);
  m_stage.Update(step, m_view, EventStageViewWords{}, 1);
  m_view.Update(step);
  m_view.UpdateDetailLevel(step, 1);
  if (m_viewEffects) {
    m_viewEffects->BindView(&m_view, step);
    m_viewEffects->UpdatePostEffects(&m_view, step);
  }
}

void CTalkScene::Draw() {
  if (m_viewReady) DrawEventSceneView(&m_view, kDrawPassMask);
  // Drawn after the scene's passes, so the captured picture of a cross-fade lies over them.
  if (C2DContext* ctx = Draw2DContext()) m_capture.Render(ctx);
}

void CTalkScene::ReleaseEnvironment() {
  if (m_environmentSet) m_environmentSet->ReleaseTextures();
}

// Only the script file is required. A missing or malformed one returns false; without a cue file,
// a stage or motions the talk still loads.
bool CTalkScene::Load(u32 talkNumber, u32 talkSub) {
  m_talkNumber = talkNumber;
  m_talkSub = talkSub;
  EventSceneActiveFlag = 1;
  m_showTitle = 0;
  m_words.talkNumber = talkNumber;
  const i32 gallery = m_devices->GetGalleryIndex(talkNumber);
  // Decides whether skipping is offered. A talk outside the gallery has a negative index and
  // offline counts as not seen.
  m_seen = m_devices->IsOnline() || (gallery >= 0 && m_devices->GetGameFlag(kGalleryFlagBase + static_cast<u32>(gallery)))
               ? 1
               : 0;
  m_record = m_persons ? FindTalkRecord(*m_persons, talkNumber) : nullptr;
  m_words.faceMode = m_record ? m_record->faceMode : 0;

  u32 size = 0;
  m_talkFile = LoadFile(kTalkFileBase + talkNumber, &size);
  if (!m_talkFile) return false;
  // A negative count means the header was refused. The block is freed and nulled here so that the
  // destructor does not take it for a loaded talk.
  const i64 count = TalkScriptCommandCount({m_talkFile, size});
  if (count < 0) {
    FreeFile(m_talkFile);
    m_talkFile = nullptr;
    return false;
  }
  m_runner.SetTables(m_persons, &m_effects);
  // The commands are read in place just past the header, so the file block stays alive until
  // Unload has taken them from the runner.
  m_runner.SetCommands(m_talkFile + kTalkScriptHeaderSize, static_cast<u32>(count));
  m_runner.Bind(&m_cast, &m_cameraA, &m_window);
  LoadPlaces();

  u32 cueSize = 0;
  m_cueFile = LoadFile(CTalkCuePlayer::kFileBase + talkNumber, &cueSize);
  // A malformed cue file is dropped, and the talk goes on without camera cues.
  if (m_cueFile && !m_cues.Load({m_cueFile, cueSize})) {
    FreeFile(m_cueFile);
    m_cueFile = nullptr;
  }
  // Planes already held by what runs under the talk are not the talk's to free.
  if (const CFigurePlaneManager* planes = CFigurePlaneManager::Get()) m_figurePlaneWord = planes->GetQueryWord();
  RequestCharacters();
  LoadMotionSets();
  LoadStage();
  m_devices->LoadSoundBank();
  m_soundBankLoaded = 1;
  (void)m_messages.Load(talkNumber, 0);
  m_talkKind = m_devices->GetTalkKind(talkNumber);
  // Speaker names are not substituted; the first and third settings keep
  // the window's defaults.
  m_window.LoadResources(talkNumber, m_talkKind, 1, 0, 0xFFFFFFFFu);
  m_window.SetPortraitSide(0);
  m_window.SetSkipOffered(m_seen != 0, m_seen != 0);
  // Comes last so that the window and the voice, now set up, receive the auto mode carried over by
  // the constructor.
  CopyModes();
  return true;
}

// ---- the talk's set

void CTalkScene::LoadPlaces() {
  u32 layouts[2] = {CTalkLayoutFiles::kNoLayout, CTalkLayoutFiles::kNoLayout};
  const u16 variant = m_record ? m_record->stageVariant : 0;
  for (u32 k = 0; k < 2; ++k) {
    const u16 place = m_runner.GetPlace(k);
    const STalkPlaceRecord* r = place != kTalkNone && m_persons ? FindPlaceRecord(*m_persons, place) : nullptr;
    if (!r) continue;
    if (r->layoutNumber >= 0) layouts[k] = static_cast<u32>(r->layoutNumber);
    if (r->stageId < kFirstBanklessStage || r->stageId > kLastBanklessStage)
      m_effects.QueueStageEffects(r->stageId, variant);
  }
  // A missing layout file spawns no props; the talk plays on.
  if (m_persons) (void)m_layoutFiles.Load(GetGameDataMainHeap(), &m_cast, m_persons, layouts);
  m_effects.LoadBanks();
}

void CTalkScene::RequestCharacters() {
  // Starts the mask afresh. A bit is set per list index, not per person id, and ReleaseCharacters
  // walks the same bits.
  m_loadedCharacters = 0;
  ISceneCharaTables* tables = g_pSceneCharaTables;
  for (u32 i = 0; i < m_words.characterCount && i < 20; ++i) {
    const i32 id = m_words.characterIds[i];
    // Unused or out-of-range ids get no bit in the mask, so the release skips them as well.
    if (id < 0 || id >= static_cast<i32>(kNoSceneChara)) continue;
    const u32 person = static_cast<u32>(id);
    SLoadedCharacter& c = m_characters[i];
    c = {};
    m_loadedCharacters |= 1u << i;
    if (IsSpecialPersonId(person)) {
      // The record stays in the static table; the cast builds the body from it.
      if (m_cast.LoadSpecialModel(person)) {
        c.kind = SLoadedCharacter::eSPECIAL;
        c.record = m_cast.GetSpecialModel(person);
        if (c.record && m_characterLoader) m_characterLoader->RequestAppearance(*c.record);
      }
    } else if (m_characterLoader) {
      u32 generic = 0;
      u16 value = static_cast<u16>(person);
      if (tables) ResolveSceneCharaId(&generic, &value, static_cast<u16>(person), 0, *tables);
      // The resolver says whether the person is built from a generic set of parts or from one
      // model. What was requested is noted in c, because the release must name exactly the same
      // things.
      if (value != kNoSceneChara && generic && tables) {
        const STalkPersonRecord* r = m_persons ? FindPersonRecord(*m_persons, person) : nullptr;
        const i16 variant = static_cast<i16>(r ? r->propVariant : STalkPersonRecord::kNoVariant);
        GetSceneCharaVisualSpec(&c.spec, static_cast<u16>(person), value, variant, *tables);
        m_characterLoader->RequestModelSet(c.spec);
        c.kind = SLoadedCharacter::eMODEL_SET;
      } else if (value != kNoSceneChara) {
        m_characterLoader->RequestModel(value);
        c.kind = SLoadedCharacter::eMODEL;
        c.model = value;
      }
    }
    const STalkExtrasRecord* extras = m_persons ? FindTalkExtrasRecord(*m_persons, person) : nullptr;
    for (u32 k = 0; extras && m_characterLoader && k < 4; ++k) {
      const u16 extra = extras->models[k].id;
      if (extra == STalkExtrasRecord::kEnd) break;
      // An id from the limit on is skipped but does not end the list; only kEnd does. The accepted
      // ids are packed at the front of c.extras, so extraCount can be lower than k.
      if (extra >= kExtraModelLimit) continue;
      m_characterLoader->RequestModel(extra);
      c.extras[c.extraCount++] = extra;
    }
    if (m_characterLoader) m_characterLoader->Flush();
  }
}

// Gives back what RequestCharacters noted, according to each entry's kind, and clears the entry.
// With the mask at zero a second call does nothing.
void CTalkScene::ReleaseCharacters() {
  for (u32 i = 0; i < 20; ++i) {
    if (!(m_loadedCharacters & (1u << i))) continue;
    SLoadedCharacter& c = m_characters[i];
    if (m_characterLoader) {
      if (c.kind == SLoadedCharacter::eMODEL_SET) m_characterLoader->ReleaseModelSet(c.spec);
      if (c.kind == SLoadedCharacter::eMODEL) m_characterLoader->ReleaseModel(c.model);
      if (c.kind == SLoadedCharacter::eSPECIAL && c.record) m_characterLoader->ReleaseAppearance(*c.record);
      for (u32 k = 0; k < c.extraCount; ++k) m_characterLoader->ReleaseModel(c.extras[k]);
    }
    c = {};
  }
  m_loadedCharacters = 0;
}

void CTalkScene::LoadMotionSets() {
  std::array<STalkMotionRequest, CTalkMotionSets::kEntries> requests{};
  for (u32 i = 0; i < m_words.characterCount && i < CTalkMotionSets::kEntries; ++i) {
    const i32 id = m_words.characterIds[i];
    // The request holds the id as a signed 16-bit number, so larger ids are left out instead of
    // wrapping to a negative one.
    if (id < 0 || id > 0x7FFF) continue;
    requests[i].person = static_cast<i16>(id);
    // Bits 0 to 3 of the person's flags, set through SetCharacterFlag, become the four load flags
    // of the motion states.
    for (u32 k = 0; k < 4; ++k) requests[i].loadFlags[k] = (m_words.characterFlags[i] >> k) & 1u;
  }
  m_motionSets.CopyRequests(requests);
  // A person whose packs are missing stands in its bind pose.
  if (m_persons) (void)m_motionSets.Load(*m_persons);
  if (m_record && m_record->faceMode == 1 && m_persons) {
    // Shared lists are numbered by counting the talks of face mode 1 before this one. If talks 3
    // and 8 have that mode, talk 3 uses list 0 and talk 8 list 1.
    u32 earlier = 0;
    for (u32 t = 0; t < m_talkNumber; ++t)
      if (const STalkRecord* r = FindTalkRecord(*m_persons, t); r && r->faceMode == 1) ++earlier;
    (void)m_motionSets.LoadShared(earlier);
  }
  (void)m_cast.GetFacePart().Load(m_talkNumber, 0);
}

void CTalkScene::LoadStage() {
  if (m_runner.GetPlace(0) == kTalkNone && m_runner.GetPlace(1) == kTalkNone) return;
  m_stage.Init(m_persons);
  const u16 variant = m_record ? m_record->stageVariant : 0;
  for (u32 k = 0; k < 2; ++k)
    if (const u16 place = m_runner.GetPlace(k); place != kTalkNone) m_stage.AddPlace(place, variant);
  // A replay from the library has no battle under it: the record's variant,
  // clock word and preset slot (a time-of-day period, as the lighting's) dress the stage.
  if (m_fromStage26 && m_record)
    SetStageOverrides(m_record->stageVariant, m_record->clockWord, PresetBlock(*m_record) / kEnvironmentVariants);
  // A stage that does not build leaves the talk on an empty set.
  (void)m_stage.Load(m_viewReady ? &m_view : nullptr);
}

void CTalkScene::Unload() {
  // Saves auto mode only when the player chose it. Auto mode forced by missing text, or switched
  // on by fast-forward, must not leak into the next talk.
  g_talkAutoMode = (m_autoMode && !m_autoForced && !m_fastForward) ? 1 : 0;
  m_window.Term();
  m_messages.Unload();
  m_stage.GetLoader().SetViewEnabled(0);
  m_stage.Unload();
  ClearStageOverrides();
  m_cast.ResetAllPartCloth();
  ReleaseCharacters();
  CFigurePlaneManager* planes = CFigurePlaneManager::Get();
  // A word of 0 at load meant that nobody else was using the planes, so the use is given up here;
  // otherwise they belong to what runs underneath.
  if (planes && m_figurePlaneWord == 0) planes->ReleaseUse();
  m_cast.GetFacePart().Unload();
  m_motionSets.Release();
  // The cue player and the runner point into the two file blocks, so both are made to let go
  // before their block is freed.
  m_cues.Clear();
  m_layoutFiles.Release();
  FreeFile(m_cueFile);
  m_cueFile = nullptr;
  m_runner.SetCommands(nullptr, 0);
  FreeFile(m_talkFile);
  m_talkFile = nullptr;
  EventSceneActiveFlag = 0;
}

void CTalkScene::Term() {
  // Marks the talk as seen in the gallery flags that Load reads, which is what offers the skip
  // next time.
  if (m_talkNumber < kNoTalk) {
    const i32 gallery = m_devices->GetGalleryIndex(m_talkNumber);
    if (gallery >= 0) m_devices->SetGameFlag(kGalleryFlagBase + static_cast<u32>(gallery));
  }
  m_capture.Release();
  m_devices->SetFadeColour(kOpaqueBlack);
  m_cameraA.Clear();
  m_cameraB.Clear();
  m_stick.Clear();
  m_shake.Disable();
  m_effects.ReleaseBanks();
  // A handle of zero marks a free ambient slot, so stopped loops are zeroed as well.
  for (u32& h : m_ambient)
    if (h) m_devices->StopLoopSound(h, 30), h = 0;
  m_devices->StopAllSounds();
  if (m_soundBankLoaded) m_devices->ReleaseSoundBank(), m_soundBankLoaded = 0;
  m_devices->SetSoundCategory(1);
  m_cast.Reset();
  ReleaseView();
}

// Takes the view down before the environment set whose presets it was given. The effects let go of
// the view first, and the external block is cleared because it is the scene's own m_environment.
// Flags and pointers are reset, so Term followed by the destructor does the work once.
void CTalkScene::ReleaseView() {
  if (m_viewReady) {
    if (m_viewEffects) m_viewEffects->ReleaseView(&m_view);
    m_view.SetExternalBlock(nullptr);
    m_view.Term();
    m_viewReady = 0;
  }
  if (m_environmentSet) {
    if (m_environmentReloaded) m_environmentSet->Unload();
    DestroyEnvironmentSet(m_environmentSet);
    m_environmentSet = nullptr;
  }
  m_environmentReloaded = 0;
}

// ---- operations of the script

void CTalkScene::RequestPlace(u32 place, u32 sub) {
  m_place = place, m_placeSub = sub;
  m_step = ePLACE_FADE;
}

// Keeps the list free of duplicates and drops persons past the twentieth. The index a person gets
// here is shared by its flags, its motion request and its loaded models.
void CTalkScene::AddCharacter(u32 person) {
  for (u32 i = 0; i < m_words.characterCount; ++i)
    if (m_words.characterIds[i] == static_cast<i32>(person)) return;
  if (m_words.characterCount < 20) m_words.characterIds[m_words.characterCount++] = static_cast<i32>(person);
}

// Has no effect for a person who is not on the list yet, so AddCharacter must come first. The mask
// of 31 keeps the shift within the 32-bit word.
void CTalkScene::SetCharacterFlag(u32 person, u32 flag) {
  for (u32 i = 0; i < m_words.characterCount; ++i)
    if (m_words.characterIds[i] == static_cast<i32>(person)) m_words.characterFlags[i] |= 1u << (flag & 31);
}

// Raises the actor's draw flag and queues it for a short delay; UpdateOnce lowers the flag again
// when the delay runs out, asks for the cloth to settle and frees the slot. An actor already
// queued restarts its delay.
void CTalkScene::AddActorSlot(u32 actor) {
  m_cast.SetDrawFlag(actor, true);
  for (u32 i = 0; i < 10; ++i)
    if (m_actorSlotIds[i] == static_cast<i32>(actor) || m_actorSlotIds[i] < 0) {
      m_actorSlotIds[i] = static_cast<i32>(actor);
      m_actorSlotDelays[i] = 1;
      return;
    }
}

void CTalkScene::ApplyDefaultMotion(u32 actor) {
  // The person's face-pose set, so its lip packages have poses to blend.
  m_cast.SetFaceData(actor, m_motionSets.GetDefaultMotion(actor));
}

// Takes the first free handle; when none is free the sound is not started.
void CTalkScene::AddAmbientSound(u32 id) {
  for (u32& h : m_ambient)
    if (!h) {
      h = m_devices->PlayLoopSound(id);
      return;
    }
}

void CTalkScene::SetPlaceSound(u32 place) {
  // This value means no change: the loops already playing go on.
  if (place == 65535) return;
  // Stops the loops added by AddAmbientSound too, so a place begins with its own sound alone, in
  // slot 0.
  for (u32& h : m_ambient)
    if (h) m_devices->StopLoopSound(h, 30), h = 0;
  m_ambient[0] = m_devices->PlayLoopSound(place + 542);
}

void CTalkScene::SetOrigin(f32 x, f32 y, f32 z, f32 yawDegrees) {
  m_origin[0] = x, m_origin[1] = y, m_origin[2] = z;
  m_yaw = yawDegrees;
  m_words.originYaw = yawDegrees;
}

void CTalkScene::SetBackdrop(i32 value) {
  m_backdrop = value;
  if (value < 0) return;
  const u32 n = static_cast<u32>(value);
  (void)m_cast.LoadPropTextures(n, 0);
  m_stage.GetLoader().SetBackdropTexture(n);
}

// The file bytes are freed once the set is built from them, and the caller holds a reference to
// end through ReleaseTextureSet. Null comes back without a source, a device or the file.
void* CTalkScene::LoadTextureSet(u32 fileId, u32) {
  IGameDataFileSource* source = GetGameDataFileSource();
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  if (!source || !device) return nullptr;
  u32 size = 0;
  void* bytes = source->LoadLinkDataFile(fileId, nullptr, &size, source->IsLinkDataFileCompressed(fileId));
  if (!bytes) return nullptr;
  orgl::CDX11TexContext* set = orgl::LoadTextureSetFromMemory(device, bytes, size, 0);
  source->GetFileHeap()->Free(bytes);
  return set;
}

void CTalkScene::ReleaseTextureSet(void* set) {
  if (set) orgl::ReleaseResourceRef(static_cast<orgl::CDX11TexContext*>(set));
}

void CTalkScene::ApplyTextureSet(CSceneCharaVisual* visual, void* set) {
  if (visual && visual->modelSet && set) visual->modelSet->SetPartsSecondData(static_cast<orgl::CDX11TexContext*>(set));
}

void CTalkScene::SetShakePreset(i32 preset) {
  if (preset >= 0 && preset < static_cast<i32>(CCameraShake::kPresets)) m_shake.SetPreset(static_cast<u32>(preset));
}

// Writes the direction to floats 4 to 6 and replaces the brightness of the colour in floats 0 to
// 3. Hue and saturation stay: (0.5, 0.25, 0) at brightness 1 becomes (1, 0.5, 0).
void CTalkScene::ApplyLightWords(f32 x, f32 y, f32 z, f32 brightness) {
  m_environment[4] = x, m_environment[5] = y, m_environment[6] = z;
  S_FLOAT_VECTOR4 hsv = RgbToHsv({m_environment[0], m_environment[1], m_environment[2], m_environment[3]});
  hsv.z = brightness;
  const S_FLOAT_VECTOR4 rgb = HsvToRgb(hsv);
  m_environment[0] = rgb.x, m_environment[1] = rgb.y, m_environment[2] = rgb.z, m_environment[3] = rgb.w;
}

void CTalkScene::SetLightDirection(i32 apply, f32 x, f32 y, f32 z, f32 brightness) {
  if (apply == 0) ApplyLightWords(x, y, z, brightness);
}

void CTalkScene::FadeActor(u32 id, bool fadeIn, f32 seconds) { m_cast.FadeActor(id, fadeIn, seconds); }

void CTalkScene::ResetFaces() {
  m_cast.GetFacePart().ResetAll();
  if (m_words.faceMode == 1) m_cast.StopAllMouthMotions();
}

// Swaps props, stage, origin, sound and lighting for those of the new place; 65535 clears the
// place and leaves the lighting as it is. Old props are removed first, before the new layout
// spawns its own.
void CTalkScene::ChangePlace(u32 place) {
  m_place = place;
  m_layoutFiles.RemoveProps();
  if (place == 65535) {
    m_soundCategory = 1;
    m_devices->SetSoundCategory(1);
    if (m_persons) m_persons->SetNoPlace(true);
    m_cast.SetPlace(-1, 0, {}, {});
    m_stage.SwitchPlace(CTalkStage::kNoPlace);
    return;
  }
  if (m_persons) m_persons->SetNoPlace(false);
  m_stage.SwitchPlace(static_cast<i32>(place));
  const STalkPlaceRecord* record = m_persons ? FindPlaceRecord(*m_persons, place) : nullptr;
  m_cast.SetPlace(-1, 0, {}, {});
  if (record) {
    SetOrigin(record->position[0], record->position[1], record->position[2], record->yaw);
    SetPlaceSound(record->ambientSound);
    // Going through 16 unsigned bits stops a negative number from being sign-extended: -2 becomes
    // 65534, not a value near four billion.
    if (record->layoutNumber != -1) m_layoutFiles.SpawnAll(static_cast<u32>(static_cast<u16>(record->layoutNumber)));
  }
  m_soundCategory = record && record->placeVariant == 0 ? 0 : 1;
  m_devices->SetSoundCategory(m_soundCategory);
  if (m_viewReady) m_view.Update(0.0f);

  // The place's lighting.
  i32 source = -1;
  // Without a fixed preset the source stays -1, which asks for the view's own blend of the current
  // time of day.
  if (m_record && m_record->clockWord == 0) source = static_cast<i32>(PresetBlock(*m_record));
  if (const f32* from = GetEnvironmentBlock(source)) {
    // The modifiers below add to and scale the values, so they work on a fresh copy. Changing the
    // source would build up the shifts with each change of place.
    std::memcpy(m_environment, from, sizeof(m_environment));
    CEnvScaleModifier scale;
    scale.enabled = 1;
    scale.variant = record ? record->placeVariant : 0;
    scale.Apply(m_environment);
    CEnvOffsetModifier offset;
    offset.enabled = 1;
    offset.place = place;
    offset.Apply(m_environment);
    if (m_talkNumber == 0) {
      CEnvDirectionModifier direction;
      direction.enabled = 1;
      direction.Apply(m_environment);
      m_viewFar = kTalkZeroFar;
      m_farOverride = 1;
      if (m_viewReady) m_view.SetParam(1.0f);
    }
    for (u32 r = 0; r < 3; ++r) {
      m_environment[environment_value::kMaskLayers + r * kMaskLayerRecordFloats] = 0.0f;
      m_environment[environment_value::kMaskLayers + r * kMaskLayerRecordFloats + 1] = 0.0f;
    }
    if (m_viewReady) {
      m_view.SetExternalBlock(m_environment);
      m_view.Update(0.0f);
      m_stage.SubmitView(m_view);
    }
    // Restarts the brightness adaptation from the new block, so the exposure of the old place does
    // not carry over.
    if (CPostEffectController* controller = CPostEffectController::Get())
      controller->ResetLuminanceAdaptation(0, m_environment);
  }
  // The record stores these in thousandths, so 1500 means 1.5. They come after the place's block
  // is copied, as the copy would overwrite them.
  if (m_record && m_record->lightFlag)
    ApplyLightWords(m_record->lightWords[0] / 1000.0f, m_record->lightWords[1] / 1000.0f,
                    m_record->lightWords[2] / 1000.0f, m_record->lightWords[3] / 1000.0f);
}

// ---- camera

void CTalkScene::SetupOpeningCamera() {
  const STalkCameraRecord& row = TalkCameraPresets[0];
  const u16 lead = m_runner.GetLeadActor();
  if (lead != kTalkNone && m_runner.FindLayout(lead) != kTalkNone && m_persons) {
    S_FLOAT_VECTOR4 sum{}, leadPos{}, facing{};
    u32 count = 0;
    for (u32 k = 0; k < CTalkScriptRunner::kActorSlots; ++k) {
      const u16 id = m_runner.GetActorId(k);
      if (id == kTalkNone) continue;
      const u16 layout = m_runner.FindLayout(id);
      S_FLOAT_VECTOR4 p{};
      if (layout == kTalkNone || !m_persons->GetPlacement(id, layout, &p, &facing)) continue;
      sum.x += p.x, sum.y += p.y, sum.z += p.z;
      ++count;
    }
    (void)m_persons->GetPlacement(lead, m_runner.FindLayout(lead), &leadPos, &facing);
    f32 divisor = static_cast<f32>(count);
    // Counts the lead count - 2 extra times so that it weighs as much as the others together. With
    // four actors the divisor is 6, and the lead has 3 of those shares.
    if (count >= 3) {
      for (u32 i = 0; i < count - 2; ++i) sum.x += leadPos.x, sum.y += leadPos.y, sum.z += leadPos.z;
      divisor += static_cast<f32>(count - 2);
    }
    // If no actor had a placement the divisor is zero, and the preset's target is taken instead of
    // dividing.
    const S_FLOAT_VECTOR4 target =
        divisor > 0.0f ? S_FLOAT_VECTOR4{sum.x / divisor, sum.y / divisor, sum.z / divisor, 1.0f} : row.target;
    m_cameraA.SetEye(row.eye);
    m_cameraA.StartOrbit(leadPos.y > 0.0f ? 2 : 1, 12.0f, 35.0f);
    if (count == 1 || count == 2) m_cameraA.StartDolly(1, 12.0f, 100.0f);
    if (count >= 4) m_cameraA.StartDolly(2, 12.0f, 100.0f);
    m_cameraA.SetTarget(target);
    // Two of the five outcomes start a further orbit, so openings differ from one run to the next.
    switch (RandomBelow(5)) {
      case 2: m_cameraA.StartOrbit(4, 12.0f, 9.0f); break;
      case 3: m_cameraA.StartOrbit(3, 12.0f, 9.0f); break;
      default: break;
    }
    return;
  }
  m_cameraA.SetEye(row.eye);
  m_cameraA.SetTarget(row.target);
  m_cameraA.StartOrbit(2, 12.0f, 35.0f);
}

// Camera A stays in the talk's own space. Camera B is copied from it each time before stick,
// shake, yaw and origin are added, so none of these pile up over frames. Stick and shake come
// before the turn because they belong to that local space.
void CTalkScene::UpdateCamera() {
  m_cameraB = m_cameraA;
  m_stick.Apply(m_cameraB);
  m_shake.Apply(m_cameraB);
  const f32 yaw = m_yaw * kDegrees;
  S_FLOAT_VECTOR4 eye = RotateY(m_cameraB.eye, yaw);
  S_FLOAT_VECTOR4 target = RotateY(m_cameraB.target, yaw);
  eye.x += m_origin[0], eye.y += m_origin[1], eye.z += m_origin[2];
  target.x += m_origin[0], target.y += m_origin[1], target.z += m_origin[2];
  target.w = 1.0f;
  m_cameraB.SetEye(eye);
  m_cameraB.SetTarget(target);
  if (m_farOverride) m_cameraB.SetClipRange(m_cameraB.nearZ, m_viewFar);
  // The call goes through the base class because its Update takes these two flags, while the one
  // used on camera A takes a step.
  static_cast<CSceneCamera&>(m_cameraB).Update(false, false);
}

// ---- input

void CTalkScene::CopyModes() {
  m_window.SetAuto(m_autoMode != 0);
  m_window.SetFastForward(m_fastForward != 0);
  m_voice.SetMute(m_fastForward != 0);
}

// Turns the pad into the auto and fast-forward modes and returns whether the talk should advance.
// Cancel is whichever of circle and cross is not confirm, and it counts only for a talk already
// seen.
bool CTalkScene::ReadInput() {
  const u32 pad = m_devices->GetPressed();
  const u32 confirm = m_devices->GetConfirmMapping();
  const u32 cancelBit = confirm == kPadCircle ? kPadCross : kPadCircle;
  const bool cancel = (pad & cancelBit) && m_seen;
  const bool noText = m_window.GetTextLength() == 0;
  // With no text on screen there is nothing to confirm, so auto mode is forced. The branch below
  // then ends fast-forward and leaves auto mode on.
  if (noText) m_autoMode = 1, m_autoForced = 1;
  if (noText || (pad & kPadAuto)) {
    if (!m_autoMode || m_fastForward) {
      m_autoMode = 1, m_fastForward = 0, m_speedFactor = 1.0f;
    } else {
      // Switching auto mode off falls back to m_autoForced, so a forced auto mode cannot be turned
      // off from the pad.
      m_fastForward = 0, m_speedFactor = 1.0f, m_autoMode = m_autoForced;
    }
  } else if (cancel) {
    {
      if (!m_fastForward) {
        m_autoMode = 1, m_fastForward = 1, m_speedFactor = 10.0f;
        // Entering fast-forward cuts the current voice and closes the mouths at once, since
        // CopyModes mutes the voice.
        m_voice.Cancel();
        ResetFaces();
      } else {
        m_fastForward = 0, m_speedFactor = 1.0f, m_autoMode = m_autoForced;
      }
    }
  }
  CopyModes();
  return ((confirm & pad) | (pad & kPadAdvance)) != 0;
}

// ---- frame

void CTalkScene::RunScriptStep() {
  if (m_runner.Run() == 1) m_scriptFinished = 1;
}

// The voice and faces of the old line are cut before the script runs, because the step may start
// those of the next line.
void CTalkScene::AdvanceByInput() {
  m_runner.ResetWait();
  m_voice.Cancel();
  ResetFaces();
  RunScriptStep();
  m_devices->PlaySound(0);
  m_window.CheckCaptionShown();
}

// Handles one matter per call, in a fixed order: opening, title card, choice, text still being
// revealed, then the script. The early returns keep one press from both dismissing a card and
// skipping the line behind it.
void CTalkScene::Advance(bool input) {
  if (m_step == eOPENING) {
    if (m_words.scriptRuns && !m_words.openingDone) RunScriptStep();
    return;
  }
  if (m_titleShown) {
    if (input) m_window.DismissTitle(), m_titleShown = 0, m_devices->PlaySound(0);
    return;
  }
  if (m_window.GetChoiceState() == CTalkMessageWindow::eCHOICE_CLOSED) {
    // Cleared before the script runs, since that step may open the next choice.
    m_window.SetChoiceState(CTalkMessageWindow::eNO_CHOICE);
    RunScriptStep();
    return;
  }
  if (m_window.GetChoiceState() == CTalkMessageWindow::eCHOICES_SHOWN) {
    // The advance input decides the highlighted row; nothing else does.
    if (input) m_window.DecideChoice();
    if (input && m_window.IsChoiceDecided()) {
      m_devices->PlaySound(1);
      const u16 row = m_window.TakeChoice();
      // The row goes into the slot set in m_words; a slot of 16 or more has no room, and the
      // choice is dropped.
      if (m_words.resultSlot < 16) m_words.choiceResults[m_words.resultSlot] = row;
    }
    return;
  }
  if (m_window.IsRevealing()) {
    // The first press completes the line, and it takes another press to go on.
    if (input) m_window.RevealAll();
    return;
  }
  if (input) {
    AdvanceByInput();
    return;
  }
  if (!m_autoMode) {
    if (m_words.scriptRuns) RunScriptStep();
    return;
  }
  // Auto mode waits for the window and for the voice. Fast-forward waits for the window alone and
  // cuts the voice itself.
  if (!m_window.IsBusy() && (m_fastForward || (!m_devices->IsVoicePlaying() && !m_voice.IsBusy()))) {
    if (m_fastForward) m_voice.Cancel(), ResetFaces();
    RunScriptStep();
  }
}

void CTalkScene::StartClosingFade() {
  m_devices->SetFadeColour(kOpaqueBlack);
  m_devices->StartFade(true, kOpaqueBlack, kFadeSeconds, false);
  m_devices->FadeOutSounds(static_cast<u32>(Rate() * kFadeSeconds));
}

// From here on UpdateOnce no longer calls Advance. An online talk does not fade yet; its fade
// starts when the closing step ends.
void CTalkScene::RequestEnd() {
  m_endRequested = 1;
  if (!m_devices->IsOnline()) StartClosingFade();
  m_step = eCLOSING;
}

// Moves the talk through its steps, at most one change per call. Steps that depend on a fade test
// IsFadeRunning and simply try again next frame.
void CTalkScene::StepTalk(f32 step, bool input) {
  switch (m_step) {
    case eOPENING:
      // The opening plays once the script's set-up part has ended.
      if (!m_words.openingDone || (m_openingStep <= 1 && m_words.warmUp)) break;
      // The opening counts through its steps frame by frame behind the black screen: camera at 0,
      // gaze at 2, then a few frames for the cast to settle before the fade-in at 5.
      if (m_openingStep == 0) {
        SetupOpeningCamera();
        m_openingStep = 1;
      } else if (m_openingStep == 1) {
        m_openingStep = 2;
      } else if (m_openingStep == 2) {
        if (m_words.gazeOnOpen) {
          const i32 speaker = m_words.openingSpeaker >= 0 ? m_words.openingSpeaker : m_runner.GetLeadActor();
          m_cast.SetGaze(speaker, 3);
        }
        m_openingStep = 3;
      } else if (m_openingStep < 5) {
        ++m_openingStep;
      } else {
        m_devices->StartFade(false, kOpaqueBlack, kFadeSeconds, false);
        m_step = eTITLE;
      }
      break;
    case eTITLE:
      if (m_devices->IsFadeRunning()) break;
      if (m_showTitle) m_window.ShowTitleCard(m_talkSub, m_talkNumber), m_titleShown = 1;
      m_words.scriptRuns = 1;
      m_step = eTALKING;
      break;
    case eTITLE_WAIT:
      m_readyForInput = 1;
      if (!m_titleShown) {
        if (m_showTitle) m_words.scriptRuns = 1;
        m_step = eTALKING;
      }
      break;
    case eTALKING: m_readyForInput = 1; break;
    case ePLACE_FADE:
      if (m_devices->IsFadeRunning()) break;
      m_cast.SetPlace(-1, 0, {}, {});
      ChangePlace(m_place);
      // The new place gets two frames behind the black before the fade-in: the count goes 2, 1, 0.
      m_holdFrames = 2;
      m_step = ePLACE_HOLD;
      break;
    case ePLACE_HOLD:
      if (--m_holdFrames <= 0) m_step = ePLACE_IN;
      break;
    case ePLACE_IN:
      m_devices->StartFade(false, kOpaqueBlack, kFadeSeconds, false);
      m_step = eTALKING;
      break;
    case eCLOSING:
      m_closeTimer -= step;
      // Input cuts the closing delay short. The step then becomes eCLOSED, so the fade is started
      // once from here.
      if (input || m_closeTimer <= 0.0f) {
        StartClosingFade();
        m_devices->StopVoice(Rate() * kFadeSeconds * 16.666666f);
        m_step = eCLOSED;
        m_ended = 1;
      }
      break;
    default: break;
  }
}

void CTalkScene::Update(f32 step, bool input) { UpdateOnce(step, input, false); }

// Does one frame's work. The nested flag marks the call a warm-up makes to itself, so that call
// returns before it can start another warm-up.
void CTalkScene::UpdateOnce(f32 step, bool input, bool nested) {
  ++m_updateRuns;
  m_cast.SetOrigin({m_origin[0], m_origin[1], m_origin[2], 1.0f}, m_yaw);
  m_words.originYaw = m_yaw;
  // The script's wait stands still during the two settling steps of the opening, so frames spent
  // behind the black do not use it up.
  if (m_openingStep != 3 && m_openingStep != 4)
    m_runner.TickWait(step * Rate() * static_cast<f32>(m_devices->GetFrameModeWord()));
  m_cues.Update(step);
  m_shake.Update(step);
  // An offset steered for the old shot would push the new one aside, so a cut drops it.
  if (m_cameraA.WasCut()) m_stick.Clear();
  f32 sx = 0.0f, sy = 0.0f;
  m_devices->GetStick(&sx, &sy);
  m_stick.Update(step, sx, sy, m_devices->GetHeld());
  // Fast-forward speeds up the camera tenfold through m_speedFactor, whereas the cues and the cast
  // keep the plain step.
  m_cameraA.Update(m_words.warmUp ? 0.0f : step * m_speedFactor);
  UpdateCamera();
  // Comes after UpdateCamera, so the view gets this frame's finished camera.
  if (m_viewReady) m_view.SyncCameras(m_cameraB);
  // The fades run first: the shown test below reads this frame's alpha.
  m_cast.UpdateActorFades(step);
  m_cast.Update(step, &m_cameraA);
  for (u32 i = 0; i < 10; ++i)
    if (m_actorSlotIds[i] >= 0 && !m_cast.IsShown(static_cast<u32>(m_actorSlotIds[i])))
      FadeActor(static_cast<u32>(m_actorSlotIds[i]), true, 0.0f);
  m_voice.Update();
  m_window.Update(step * m_speedFactor, step);
  if (!m_words.warmUp && m_openingStep >= 3)
    for (u32 i = 0; i < 10; ++i)
      if (m_actorSlotIds[i] >= 0 && m_actorSlotDelays[i] > 0 && --m_actorSlotDelays[i] == 0) {
        m_cast.SetDrawFlag(static_cast<u32>(m_actorSlotIds[i]), false);
        m_cast.RequestClothSettle(static_cast<u32>(m_actorSlotIds[i]));
        m_actorSlotIds[i] = -1;
      }
  if (m_autoForced) m_autoMode = 1, CopyModes();
  if (!m_words.warmUp) input = ReadInput();
  // Lowered after the tests above have used it. The script may raise it again during Advance, and
  // the end of this method looks for that.
  m_words.warmUp = 0;
  m_words.step = m_step;

  // Fades, the title step and closing are left out, so the script stands still while the screen is
  // changing.
  const bool advancing = m_step == eOPENING || m_step == eTITLE_WAIT || m_step == eTALKING ||
                         m_step == ePLACE_HOLD || m_step == ePLACE_IN;
  if (advancing && !m_endRequested) Advance(input);
  if (m_words.closePending) m_window.CloseText(), m_words.closePending = 0;
  StepTalk(step, input);

  if (m_scriptFinished && m_step != eCLOSING && m_step != eCLOSED) {
    // An online talk does not close by itself here; it only raises m_onlineEnd and stays in its
    // step.
    if (m_devices->IsOnline()) {
      // The flow state ends an online talk once the peer has heard of it.
      m_window.CloseText();
      m_onlineEnd = 1;
    } else {
      m_window.CloseText();
      m_step = eCLOSING;
      m_closeTimer = kCloseSeconds;
    }
  }
  if (!m_words.warmUp) {
    UpdateView(step);
    m_effects.Update(step);
    m_capture.Advance(step * m_speedFactor);
    return;
  }
  if (nested) return;
  // Reached when warmUp was raised again during this frame. Three extra cast updates of one frame
  // period each let the models settle, and a nested full update then brings camera, window and
  // view up to date.
  for (u32 pass = 0; pass < 3; ++pass) {
    StepModelUpdateCycle(NominalStep());
    m_cast.Update(NominalStep(), &m_cameraA);
    ++m_warmUpPasses;
  }
  StepModelUpdateCycle(NominalStep());
  UpdateOnce(NominalStep(), false, true);
  m_capture.Advance(step * m_speedFactor);
}
