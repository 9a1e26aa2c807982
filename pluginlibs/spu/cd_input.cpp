/*
 * Brings decoded XA sound to 44100 Hz and keeps it in a ring of frames until it is popped. Input
 * frames go one by one into a small ring per channel, and each sixth one triggers seven
 * interpolated frames. The phase and the rings stay in CdInput between calls, so resampling
 * carries on across sector boundaries.
 */
#include "cd_input.h"

#include "spu_math.h"
#include "tables.h"

namespace spu {

namespace {

void pushFrame(CdInput& cd, int16_t left, int16_t right)
{
    // A count beyond the capacity is cut to full first, so that the equality test below still
    // catches it.
    if (cd.count > CD_FIFO_FRAMES) cd.count = CD_FIFO_FRAMES;
    if (cd.count == CD_FIFO_FRAMES) {
        cd.head = (cd.head + 1) % CD_FIFO_FRAMES;
        --cd.count;
    }
    const uint32_t tail = (cd.head + cd.count) % CD_FIFO_FRAMES;
    cd.fifo[tail][0] = left;
    cd.fifo[tail][1] = right;
    ++cd.count;
}

void store(XaChannel& c, int16_t sample)
{
    // pos runs on freely; the mask stays correct when it wraps, because 2^32 is a multiple of 32.
    c.ring[c.pos & 31] = sample;
    ++c.pos;
}

int16_t interpolate(const XaChannel& c, uint32_t k)
{
    int32_t sum = 0;
    // i = 1 is the newest sample; 29 of the 32 stored ones are used.
    for (uint32_t i = 1; i <= 29; ++i) sum += (c.ring[(c.pos - i) & 31] * XA_ZIGZAG[k][i - 1]) >> 15;
    return static_cast<int16_t>(sat16(sum));
}

// One 37800 Hz input frame; every sixth produces seven 44100 Hz frames.
void resample(CdInput& cd, int16_t left, int16_t right, bool stereo)
{
    store(cd.left, left);
    if (stereo) store(cd.right, right);
    if (++cd.phase < 6) return;
    cd.phase = 0;
    for (uint32_t k = 0; k < 7; ++k) {
        const int16_t l = interpolate(cd.left, k);
        // Mono reuses the left result, as the right ring was not fed.
        pushFrame(cd, l, stereo ? interpolate(cd.right, k) : l);
    }
}

}  // namespace

void cdInputPushXa(CdInput& cd, const XaDecoder& sector)
{
    if (sector.frequency != 37800 && sector.frequency != 18900) return;
    if (cd.phase >= 6) cd.phase = 0;
    const bool stereo = sector.stereo == 1;
    // Caps the frames so that the highest index is 16383: stereo takes two values a frame, so 8192
    // frames.
    const int32_t limit = stereo ? 16384 / 2 : 16384;
    const int32_t frames = sector.samples < 0 ? 0 : sector.samples > limit ? limit : sector.samples;
    // 18900 Hz: every sample twice, then the 37800 Hz path.
    const int repeat = sector.frequency == 18900 ? 2 : 1;
    for (int32_t n = 0; n < frames; ++n) {
        const int16_t l = stereo ? sector.pcm[2 * n] : sector.pcm[n];
        const int16_t r = stereo ? sector.pcm[2 * n + 1] : l;
        for (int i = 0; i < repeat; ++i) resample(cd, l, r, stereo);
    }
}

void cdInputPop(CdInput& cd, int16_t& left, int16_t& right)
{
    if (cd.count == 0) {
        left = right = 0;
        return;
    }
    if (cd.count > CD_FIFO_FRAMES) cd.count = CD_FIFO_FRAMES;
    cd.head %= CD_FIFO_FRAMES;
    left = cd.fifo[cd.head][0];
    right = cd.fifo[cd.head][1];
    cd.head = (cd.head + 1) % CD_FIFO_FRAMES;
    --cd.count;
}

void cdInputClear(CdInput& cd)
{
    // Only queued frames are discarded; the phase and the resampler's rings keep their contents.
    cd.head = 0;
    cd.count = 0;
}

}  // namespace spu
