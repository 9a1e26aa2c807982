/*
 * Plays stereo frames through SDL's audio queue. Opening sets the queue limit that later decides
 * whether a batch is handed over or counted as dropped. close() undoes whatever part of opening
 * succeeded, so it also serves the failure path, reopening and the destructor.
 */
#include "audio_device.h"

#include <SDL.h>

#include "output_tuning.h"

namespace spu {

AudioDevice::~AudioDevice() { close(); }

bool AudioDevice::open(int latencyMs)
{
    close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error_ = SDL_GetError();
        return false;
    }
    // Set before the device is tried, so that close() gives the subsystem back if that fails.
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(deviceFrames(latencyMs));
    SDL_AudioSpec have{};
    // With no changes allowed, SDL converts for the card itself and the queued format stays as
    // requested.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        error_ = SDL_GetError();
        close();
        return false;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    name_ = driver ? driver : "";
    dropped_ = 0;
    maxQueued_ = queuedFrames(latencyMs);
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void AudioDevice::close()
{
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
}

void AudioDevice::queue(const StereoFrame* frames, uint32_t count)
{
    if (device_ == 0 || count == 0) return;
    // The test comes before the batch is added, so the queue may pass the limit by up to one
    // batch; beyond that, whole batches are dropped.
    if (SDL_GetQueuedAudioSize(device_) / sizeof(StereoFrame) > maxQueued_) {
        dropped_ += count;
        return;
    }
    static_assert(sizeof(StereoFrame) == 4);
    SDL_QueueAudio(device_, frames, count * sizeof(StereoFrame));
}

}  // namespace spu
