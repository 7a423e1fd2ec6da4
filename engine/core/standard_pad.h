#pragma once
// The engine's game pad: one DirectInput game controller with a fixed axis
// range, polled into a joystick state each frame, whose sticks and hat a
// mapper chosen by the product turns into direction buttons. Pads live in a
// process-wide registry of at most 16, each with its own index 0-15.
// A pad can record its states to a stream and replay them from one.
#include "engine/core/resource.h"
#include "engine/core/stream.h"
#include "engine/core/system.h"
#include "platform/input.h"

namespace orgl {

// Where pads are opened: the window, the DirectInput object and the
// cooperative level.
struct S_PAD_DESC {
  plat::HWND window;
  plat::IDirectInput8* directInput;
  u32 cooperativeFlags;
};

// The valid flag (the state was read in this update) and the state, copied as one.
struct S_PAD_STATE {
  u8 valid;
  plat::DIJOYSTATE2 state;
};

// Rewrites a freshly read state in place; gets the dead bands.
using PadMapper = void (*)(plat::DIJOYSTATE2* state, i32 xLow, i32 yLow, i32 xHigh, i32 yHigh);

// Direction buttons of the standard layout.
constexpr u32 kPadButtonUp = 21;
constexpr u32 kPadButtonRight = 22;
constexpr u32 kPadButtonDown = 23;
constexpr u32 kPadButtonLeft = 24;

// The hat rule shared by every mapper: centred (low word 0xFFFF) sets none;
// values of 35999 and more count as 35999.
struct S_HAT_DIRECTIONS {
  bool up, right, down, left;
};
S_HAT_DIRECTIONS DecodeHat(u32 hat);

void MapPadDefault(plat::DIJOYSTATE2* state, i32 xLow, i32 yLow, i32 xHigh, i32 yHigh);
void MapPadWithHat(plat::DIJOYSTATE2* state, i32 xLow, i32 yLow, i32 xHigh, i32 yHigh);

// ---- recording and replay ----------------------------------------------------
// A record is 16 little-endian bytes: the writing pad's index (u32), then the
// 12-byte packed state: X, 1 - Y, Z, 1 - Rz as i16 (0 inside the dead bands;
// Z uses the horizontal band) and a u32 of 16 button bits.

constexpr u32 kPadRecordSize = 16;
constexpr u32 kPackedPadStateSize = 12;

// Standard buttons in the order of the packed button bits 0-15.
constexpr u8 kPackedPadButtons[16] = {10, 11, 21, 22, 23, 24, 6, 7, 4, 5, 1, 3, 2, 0, 8, 9};

// A stream with a lock (re-entered by each transfer); ready when its stream
// is not null. The lock may be null for a holder used by one thread.
template <typename Stream>
struct PadStreamHolder {
  CDX11CriticalSection* lock;
  Stream* stream;
};
using PadRecordSink = PadStreamHolder<IOutputStream>;
using PadReplaySource = PadStreamHolder<IInputStream>;

// Zeros for a state whose valid flag is 0.
void PackPadState(const S_PAD_STATE& state, i32 xLow, i32 yLow, i32 xHigh, i32 yHigh,
                  u8 out[kPackedPadStateSize]);
// Writes the sticks and the 16 buttons; every other field keeps its value.
void UnpackPadState(const u8 in[kPackedPadStateSize], S_PAD_STATE* state);
// True when a whole record was read (its index word is skipped).
bool ReadPadRecord(PadReplaySource* source, u8 out[kPackedPadStateSize]);
bool WritePadRecord(PadRecordSink* sink, u32 padIndex, const u8 packed[kPackedPadStateSize]);

// ---- the pad -------------------------------------------------------------------

class CDX11StandardPad : public CSafeResource {
 public:
  static constexpr u32 kMaxPads = 16;

  // Opens the next attached controller no pad holds; null when there is
  // none, 16 pads are open or the controller cannot be set up.
  [[nodiscard]] static CDX11StandardPad* Create(const S_PAD_DESC* desc);
  // The pad with this index, or null (no reference is added).
  static CDX11StandardPad* FindByIndex(i32 index);
  static u32 GetPadCount();
  // Whether a pad holds this DirectInput instance.
  static bool IsInstanceHeld(const plat::GUID& instance);

  // The mappers the game supplies for the products the engine leaves to it
  // (0x0268054C, 0x028E045E, 0x02A1045E, 0xA0210583). False for other words.
  static bool SetGameMapper(u32 productWord, PadMapper mapper);
  static PadMapper ChooseMapper(u32 productWord);

  // Reads the controller (or the replay source) into the current state;
  // returns the valid flag.
  bool Update();
  void Destroy() override;

  const S_PAD_STATE& GetState() const { return m_current; }
  const S_PAD_STATE& GetPreviousState() const { return m_previous; }
  // Connected: the last update read a state.
  bool IsConnected() const { return m_current.valid != 0; }
  u32 GetProductWord() const { return m_productGuid.Data1; }
  const plat::GUID& GetInstanceGuid() const { return m_instanceGuid; }
  i32 GetIndex() const { return m_index; }

  PadMapper GetMapper() const { return m_mapper; }
  void SetMapper(PadMapper mapper) { m_mapper = mapper; }
  void SetDeadBands(i32 xLow, i32 xHigh, i32 yLow, i32 yHigh, f32 stickParameter);
  i32 GetXLow() const { return m_xLow; }
  i32 GetXHigh() const { return m_xHigh; }
  i32 GetYLow() const { return m_yLow; }
  i32 GetYHigh() const { return m_yHigh; }
  f32 GetStickParameter() const { return m_stickParameter; }

  void SetRecordingSink(PadRecordSink* sink) { m_recording = sink; }
  void SetReplaySource(PadReplaySource* source) { m_replay = source; }

 private:
  CDX11StandardPad() = default;
  ~CDX11StandardPad() override = default;

  plat::IDirectInputDevice8* m_device = nullptr;
  plat::GUID m_instanceGuid{};
  plat::GUID m_productGuid{};
  CDX11StandardPad* m_next = nullptr;      // created before this one
  CDX11StandardPad* m_previousPad = nullptr;  // created after this one
  S_PAD_STATE m_previous{};
  S_PAD_STATE m_current{};
  f32 m_stickParameter = 0.3f;
  i32 m_xLow = -38;
  i32 m_xHigh = 38;
  i32 m_yLow = -37;
  i32 m_yHigh = 39;
  i32 m_index = -1;
  PadRecordSink* m_recording = nullptr;
  PadReplaySource* m_replay = nullptr;
  PadMapper m_mapper = nullptr;
};

}  // namespace orgl
