/*
 * Recognises and writes the overlay header, reads the record tail behind a line file's index
 * lists, and sizes and fills two bit masks. The base set's load calls AcceptHeader before it reads
 * any record and Finish once the index lists are through, so Finish already finds the polylines in
 * place.
 */
#include "game/render/warmap/map_overlay_set.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr u32 kOverlayMagic = 0x47523431u;  // "14RG"
// Records read at a time, so that a forged count costs no more than the file holds.
constexpr u32 kTailBatch = 4096;

}  // namespace

void CMapOverlaySet::Remove(u32 key) {
  const auto it = m_byKey.lower_bound(key);
  if (it != m_byKey.end() && it->first == key) m_byKey.erase(it);
}

void CMapOverlaySet::Finish(orgl::IInputStream* stream) {
  u32 count = 0;
  m_tail.clear();
  if (stream && stream->Read(&count, 0, 4) == 4) {
    while (m_tail.size() < count) {
      // A count of 5000 is read as 4096 records, then 904.
      const u32 batch = std::min<u32>(kTailBatch, count - static_cast<u32>(m_tail.size()));
      const size_t at = m_tail.size();
      m_tail.resize(at + batch);
      if (stream->Read(m_tail.data() + at, 0, u64{batch} * sizeof(TailRecord)) != u64{batch} * sizeof(TailRecord)) {
        m_tail.clear();
        break;
      }
    }
  }
  m_firstEmpty = 0;
  const std::vector<SMapPolyline>& lines = Polylines();
  // Slots the file did not fill count as empty too: two lines in a set of four give 2.
  for (u32 i = 0; i < lines.size(); ++i)
    if (lines[i].pointCount == 0) {
      m_firstEmpty = i;
      break;
    }
}

bool CMapOverlaySet::AcceptHeader(const u8 (&header)[8]) {
  u32 magic, second;
  std::memcpy(&magic, header, 4);
  std::memcpy(&second, header + 4, 4);
  return magic == kOverlayMagic && second == 0;
}

void CMapOverlaySet::MakeHeader(u8 (&header)[8]) {
  const u32 words[2] = {kOverlayMagic, 0};
  std::memcpy(header, words, 8);
}

void CMapOverlaySet::SetMaskSize(u32 width, u32 height) {
  m_maskWidth = width;
  m_maskHeight = height;
  // Rounded up to whole bytes: 3 x 3 is 9 bits, so 2 bytes.
  const size_t bytes = (u64{width} * height + 7) / 8;
  m_maskA.assign(bytes, 0);
  m_maskB.assign(bytes, 0);
}

void CMapOverlaySet::FillMasks() {
  if (m_maskWidth == 0 || m_maskHeight == 0) return;
  std::fill(m_maskA.begin(), m_maskA.end(), 0xFF);
  std::fill(m_maskB.begin(), m_maskB.end(), 0xFF);
}
