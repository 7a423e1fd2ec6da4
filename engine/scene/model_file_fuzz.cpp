// Model files come from the archives: any bytes must be refused or give
// lists whose every record lies inside the file, and a release must return
// every block to the heap.
#include <vector>

#include "engine/scene/model_file.h"
#include "tools/fixtures/model_file.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

using orgl::scenegraphutil::CMcModelFile;

// Touches the first and last byte a record's own sizing words give it.
void Check(const u8* record, u64 size, const u8* begin, const u8* end) {
  // The measures return 0 for a record that does not fit, so a size of 0 traps as well. Null is
  // tested first, before the pointer comparisons.
  if (!record || record < begin || size == 0 || size > static_cast<u64>(end - record)) __builtin_trap();
  // The volatile sink keeps the compiler from dropping the two reads.
  volatile u8 sink = record[0];
  sink = record[size - 1];
  (void)sink;
}

// Goes through what a parsed file hands out and measures each listed record again from its own
// words, so a record the parser accepted wrongly shows up here.
void Use(const CMcModelFile& file, const u8* begin, const u8* end) {
  f32 min[3], max[3];
  file.GetBoundingBox(min, max);
  u32 sum = 0;
  // Runs up to index 48, one past the last word, so the out-of-range answer is exercised too.
  for (u32 i = 0; i < orgl::kFileInfoWordCount + 1; ++i) sum += file.GetFileInfoWord(i);
  volatile u32 words = sum;
  (void)words;
  for (u32 i = 0; i < file.GetMaterialCount(); ++i) Check(file.GetMaterial(i), 64, begin, end);
  for (u32 i = 0; i < file.GetMatrixCount(); ++i) Check(file.GetMatrix(i), 64, begin, end);
  using Getter = const u8* (CMcModelFile::*)(u32) const;
  using Counter = u32 (CMcModelFile::*)() const;
  // One way of measuring applies per row: with a null measure the section number goes to
  // MeasureSectionRecord, otherwise the function is called and the 0 beside it is unused.
  const struct {
    Counter count;
    Getter get;
    u32 section;  // 0: a record chunk's
    u64 (*measure)(const u8*, u64);
  } lists[] = {
      {&CMcModelFile::GetTextureSetCount, &CMcModelFile::GetTextureSet, 2, nullptr},
      {&CMcModelFile::GetParameterSetCount, &CMcModelFile::GetParameterSet, 3, nullptr},
      {&CMcModelFile::GetVertexBufferCount, &CMcModelFile::GetVertexBuffer, 4, nullptr},
      {&CMcModelFile::GetVertexLayoutCount, &CMcModelFile::GetVertexLayout, 5, nullptr},
      {&CMcModelFile::GetJointPaletteCount, &CMcModelFile::GetJointPalette, 6, nullptr},
      {&CMcModelFile::GetIndexBufferCount, &CMcModelFile::GetIndexBuffer, 7, nullptr},
      {&CMcModelFile::GetSubmeshCount, &CMcModelFile::GetSubmesh, 8, nullptr},
      {&CMcModelFile::GetMeshGroupCount, &CMcModelFile::GetMeshGroup, 9, nullptr},
      {&CMcModelFile::GetVolumeCount, &CMcModelFile::GetVolume, 0, orgl::MeasureVolumeRecord},
      {&CMcModelFile::GetOnun1Count, &CMcModelFile::GetOnun1, 0, orgl::MeasureOnun1Record},
      {&CMcModelFile::GetOnun2Count, &CMcModelFile::GetOnun2, 0, orgl::MeasureOnun2Record},
      {&CMcModelFile::GetVnunCount, &CMcModelFile::GetVnun, 0, orgl::MeasureVnunRecord},
      {&CMcModelFile::GetSnunCount, &CMcModelFile::GetSnun, 0, orgl::MeasureSnunRecord},
  };
  for (const auto& list : lists)
    for (u32 i = 0; i < (file.*list.count)(); ++i) {
      const u8* record = (file.*list.get)(i);
      // Counts to the end of the file, not of the chunk that holds the record.
      const u64 left = static_cast<u64>(end - record);
      Check(record,
            list.measure ? list.measure(record, left) : orgl::MeasureSectionRecord(list.section, record, left), begin,
            end);
    }
  // A file need not have all of these chunks, so null is skipped. The word at +8 is the chunk's
  // size, header included.
  for (const u8* chunk : {file.GetFileInfoChunk(), file.GetNm1gChunk(), file.GetExtraChunk(), file.GetMatrixChunk()})
    if (chunk) Check(chunk, orgl::LoadModelU32(chunk + 8), begin, end);
  for (const u8* chunk : file.GetSkeletons()) Check(chunk, orgl::LoadModelU32(chunk + 8), begin, end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CMemoryAllocator& heap = talv::FuzzHeap();
  {
    // The inner scope destroys the file before the blocks are counted, so a refused parse is held
    // to leaving nothing behind just like an accepted one.
    CMcModelFile file;
    if (file.Parse(data, size, &heap)) Use(file, data, data + size);
  }
  if (heap.CountUsedBlocks() != 0) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  std::vector<std::vector<u8>> seeds;
  seeds.push_back(WriteModelFile(McSampleModel()));
  McFile alone;
  alone.version = "3300";
  alone.chunks = {McFileInfo("0200")};
  seeds.push_back(WriteModelFile(alone));
  // Kind 5 is none that ONUN has records for, so its entry must be stepped over to reach the next
  // one, whose kind 1 and version 3 form 0x30001, kOnun1EntryWord.
  McFile records;
  records.headerPadding = 4;
  records.chunks = {McFileInfo(), McRecordChunk("VNUN", "0100", {}),
                    McRecordChunk("ONUN", "4200", {{5, 1, {McVolume(1)}}, {1, 3, {McOnun1(0, 1, 0, 2, 0)}}})};
  seeds.push_back(WriteModelFile(records));
  return seeds;
}
