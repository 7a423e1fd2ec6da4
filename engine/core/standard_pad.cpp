/*
 * Opens game controllers and turns their raw joystick readings into the states the engine uses.
 * Create enumerates the attached devices, sets up the first one no pad holds and links the new pad
 * into a global list; Destroy undoes this. Each Update moves the current state to the previous
 * one, then fills a new one from the replay stream or from the device, and only a device state
 * passes through the mapper. A valid state is also packed for the recording stream if one is
 * ready. The list, the count, the index mask and the game's mapper table are shared under the
 * resource lock.
 */
#include "engine/core/standard_pad.h"
#include "engine/core/byte_order.h"

#include <cstring>
#include <new>

#include "platform/sync.h"

namespace orgl {

namespace {

// The registry: newest pad first.
CDX11StandardPad* g_padHead = nullptr;
u8 g_padCount = 0;
// Bit i is set while a pad has index i, so the number of set bits equals g_padCount. With pads 0
// and 1 open it is 3; closing pad 0 leaves 2, and the next pad gets index 0.
u16 g_padIndexMask = 0;

// Compared with the first word of the product GUID, which has the product id in the high half and
// the vendor id in the low half. The entries run parallel to g_gameMappers.
constexpr u32 kGameMapperProducts[4] = {0x0268054C, 0x028E045E, 0x02A1045E, 0xA0210583};
PadMapper g_gameMappers[4] = {};
constexpr u32 kHatPadProduct = 0x03088888;

// The range requested for every axis. It fits a signed byte, so the low byte of a nonzero position
// is never 0; MapPadDefault relies on that.
constexpr i32 kAxisMin = -128;
constexpr i32 kAxisMax = 127;

// ---- little-endian fields of a packed state

void PutU16(u8* at, u32 v) {
  // Negative values arrive as their two's complement: -39 is stored as D9 FF.
  at[0] = static_cast<u8>(v);
  at[1] = static_cast<u8>(v >> 8);
}
void PutU32(u8* at, u32 v) {
  PutU16(at, v);
  PutU16(at + 2, v >> 16);
}
// The cast through i16 restores the sign, so D9 FF reads as -39 and not 65497.
i32 GetI16(const u8* at) { return static_cast<i16>(static_cast<u16>(at[0] | (at[1] << 8))); }

// 0 inside [low, high], else the value.
i32 OutsideBand(i32 v, i32 low, i32 high) { return low <= v && v <= high ? 0 : v; }

// Holds a lock for a scope and does nothing for a null one. Copying is ruled out because a copy
// would leave the lock a second time.
class HolderLock {
 public:
  explicit HolderLock(CDX11CriticalSection* lock) : m_lock(lock) {
    if (m_lock) m_lock->Enter();
  }
  ~HolderLock() {
    if (m_lock) m_lock->Leave();
  }
  HolderLock(const HolderLock&) = delete;
  HolderLock& operator=(const HolderLock&) = delete;

