/*
 * Plays CD audio on demand: play only notes a start sector, and read loads sectors as needed and
 * copies their frames out, going on to the next sector when one is used up.
 */
#include "cdda_player.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace cdr {

static_assert(std::endian::native == std::endian::little, "CD audio samples are handed out in host order");

void AudioPlayer::play(int32_t abs)
{
    playing_ = true;
    loaded_ = false;
    abs_ = abs;
    frame_ = 0;
}

int32_t AudioPlayer::read(const Disc& disc, int16_t* frames, int32_t count)
{
    int32_t filled = 0;
    while (playing_ && filled < count) {
        if (!loaded_) {
            if (abs_ >= disc.leadOut) {
                playing_ = false;
                break;
            }
            // Failed reads give silence too, so the music keeps its timing.
            if (!disc.isAudio(abs_) || !disc.readSector(abs_, sector_)) sector_.fill(0);
            loaded_ = true;
            frame_ = 0;
        }
        const int n = std::min(count - filled, cd::AUDIO_FRAMES_PER_SECTOR - frame_);
        // A frame is four bytes. With 400 frames asked for twice, the second call takes the 188
        // left here and 212 from the next sector.
        std::memcpy(frames + 2 * filled, sector_.data() + 4 * frame_, size_t(n) * 4);
        frame_ += n;
        filled += n;
        if (frame_ == cd::AUDIO_FRAMES_PER_SECTOR) {
            abs_++;
            loaded_ = false;
        }
    }
    return filled;
}

}  // namespace cdr
