#pragma once
// The two open files of a stage (object file and terrain file) and the reader
// that the stage's load steps take sections through.
#include "game/stage/stb_sections.h"
#include "game/stage/stb_stream.h"

class CStage;
class CStageTerrain;
namespace orgl {
class CDX11GraphicsDevice;
}

// Both streams live as long as the pair, each with its inflater thread.
class CSTBFilePair {
 public:
  CSTBFilePair(u32 stage, u32 variant, u8* window1, u8* window2, IStageEntryReader* reader = nullptr,
               orgl::IMemoryAllocator* heap = nullptr);
  ~CSTBFilePair() = default;  // terrain stream, then object stream
  CSTBFilePair(const CSTBFilePair&) = delete;
  CSTBFilePair& operator=(const CSTBFilePair&) = delete;

  CSTBDecompress& GetObjectFile() { return m_objectFile; }
  const CSTBSectionTable& GetTopTable() const { return m_topTable; }
  CSTBDecompress& GetTerrainFile() { return m_terrainFile; }

 private:
  CSTBDecompress m_objectFile;
  CSTBSectionTable m_topTable;
  CSTBDecompress m_terrainFile;
};

struct SStageFileReaderDesc {
  orgl::IMemoryAllocator* allocator = nullptr;      // the stage's (main heap)
  orgl::IMemoryAllocator* workAllocator = nullptr;  // the file heap
  u32 stage = 0;
  u32 variant = 0;  // the forced variant when one is set
  CStage* owner = nullptr;
  IStageEntryReader* entryReader = nullptr;  // null: the archive manager
};

class CStageFileReader {
 public:
  // Null on any failure, with nothing left behind.
  [[nodiscard]] static CStageFileReader* Create(const SStageFileReaderDesc& desc);
  static void Destroy(CStageFileReader* reader);

  // Section k of the object file's top table is present (false without a pair).
  bool HasObjectSection(u32 k) const { return m_pair && m_pair->GetTopTable().HasSection(k); }
  // Object section 0 whole into a block of the stage's allocator; the caller
  // keeps and frees it.
  [[nodiscard]] void* LoadHeaderBlock(u32* outSize) const;
  // A nested table over object section k; false when absent.
  [[nodiscard]] bool OpenObjectSection(u32 k, CSTBSectionTable* out) const;
  // The whole terrain file into `terrain`, asking `aborted` (may be null)
  // before each step; false without a pair.
  [[nodiscard]] bool LoadTerrain(CStageTerrain* terrain, orgl::CDX11GraphicsDevice* device,
                                 bool (*aborted)(void*) = nullptr, void* abortContext = nullptr) const;

  CSTBFilePair* GetPair() const { return m_pair; }
  orgl::IMemoryAllocator* GetAllocator() const { return m_allocator; }
  orgl::IMemoryAllocator* GetWorkAllocator() const { return m_workAllocator; }
  CStage* GetStage() const { return m_stage; }

  u16 m_mapWidth = 0;   // route grid extent in cells x 10, set at start
  u16 m_mapHeight = 0;
  void* m_headerBlock = nullptr;  // object section 0, freed by the stage

 private:
  CStageFileReader() = default;
  ~CStageFileReader() = default;

  orgl::IMemoryAllocator* m_allocator = nullptr;
  orgl::IMemoryAllocator* m_workAllocator = nullptr;
  u8* m_window1 = nullptr;
  u8* m_window2 = nullptr;
  CSTBFilePair* m_pair = nullptr;
  CStage* m_stage = nullptr;
};