 private:
  CDX11CriticalSection* m_lock;
};

// The answer holds only until the lock is left, so the transfer functions check the stream again
// under their own lock.
template <typename Stream>
bool IsReady(PadStreamHolder<Stream>* holder) {
  if (!holder) return false;
  HolderLock lock(holder->lock);
  return holder->stream != nullptr;
}

// ---- opening a controller

struct EnumContext {
  // Set by Create. The callback fills in the other three fields together on success, and a device
  // still null afterwards means no controller was usable.
  plat::IDirectInput8* directInput;
  plat::IDirectInputDevice8* device;
  plat::GUID instance;
  plat::GUID product;
};

// Runs once per attached controller until one can be used. Unusable ones are passed over, not
// treated as errors. The reference from CreateDevice goes to Create through the context, or is
// released here.
plat::BOOL EnumPadDeviceCallback(const plat::DIDEVICEINSTANCE* instance, void* context) {
  auto* ctx = static_cast<EnumContext*>(context);
  if (CDX11StandardPad::IsInstanceHeld(instance->guidInstance)) return plat::DIENUM_CONTINUE;
  plat::IDirectInputDevice8* device = nullptr;
  if (plat::FAILED(ctx->directInput->CreateDevice(instance->guidInstance, &device)) || !device) {
    return plat::DIENUM_CONTINUE;
  }
  plat::DIDEVCAPS caps{};
  // DirectInput needs the size filled in before the call.
  caps.dwSize = sizeof(caps);
  if (plat::FAILED(device->GetCapabilities(&caps))) {
    device->Release();
    return plat::DIENUM_CONTINUE;
  }
  ctx->device = device;
  ctx->instance = instance->guidInstance;
  ctx->product = instance->guidProduct;
  return plat::DIENUM_STOP;
}

// Stopping an enumeration does not make EnumObjects fail, so the callback reports a refused range
// through the flag.
struct AxisContext {
  plat::IDirectInputDevice8* device;
  bool failed;
};

plat::BOOL SetPadAxisRangeCallback(const plat::DIDEVICEOBJECTINSTANCE* object, void* context) {
  auto* ctx = static_cast<AxisContext*>(context);
  plat::DIPROPRANGE range{};
  // DIPH_BYID with the object's type addresses this one axis and not the whole device.
  range.diph = {sizeof(range), sizeof(range.diph), object->dwType, plat::DIPH_BYID};
  range.lMin = kAxisMin;
  range.lMax = kAxisMax;
  if (plat::FAILED(ctx->device->SetProperty(plat::DIPROP_RANGE, &range.diph))) {
    ctx->failed = true;
    return plat::DIENUM_STOP;
  }
  return plat::DIENUM_CONTINUE;
}

// The data format has to be set before the device is acquired, which Create does last. On failure
// the caller still owns the device and releases it.
bool SetUpDevice(plat::IDirectInputDevice8* device, const S_PAD_DESC* desc) {
  if (plat::FAILED(device->SetDataFormat(&plat::c_dfDIJoystick2))) return false;
  if (plat::FAILED(device->SetCooperativeLevel(desc->window, desc->cooperativeFlags))) return false;
  AxisContext axes{device, false};
  if (plat::FAILED(device->EnumObjects(SetPadAxisRangeCallback, &axes, plat::DIDFT_AXIS)) || axes.failed) {
    return false;
  }
  plat::DIPROPDWORD mode{};
  mode.diph = {sizeof(mode), sizeof(mode.diph), 0, plat::DIPH_DEVICE};
  // Absolute positions, because the dead bands are compared with where a stick stands and not with
  // how far it moved.
  mode.dwData = plat::DIPROPAXISMODE_ABS;
  return plat::SUCCEEDED(device->SetProperty(plat::DIPROP_AXISMODE, &mode.diph));
}

}  // namespace

// ---- mappers -------------------------------------------------------------------

S_HAT_DIRECTIONS DecodeHat(u32 hat) {
  if ((hat & 0xFFFF) == 0xFFFF) return {false, false, false, false};
  const u32 h = hat >= 35999 ? 35999 : hat;
  // Neighbouring sectors share their end values: 4500 gives up and right, 9000 right alone. Up
  // lies across zero and therefore needs two ranges.
  return {h <= 4500 || h >= 31500, 4500 <= h && h <= 13500, 13500 <= h && h <= 22500, 22500 <= h && h <= 31500};
}

void MapPadDefault(plat::DIJOYSTATE2* s, i32 xLow, i32 yLow, i32 xHigh, i32 yHigh) {
  // Each button keeps the low byte of the axis value that pushed it.
  s->rgbButtons[kPadButtonUp] = static_cast<u8>(s->lY < yLow ? s->lY : 0);
  // The comparisons are strict, so a value on the band's edge does not push: with a high of 38, 38
  // gives 0 and 39 pushes. Writing 0 also releases a button left from an earlier state.
  s->rgbButtons[kPadButtonRight] = static_cast<u8>(s->lX > xHigh ? s->lX : 0);
  s->rgbButtons[kPadButtonDown] = static_cast<u8>(s->lY > yHigh ? s->lY : 0);
  s->rgbButtons[kPadButtonLeft] = static_cast<u8>(s->lX < xLow ? s->lX : 0);
}

void MapPadWithHat(plat::DIJOYSTATE2* s, i32, i32, i32, i32) {
  // Entry i names the old button that moves to i, so new button 0 is old button 3. The copy is
  // needed because shuffling in place would read buttons already overwritten.
  static constexpr u8 kFrom[12] = {3, 0, 2, 1, 6, 7, 4, 5, 10, 11, 8, 9};
  u8 old[12];
  std::memcpy(old, s->rgbButtons, sizeof(old));
  for (int i = 0; i < 12; ++i) s->rgbButtons[i] = old[kFrom[i]];
  const plat::LONG z = s->lZ;
  s->lZ = s->lRz;
  s->lRz = z;
  const S_HAT_DIRECTIONS d = DecodeHat(s->rgdwPOV[0]);
  s->rgbButtons[kPadButtonUp] = d.up;
  s->rgbButtons[kPadButtonRight] = d.right;
  s->rgbButtons[kPadButtonDown] = d.down;
  s->rgbButtons[kPadButtonLeft] = d.left;
}

// ---- recording and replay ------------------------------------------------------

void PackPadState(const S_PAD_STATE& state, i32 xLow, i32 yLow, i32 xHigh, i32 yHigh,
                  u8 out[kPackedPadStateSize]) {
  std::memset(out, 0, kPackedPadStateSize);
  if (!state.valid) return;
  const plat::DIJOYSTATE2& s = state.state;
  PutU16(out + 0, static_cast<u32>(OutsideBand(s.lX, xLow, xHigh)));
  // Y is stored as 1 - Y, so 40 becomes -39. A position inside the band is stored as 0 and
  // therefore comes back as 1.
  PutU16(out + 2, static_cast<u32>(s.lY >= yLow && s.lY <= yHigh ? 0 : 1 - s.lY));
  PutU16(out + 4, static_cast<u32>(OutsideBand(s.lZ, xLow, xHigh)));
  PutU16(out + 6, static_cast<u32>(s.lRz >= yLow && s.lRz <= yHigh ? 0 : 1 - s.lRz));
  u32 buttons = 0;
  for (u32 bit = 0; bit < 16; ++bit) {
    // Any nonzero value counts as pressed, so the byte itself is lost. Button 10 goes to bit 0 and
    // button 2 to bit 12.
    if (s.rgbButtons[kPackedPadButtons[bit]]) buttons |= 1u << bit;
  }
  PutU32(out + 8, buttons);
}

void UnpackPadState(const u8 in[kPackedPadStateSize], S_PAD_STATE* state) {
  plat::DIJOYSTATE2& s = state->state;
  s.lX = GetI16(in + 0);
  s.lY = 1 - GetI16(in + 2);
  s.lZ = GetI16(in + 4);
  s.lRz = 1 - GetI16(in + 6);
  const u32 buttons = orgl::LoadLe32(in + 8);
  for (u32 bit = 0; bit < 16; ++bit) s.rgbButtons[kPackedPadButtons[bit]] = (buttons >> bit) & 1;
}

bool ReadPadRecord(PadReplaySource* source, u8 out[kPackedPadStateSize]) {
  if (!source) return false;
  // Held over both reads, so pads sharing a holder cannot split a record between them.
  HolderLock lock(source->lock);
  if (!source->stream) return false;
  u8 index[4];
  const u64 got = source->stream->Read(index, 0, sizeof(index)) + source->stream->Read(out, 0, kPackedPadStateSize);
  return got == kPadRecordSize;
}

bool WritePadRecord(PadRecordSink* sink, u32 padIndex, const u8 packed[kPackedPadStateSize]) {
  if (!sink) return false;
  HolderLock lock(sink->lock);
  if (!sink->stream) return false;
  u8 index[4];
  PutU32(index, padIndex);
  const u64 put = sink->stream->Write(index, 0, sizeof(index)) + sink->stream->Write(packed, 0, kPackedPadStateSize);
  return put == kPadRecordSize;
}

// ---- the pad -------------------------------------------------------------------

bool CDX11StandardPad::SetGameMapper(u32 productWord, PadMapper mapper) {
  plat::CriticalSectionLock lock(GetResourceLock());
  for (int i = 0; i < 4; ++i) {
    if (kGameMapperProducts[i] == productWord) {
      // A null mapper clears the entry. Pads already open keep the mapper they were given in
      // Create.
      g_gameMappers[i] = mapper;
      return true;
    }
  }
  return false;
}

PadMapper CDX11StandardPad::ChooseMapper(u32 productWord) {
  plat::CriticalSectionLock lock(GetResourceLock());
  for (int i = 0; i < 4; ++i) {
    // A listed product without a game mapper falls through to the built-in choice below.
    if (kGameMapperProducts[i] == productWord && g_gameMappers[i]) return g_gameMappers[i];
  }
  return productWord == kHatPadProduct ? MapPadWithHat : MapPadDefault;
}

CDX11StandardPad* CDX11StandardPad::Create(const S_PAD_DESC* desc) {
  if (!desc || !desc->directInput || !g_pSystem) return nullptr;
  // Held to the end, so two callers cannot take the same controller or index. The callback and
  // ChooseMapper enter it again on this thread.
  plat::CriticalSectionLock lock(GetResourceLock());
  if (g_padCount >= kMaxPads) return nullptr;

  EnumContext found{desc->directInput, nullptr, {}, {}};
  desc->directInput->EnumDevices(plat::DI8DEVCLASS_GAMECTRL, EnumPadDeviceCallback, &found,
                                 plat::DIEDFL_ATTACHEDONLY);
  if (!found.device) return nullptr;
  if (!SetUpDevice(found.device, desc)) {
    found.device->Release();
    return nullptr;
  }

  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagPad);
  void* memory = g_pSystem->GetAllocator()->AllocZeroed(sizeof(CDX11StandardPad), &info);
  if (!memory) {
    found.device->Release();
    return nullptr;
  }
  // Runs the member initialisers in the allocated block, which sets the default bands and the
  // index of -1.
  auto* pad = new (memory) CDX11StandardPad();
  pad->m_device = found.device;
  pad->m_instanceGuid = found.instance;
  pad->m_productGuid = found.product;
  pad->m_next = g_padHead;
  if (g_padHead) g_padHead->m_previousPad = pad;
  g_padHead = pad;
  // Takes the lowest free index; the count check above guarantees there is one.
  for (i32 i = 0; i < static_cast<i32>(kMaxPads); ++i) {
    if (!(g_padIndexMask & (1u << i))) {
      pad->m_index = i;
      g_padIndexMask = static_cast<u16>(g_padIndexMask | (1u << i));
      ++g_padCount;
      break;
    }
  }
  pad->m_refCount = 1;
  // The resource lock is re-entrant: the mapper table shares it.
  pad->m_mapper = ChooseMapper(pad->GetProductWord());
  // If this fails, for example without focus, the first Update fails too and tries again.
  pad->m_device->Acquire();
  return pad;
}

