/*
 * Allocates the reader, its two block windows and the file pair from one allocator, and hands
 * section and terrain requests on to that pair. Create either completes all four allocations or
 * undoes those it made. The windows belong to the reader while the pair's streams work in them, so
 * Destroy takes the pair down first.
 */
#include "game/stage/stage_file_reader.h"

#include <new>

#include "game/stage/stage_terrain.h"

CSTBFilePair::CSTBFilePair(u32 stage, u32 variant, u8* window1, u8* window2, IStageEntryReader* reader,
                           orgl::IMemoryAllocator* heap)
    : m_objectFile(GetStageFileId(stage, variant), window1, kSTBBlockSize, reader, heap),
      m_topTable(&m_objectFile),
      m_terrainFile(GetStageTerrainFileId(stage, variant), window2, kSTBBlockSize, reader, heap) {
  // The top table reads through the object stream, so that member has to be constructed before the
  // table is filled here.
  m_topTable.ReadInline(CSTBSectionTable::kTopRoom);
}

CStageFileReader* CStageFileReader::Create(const SStageFileReaderDesc& desc) {
  orgl::IMemoryAllocator* a = desc.allocator;
  void* memory = a->Alloc(sizeof(CStageFileReader), &orgl::kAllocInfoGame);
  if (!memory) return nullptr;
  auto* reader = new (memory) CStageFileReader();
  reader->m_allocator = a;
  reader->m_workAllocator = desc.workAllocator;
  reader->m_stage = desc.owner;
  reader->m_window1 = static_cast<u8*>(a->AllocAligned(kSTBBlockSize, 16, &orgl::kAllocInfoGame));
  reader->m_window2 = static_cast<u8*>(a->AllocAligned(kSTBBlockSize, 16, &orgl::kAllocInfoGame));
  void* pair = a->Alloc(sizeof(CSTBFilePair), &orgl::kAllocInfoGame);
  // The pair's memory is still raw at this point and m_pair is null, so it is freed by hand;
  // Destroy then releases whichever windows were obtained.
  if (!reader->m_window1 || !reader->m_window2 || !pair) {
    if (pair) a->Free(pair);
    Destroy(reader);
    return nullptr;
  }
  reader->m_pair = new (pair) CSTBFilePair(desc.stage, desc.variant, reader->m_window1, reader->m_window2,
                                           desc.entryReader, a);
  return reader;
}

void CStageFileReader::Destroy(CStageFileReader* reader) {
  if (!reader) return;
  // Copied out first, because the reader that holds the pointer is itself freed through it.
  orgl::IMemoryAllocator* a = reader->m_allocator;
  if (reader->m_pair) {
    reader->m_pair->~CSTBFilePair();
    a->Free(reader->m_pair);
  }
  if (reader->m_window1) a->Free(reader->m_window1);
  if (reader->m_window2) a->Free(reader->m_window2);
  reader->~CStageFileReader();
  a->Free(reader);
}

void* CStageFileReader::LoadHeaderBlock(u32* outSize) const {
  // Cleared up front so that a caller sees size 0 when there is no pair.
  if (outSize) *outSize = 0;
  if (!m_pair) return nullptr;
  return m_pair->GetTopTable().LoadSection(0, m_allocator, outSize);
}

bool CStageFileReader::OpenObjectSection(u32 k, CSTBSectionTable* out) const {
  if (!HasObjectSection(k)) return false;
  m_pair->GetTopTable().OpenSubTable(k, out);
  return true;
}

bool CStageFileReader::LoadTerrain(CStageTerrain* terrain, orgl::CDX11GraphicsDevice* device, bool (*aborted)(void*),
                                   void* abortContext) const {
  return m_pair && terrain && terrain->LoadStageTerrainFile(device, &m_pair->GetTerrainFile(), aborted, abortContext);
}
