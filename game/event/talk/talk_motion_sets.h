#pragma once
// Where the talk cast's motions, faces and lips come from.
//
// CTalkMotionSets holds, per person of the talk (20 entries), up to four
// motion packs of 48 motions (one per pose state), the person's face data
// and the talk's shared motion list. CTalkFacePart holds the talk's lip
// packages and the shared idle package and builds each package in the face
// of the speaker's expression before handing it to the actor.
//
// Every pack, list and package file is outside bytes: counts, offsets and
// length words are checked against the file before a stream is made, and
// a package is rewritten only when its header and keys lie inside it.
// Main thread (and the talk's loader thread for the loads).
#include <array>
#include <span>

#include "game/event/scene/talk_tables.h"
#include "platform/types.h"

namespace orgl {
class CFaceData;
class CFaceSequenceData;
class CMotionData2;
class IMemoryAllocator;
}  // namespace orgl

// Motion number to motion index for pose states 2 and 3; -1 (no motion)
// for numbers the table does not list, negative numbers and numbers past it.
[[nodiscard]] i32 TalkMotionRemap(i32 n);

// One person's load request: the id (negative none; 999 stops the load
// with failure) and which of pose states 1-3 load (state 0 always does).
struct STalkMotionRequest {
  static constexpr i16 kNone = -1;
  static constexpr i16 kStop = 999;
  i16 person = kNone;
  u32 loadFlags[4] = {};
};

class CTalkMotionSets final : public ITalkPersonStates {
 public:
  static constexpr u32 kEntries = 20;
  static constexpr u32 kStates = 4;
  static constexpr u32 kPackMotions = 48;
  static constexpr u32 kExtraMotions = 6;
  static constexpr u32 kSharedMotions = 128;
  static constexpr u32 kPackFileBase = 15522;
  static constexpr u32 kFaceFileBase = 15562;
  static constexpr u32 kSharedFileBase = 15518;
  static constexpr u32 kNoFile = 999;

  CTalkMotionSets() = default;
  ~CTalkMotionSets() { Release(); }
  CTalkMotionSets(const CTalkMotionSets&) = delete;
  CTalkMotionSets& operator=(const CTalkMotionSets&) = delete;

  // Motions on `motionHeap` (null: the main heap), files on `fileHeap`
  // (null: the file source's); every request none, every entry free.
  void Init(orgl::IMemoryAllocator* motionHeap = nullptr, orgl::IMemoryAllocator* fileHeap = nullptr);
  // Each record whose person id is not negative replaces request i.
  void CopyRequests(std::span<const STalkMotionRequest, kEntries> requests);
  // Loads each requested person's packs and face data in request order.
  // False at a stop request (999), a missing or malformed pack or face
  // file; what was loaded before stays until Release.
  [[nodiscard]] bool Load(const CTalkPersonTable& persons);
  // The shared motion list (file 15518 + n, at most 128 motions); false
  // when the file is missing or malformed.
  [[nodiscard]] bool LoadShared(u32 n);
  // Drops every motion and face data held; entries freed.
  void Release();

  // The entry holding the person, -1 when none.
  [[nodiscard]] i32 FindEntry(u32 person) const;
  [[nodiscard]] i32 GetEntryPerson(u32 entry) const { return entry < kEntries ? m_entries[entry].person : -1; }
  // Motion n of the entry in its pose state (states 2 and 3 through
  // TalkMotionRemap); null when absent.
  [[nodiscard]] orgl::CMotionData2* GetMotion(u32 entry, i32 n) const;
  // The person's pose state, -1 without an entry.
  [[nodiscard]] i32 GetVariant(u32 person) const;
  void SetVariant(u32 person, u32 state);
  [[nodiscard]] orgl::CFaceData* GetDefaultMotion(u32 person) const;
  [[nodiscard]] orgl::CMotionData2* GetSharedMotion(u32 n) const {
    return n < kSharedMotions ? m_shared[n] : nullptr;
  }
  [[nodiscard]] const STalkMotionRequest& GetRequest(u32 i) const { return m_requests[i]; }

  // ITalkPersonStates: a person without an entry counts as in state 0.
  u32 GetPersonState(u32 person) override;

  // Reads a motion pack into `out` (48 slots, empty past the file's
  // count). False, nothing kept, when the count, an offset or a length
  // word does not fit the file; a motion that does not read leaves its
  // slot empty.
  [[nodiscard]] static bool ParsePack(const u8* data, u64 size, orgl::IMemoryAllocator* heap,
                                      std::span<orgl::CMotionData2*, kPackMotions> out);
  // The same for the shared list (count at most 128).
  [[nodiscard]] static bool ParseShared(const u8* data, u64 size, orgl::IMemoryAllocator* heap,
                                        std::span<orgl::CMotionData2*, kSharedMotions> out);