CDX11StandardPad* CDX11StandardPad::FindByIndex(i32 index) {
  plat::CriticalSectionLock lock(GetResourceLock());
  for (CDX11StandardPad* pad = g_padHead; pad; pad = pad->m_next) {
    if (pad->m_index == index) return pad;
  }
  return nullptr;
}

bool CDX11StandardPad::IsInstanceHeld(const plat::GUID& instance) {
  plat::CriticalSectionLock lock(GetResourceLock());
  for (CDX11StandardPad* pad = g_padHead; pad; pad = pad->m_next) {
    if (pad->m_instanceGuid == instance) return true;
  }
  return false;
}

u32 CDX11StandardPad::GetPadCount() {
  plat::CriticalSectionLock lock(GetResourceLock());
  return g_padCount;
}

// The order here is low and high per axis, while mappers and PackPadState take both lows before
// both highs.
void CDX11StandardPad::SetDeadBands(i32 xLow, i32 xHigh, i32 yLow, i32 yHigh, f32 stickParameter) {
  m_xLow = xLow;
  m_xHigh = xHigh;
  m_yLow = yLow;
  m_yHigh = yHigh;
  m_stickParameter = stickParameter;
}

bool CDX11StandardPad::Update() {
  m_previous = m_current;
  // Only the flag is cleared. After a failed update the sticks and buttons may still show older
  // values, so readers must check the flag first.
  m_current.valid = 0;
  // A replay source whose stream has run out is still ready: the update is then invalid and does
  // not turn to the device. Only a null stream does that.
  if (m_replay && IsReady(m_replay)) {
    // A replayed state is final: the bands were applied when it was recorded.
    u8 packed[kPackedPadStateSize] = {};
    m_current.valid = ReadPadRecord(m_replay, packed);
    if (m_current.valid) UnpackPadState(packed, &m_current);
  } else {
    const plat::HRESULT polled = m_device->Poll();
    // DI_NOEFFECT is a success: the device needs no polling.
    bool valid = polled == plat::DI_OK || polled == plat::DI_NOEFFECT;
    valid = valid && plat::SUCCEEDED(m_device->GetDeviceState(sizeof(plat::DIJOYSTATE2), &m_current.state));
    m_current.valid = valid;
    if (valid) {
      if (m_mapper) m_mapper(&m_current.state, m_xLow, m_yLow, m_xHigh, m_yHigh);
    } else {
      // Access may have been lost, for example with the focus. This update stays invalid and the
      // next one reads again.
      m_device->Acquire();
    }
  }
  // Comes after the mapper, so the direction buttons it set are part of the record.
  if (m_current.valid && IsReady(m_recording)) {
    u8 packed[kPackedPadStateSize];
    PackPadState(m_current, m_xLow, m_yLow, m_xHigh, m_yHigh, packed);
    WritePadRecord(m_recording, static_cast<u32>(m_index), packed);
  }
  return m_current.valid != 0;
}

void CDX11StandardPad::Destroy() {
  {
    plat::CriticalSectionLock lock(GetResourceLock());
    if (m_device) {
      m_device->Unacquire();
      m_device->Release();
      m_device = nullptr;
    }
    if (m_previousPad) m_previousPad->m_next = m_next;
    if (m_next) m_next->m_previousPad = m_previousPad;
    // The head has no previous pad to relink, so the global pointer moves on instead.
    if (g_padHead == this) g_padHead = m_next;
    if (m_index >= 0) {
      --g_padCount;
      g_padIndexMask = static_cast<u16>(g_padIndexMask & ~(1u << m_index));
    }
  }
  // The pad was built in allocator memory, so it is destroyed by hand and its block returned to
  // that allocator, after the registry lock has been left.
  this->~CDX11StandardPad();
  g_pSystem->GetAllocator()->Free(this);
}

}  // namespace orgl
