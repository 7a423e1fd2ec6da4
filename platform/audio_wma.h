#pragma once
// WMA packets: source voices of the audio engine (audio.h) take WMA 2 and
// WMA 3 formats and decode each submitted buffer with libavcodec. The format's
// bytes after the WAVEFORMATEX (cbSize of them, when there are at least the
// codec's) are the codec's setup; without them the settings of xWMA files
// apply. Test hooks: an encoder that makes such packets, and a filter of the
// decoded samples.
#include <vector>

#include "platform/types.h"

namespace plat::test {

struct WmaEncoding {
  std::vector<u8> format;   // WAVEFORMATEX (WMA 2) followed by the codec's setup bytes
  std::vector<u8> packets;  // blockAlign bytes each
  u32 blockAlign = 0;
  u32 framesPerPacket = 0;  // the frames one packet decodes to
};

// Rewrites the decoder's float samples before their 16-bit conversion, as
// a damaged packet may leave them: given the frame's index in the decoder's
// output since it was opened or reset, the channel and the sample, returns
// the sample to convert. Null: none. Set it while no voice decodes.
using WmaSampleFilter = f32 (*)(u64 frame, u32 channel, f32 sample);
void SetWmaSampleFilter(WmaSampleFilter filter);

// Encodes interleaved 16-bit PCM as WMA 2 packets that decode to `pcm` from
// their first frame (the last packet's share ends in silence). The bit rate
// is adjusted by the encoder; the format carries the one it chose.
bool EncodeWma(const i16* pcm, u32 frames, u32 channels, u32 sampleRate, u32 bitRate, WmaEncoding* out);

}  // namespace plat::test
