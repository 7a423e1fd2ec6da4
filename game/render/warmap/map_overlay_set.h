#pragma once
// The war map's second kind of line set ("14RG" files): after the
// polylines and index lists its files carry a list of 6-byte records; it
// also keeps records by key and two bit masks over the map's blocks. The
// scene holds two and only ever sets the first one's masks.
#include <array>
#include <map>
#include <vector>

#include "game/render/warmap/map_polyline_set.h"
#include "platform/types.h"

class CMapOverlaySet : public CMapPolylineSet {
 public:
  using TailRecord = std::array<u8, 6>;
  // A keyed record: its own array of bytes.
  using KeyedRecord = std::vector<u8>;

  CMapOverlaySet() = default;
  ~CMapOverlaySet() override = default;

  // Erases the record of exactly `key`; an absent key changes nothing.
  void Remove(u32 key) override;
  // The tail: a u32 count and that many records. A tail cut short leaves
  // no records. Then finds the first polyline without points.
  void Finish(orgl::IInputStream* stream) override;
  bool AcceptHeader(const u8 (&header)[8]) override;
  void MakeHeader(u8 (&header)[8]) override;

  // Two masks of width x height bits, all clear.
  void SetMaskSize(u32 width, u32 height);
  // Every bit of both masks set; nothing without masks.
  void FillMasks();

  std::map<u32, KeyedRecord>& ByKey() { return m_byKey; }
  const std::vector<TailRecord>& Tail() const { return m_tail; }
  u32 FirstEmpty() const { return m_firstEmpty; }
  const std::vector<u8>& MaskA() const { return m_maskA; }
  const std::vector<u8>& MaskB() const { return m_maskB; }

 private:
  std::map<u32, KeyedRecord> m_byKey;
  std::vector<TailRecord> m_tail;
  u32 m_firstEmpty = 0;
  std::vector<u8> m_maskA, m_maskB;
  u32 m_maskWidth = 0, m_maskHeight = 0;
};
