#pragma once
// One lighting environment of a stage: the block of 597-float environment
// records the scene view blends, and six reference-counted textures
// (0 and 1 the environment's own, 2-4 only ever shared, 5 the stage's).
// Loaded and used on one thread at a time.
#include "engine/core/memory.h"
#include "engine/gfx/tex_context.h"

constexpr u32 kEnvironmentRecordFloats = 597;
constexpr u32 kEnvironmentRecordBytes = kEnvironmentRecordFloats * 4;
constexpr u32 kEnvironmentTimeSlots = 15;
constexpr u32 kEnvironmentVariants = 4;
constexpr u32 kEnvironmentBlockRecords = kEnvironmentTimeSlots * kEnvironmentVariants;  // 60
constexpr u32 kEnvironmentFileRecords = 32;                                               // 8 key times x 4
constexpr u32 kEnvironmentFileHeader = 16;
constexpr u32 kEnvironmentFileSize = kEnvironmentFileHeader + kEnvironmentFileRecords * kEnvironmentRecordBytes;
constexpr u32 kEnvironmentTextureSlots = 6;

// Archive ids by environment number n (0-9).
constexpr u32 kEnvironmentTextureAFile = 10601;
constexpr u32 kEnvironmentTextureBFile = 10611;
constexpr u32 kEnvironmentStageTextureFile = 10621;
constexpr u32 kEnvironmentPresetFile = 10631;

// One time slot's key times: the record source, and the day key time whose
// light direction and light group a night slot keeps.
struct SKeyTimeExpansion {
  u32 source;
  u32 alternate;
  u32 takeAlternate;
};
extern const SKeyTimeExpansion kKeyTimeExpansionTable[kEnvironmentTimeSlots];

struct CEnvironmentSet {
  orgl::IMemoryAllocator* allocator = nullptr;
  f32* presets = nullptr;  // presetCount records of kEnvironmentRecordFloats
  u32 presetCount = 0;     // 60 (LoadPresets), 32 (LoadPresetsDirect) or 0
  orgl::CDX11TexContext* textures[kEnvironmentTextureSlots] = {};

  // Returns the preset block's record `index`, record 0 for an index past
  // the block (callers address up to 60 records); null when none is loaded.
  [[nodiscard]] const f32* GetPresetRecord(u32 index) const;

  // The preset file expanded into the 60-record block through the key-time
  // table. False when the file is missing or short, or the block cannot be
  // had; the previous block is kept then.
  [[nodiscard]] bool LoadPresets(u32 fileId);
  // The file's 32 records as they stand; the same failures.
  [[nodiscard]] bool LoadPresetsDirect(u32 fileId);
  // Texture slot 0, 1 or 5 from an archive texture file; the held texture
  // is released first. True when the slot then holds a texture (a missing
  // file keeps what the slot held).
  bool LoadTextureA(u32 fileId) { return LoadTextureSlot(0, fileId); }
  bool LoadTextureB(u32 fileId) { return LoadTextureSlot(1, fileId); }
  bool LoadStageTexture(u32 fileId) { return LoadTextureSlot(5, fileId); }
  // Empty slots take the other set's texture with a reference of their own;
  // held slots keep theirs.
  void ShareTextures(const CEnvironmentSet& other);
  // Slots 5 down to 0 released and cleared.
  void ReleaseTextures();
  // Textures released and the preset block returned; the set stays usable.
  void Unload();

 private:
  bool LoadTextureSlot(u32 slot, u32 fileId);
  void SetPresetBlock(f32* block, u32 records);
};

// A set of null fields from `allocator`, or null when it has no room.
[[nodiscard]] CEnvironmentSet* CreateEnvironmentSet(orgl::IMemoryAllocator* allocator);
// Textures released; preset block and set returned to the set's allocator.
void DestroyEnvironmentSet(CEnvironmentSet* set);
