#pragma once
// The ALSA playback device "default" in the engine's one format: signed 16-bit
// little-endian, 2 channels, interleaved. The library is not linked: loadAlsa opens it by
// name at start-up and fills the function table, through which every call goes.

#include <alsa/asoundlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "orvelt/core/audiotypes.hpp"

namespace orvelt {

// Filled once by loadAlsa before the mixer thread exists, only read afterwards. Tests may
// point single entries at fakes to reach the failure paths.
struct AlsaFunctions {
    decltype(&::snd_pcm_open) snd_pcm_open = nullptr;
    decltype(&::snd_pcm_hw_params_malloc) snd_pcm_hw_params_malloc = nullptr;
    decltype(&::snd_pcm_hw_params_any) snd_pcm_hw_params_any = nullptr;
    decltype(&::snd_pcm_hw_params_set_access) snd_pcm_hw_params_set_access = nullptr;
    decltype(&::snd_pcm_hw_params_set_format) snd_pcm_hw_params_set_format = nullptr;
    decltype(&::snd_pcm_hw_params_set_rate) snd_pcm_hw_params_set_rate = nullptr;
    decltype(&::snd_pcm_hw_params_set_channels) snd_pcm_hw_params_set_channels = nullptr;
    decltype(&::snd_pcm_hw_params_set_buffer_size) snd_pcm_hw_params_set_buffer_size = nullptr;
    decltype(&::snd_pcm_hw_params) snd_pcm_hw_params = nullptr;
    decltype(&::snd_pcm_hw_params_free) snd_pcm_hw_params_free = nullptr;
    decltype(&::snd_pcm_close) snd_pcm_close = nullptr;
    decltype(&::snd_pcm_writei) snd_pcm_writei = nullptr;
    decltype(&::snd_pcm_recover) snd_pcm_recover = nullptr;
};
extern AlsaFunctions alsa;

// Start-up step: opens "libasound.so.2" and looks up every function of the table. A
// missing library or function ends the process at once with status 1.
void loadAlsa();

struct SoundDevice {
    snd_pcm_t* handle = nullptr;
    // The mixer's buffers, in its order. Not owned: the mixer keeps them alive and at
    // their size while the device is in use.
    std::vector<SoundData*> buffers;
};

// Opens "default" at `sampleRate` with a device buffer as long as buffers[0]. A failing
// step raises "Alsa error: <call> returned <result>".
SoundDevice openSoundDevice(int32_t sampleRate, std::vector<SoundData*> buffers);
// Blocking write of one buffer. A failed write is handed to snd_pcm_recover and, when
// that brings the device back, the buffer is dropped rather than written again.
void writeSoundData(SoundDevice& soundDevice, size_t index);
void closeSoundDevice(SoundDevice& soundDevice);

}  // namespace orvelt