 private:
  struct SEntry {
    i32 person = -1;
    u32 state = 0;
    orgl::CMotionData2* motions[kStates][kPackMotions] = {};
    orgl::CMotionData2* extras[kExtraMotions] = {};
  };
  void ReleaseEntry(SEntry& entry);
  orgl::IMemoryAllocator* MotionHeap() const;

  orgl::IMemoryAllocator* m_motionHeap = nullptr;
  orgl::IMemoryAllocator* m_fileHeap = nullptr;
  STalkMotionRequest m_requests[kEntries];
  SEntry m_entries[kEntries];
  orgl::CFaceData* m_faces[kEntries] = {};
  orgl::CMotionData2* m_shared[kSharedMotions] = {};
};

// What the face part asks of the cast.
class ITalkFaceTarget {
 public:
  [[nodiscard]] virtual bool HasActor(u32 person) const = 0;
  // The actor's current expression (-1 none).
  [[nodiscard]] virtual i32 GetActorExpression(u32 person) const = 0;
  virtual void SetFaceSequence(u32 person, orgl::CFaceSequenceData* sequence, bool hold) = 0;

 protected:
  ~ITalkFaceTarget() = default;
};

// Rewrites a package's header magic and its two key groups for face `face`
// (key 0 of the first group for `alternate` when that is not -1 and the
// group holds two keys or more). False, nothing written, when the package
// is shorter than its 32-byte header and 3 x (g1 + g2) key bytes.
[[nodiscard]] bool BuildTalkLipPackage(u8* package, u64 length, i32 face, i32 alternate);

class CTalkFacePart {
 public:
  static constexpr u32 kActors = 10;
  static constexpr u32 kSharedFile = 15337;
  static constexpr u32 kTalkFileBase = 15338;

  CTalkFacePart() = default;
  ~CTalkFacePart() { Unload(); }
  CTalkFacePart(const CTalkFacePart&) = delete;
  CTalkFacePart& operator=(const CTalkFacePart&) = delete;

  void Init(orgl::IMemoryAllocator* heap = nullptr);
  void SetCast(ITalkFaceTarget* cast) { m_cast = cast; }
  // Stores both words (given in the cast's order: b, then a).
  void SetFaceWords(u16 first, u16 second) {
    m_faceWords[0] = first;
    m_faceWords[1] = second;
  }
  // The talk's and the shared lip-package files; a missing or malformed
  // file leaves its count 0. Always true.
  bool Load(u32 talkNumber, u32 talkKind);
  // Frees both files (and drops the sequences built from them).
  void Unload();
  void ReleaseSequences();

  void ApplySlot(u32 actor, u32 slot, i32 face, bool voiced);
  void ApplyDefault(u32 actor);
  void ResetActor(u32 actor);
  void ResetAll();
  void Update(f32 step);
  // A blink request of the person; counted for the face track that plays it.
  void Blink(u32 actor) { ++m_blinks; (void)actor; }

  [[nodiscard]] u32 GetTalkPackageCount() const { return m_talk.count; }
  [[nodiscard]] u32 GetSharedPackageCount() const { return m_shared.count; }
  [[nodiscard]] const orgl::CFaceSequenceData* GetCurrentSequence() const { return m_current; }
  [[nodiscard]] const orgl::CFaceSequenceData* GetSharedSequence() const { return m_sharedSequence; }
  [[nodiscard]] i32 GetEntryActor(u32 i) const { return i < kActors ? m_actors[i] : -1; }
  [[nodiscard]] f32 GetRemaining(u32 i) const { return i < kActors ? m_remaining[i] : 0.0f; }
  [[nodiscard]] u32 GetBlinkCount() const { return m_blinks; }
  [[nodiscard]] u16 GetFaceWord(u32 i) const { return i < 2 ? m_faceWords[i] : 0; }
  // Package i's bytes in the loaded talk file (null past the count).
  [[nodiscard]] const u8* GetTalkPackage(u32 i, u32* length) const;

 private:
  struct SFile {
    u8* data = nullptr;
    u64 size = 0;
    u32 count = 0;
  };
  bool LoadFile(u32 id, SFile* file);
  void FreeFile(SFile* file);
  // Builds package i of `file` and reads it; null when it cannot.
  orgl::CFaceSequenceData* Build(SFile& file, u32 i, i32 face, i32 alternate);
  i32 CurrentFace(u32 actor) const;
  void ApplyShared(u32 actor);

  ITalkFaceTarget* m_cast = nullptr;
  orgl::CFaceSequenceData* m_current = nullptr;
  SFile m_talk;
  orgl::IMemoryAllocator* m_heap = nullptr;
  orgl::CFaceSequenceData* m_sharedSequence = nullptr;
  SFile m_shared;
  orgl::IMemoryAllocator* m_fileHeap = nullptr;
  u32 m_talkKind = 0;
  u32 m_talkNumber = 0;
  i32 m_actors[kActors] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  f32 m_remaining[kActors] = {};
  u16 m_faceWords[2] = {180, 180};
  u32 m_blinks = 0;
};
