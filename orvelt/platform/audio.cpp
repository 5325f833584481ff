/*
 * Loads ALSA's PCM functions into the `alsa` table and drives one playback device through it.
 * loadAlsa has to run first, because every call goes through that table and its pointers start out
 * null. openSoundDevice sets the hardware parameters for interleaved S16_LE stereo at the
 * requested rate and sizes the device buffer from the first mixer buffer. It keeps the buffer
 * pointers, so writeSoundData can later pick one by index and write it. closeSoundDevice releases
 * the handle.
 */
#include "orvelt/platform/audio.hpp"

#include <string>
#include <string_view>

#include "orvelt/support/dynlib.hpp"
#include "orvelt/support/errors.hpp"

namespace orvelt {

// Holds only null pointers until loadAlsa runs.
AlsaFunctions alsa;

void loadAlsa() {
    void* library = openLibraryOrDie({"libasound.so.2"});
    importOrDie(library, "snd_pcm_open", alsa.snd_pcm_open);
    importOrDie(library, "snd_pcm_hw_params_malloc", alsa.snd_pcm_hw_params_malloc);
    importOrDie(library, "snd_pcm_hw_params_any", alsa.snd_pcm_hw_params_any);
    importOrDie(library, "snd_pcm_hw_params_set_access", alsa.snd_pcm_hw_params_set_access);
    importOrDie(library, "snd_pcm_hw_params_set_format", alsa.snd_pcm_hw_params_set_format);
    importOrDie(library, "snd_pcm_hw_params_set_rate", alsa.snd_pcm_hw_params_set_rate);
    importOrDie(library, "snd_pcm_hw_params_set_channels", alsa.snd_pcm_hw_params_set_channels);
    importOrDie(library, "snd_pcm_hw_params_set_buffer_size",
                alsa.snd_pcm_hw_params_set_buffer_size);
    importOrDie(library, "snd_pcm_hw_params", alsa.snd_pcm_hw_params);
    importOrDie(library, "snd_pcm_hw_params_free", alsa.snd_pcm_hw_params_free);
    importOrDie(library, "snd_pcm_close", alsa.snd_pcm_close);
    importOrDie(library, "snd_pcm_writei", alsa.snd_pcm_writei);
    importOrDie(library, "snd_pcm_recover", alsa.snd_pcm_recover);
}

namespace {

// The message carries the call's text and ALSA's negative status. Because the function is
// noreturn, callers need no code after it.
[[noreturn]] void raiseAlsaError(std::string_view call, long long result) {
    throw Exception("Alsa error: " + std::string(call) + " returned " + std::to_string(result));
}

}  // namespace

SoundDevice openSoundDevice(int32_t sampleRate, std::vector<SoundData*> buffers) {
    SoundDevice result;
    snd_pcm_hw_params_t* hw_params = nullptr;
    // The error ends the process anyway; releasing first keeps a failed open from holding
    // the device.
    auto check = [&](int status, std::string_view call) {
        // Each resource is released only when it is non-null. So a failure before the parameters
        // are allocated closes only the handle, and the parameters are freed before the device
        // they describe is closed.
        if (status >= 0) return;
        if (hw_params) alsa.snd_pcm_hw_params_free(hw_params);
        if (result.handle) alsa.snd_pcm_close(result.handle);
        raiseAlsaError(call, status);
    };

    // Mode 0 opens the device in blocking mode, so snd_pcm_writei in writeSoundData waits for room
    // in the device buffer instead of failing.
    check(alsa.snd_pcm_open(&result.handle, "default", SND_PCM_STREAM_PLAYBACK, 0),
          "snd_pcm_open(addr result.handle, \"default\", SND_PCM_STREAM_PLAYBACK,\n"
          "             SND_PCM_BLOCK)");
    check(alsa.snd_pcm_hw_params_malloc(&hw_params), "snd_pcm_hw_params_malloc(addr hw_params)");
    check(alsa.snd_pcm_hw_params_any(result.handle, hw_params),
          "snd_pcm_hw_params_any(result.handle, hw_params)");
    check(alsa.snd_pcm_hw_params_set_access(result.handle, hw_params,
                                            SND_PCM_ACCESS_RW_INTERLEAVED),
          "snd_pcm_hw_params_set_access(result.handle, hw_params,\n"
          "                             SND_PCM_ACCESS_RW_INTERLEAVED)");
    check(alsa.snd_pcm_hw_params_set_format(result.handle, hw_params, SND_PCM_FORMAT_S16_LE),
          "snd_pcm_hw_params_set_format(result.handle, hw_params, SND_PCM_FORMAT_S16_LE)");
    // With a direction argument of 0, ALSA accepts only this exact rate, so a rate the device
    // cannot run fails here rather than being rounded.
    check(alsa.snd_pcm_hw_params_set_rate(result.handle, hw_params, unsigned(sampleRate), 0),
          "snd_pcm_hw_params_set_rate(result.handle, hw_params, sampleRate, 0)");
    check(alsa.snd_pcm_hw_params_set_channels(result.handle, hw_params, 2),
          "snd_pcm_hw_params_set_channels(result.handle, hw_params, 2)");
    // The device buffer length comes from buffers[0]. writeSoundData passes the same size() to
    // snd_pcm_writei as its frame count.
    ORVELT_ASSERT(!buffers.empty(), "audio(63, 10)", "buffers.len > 0");
    check(alsa.snd_pcm_hw_params_set_buffer_size(result.handle, hw_params,
                                                 snd_pcm_uframes_t(buffers[0]->size())),
          "snd_pcm_hw_params_set_buffer_size(result.handle, hw_params,\n"
          "                                  snd_pcm_uframes_t(buffers[0][].len))");
    // Installs the parameters gathered above; none of them affects the device until this call
    // succeeds.
    check(alsa.snd_pcm_hw_params(result.handle, hw_params),
          "snd_pcm_hw_params(result.handle, hw_params)");
    // The parameter object is needed only to install the settings. This frees it on success, and
    // check frees it on failure.
    alsa.snd_pcm_hw_params_free(hw_params);

    result.buffers = std::move(buffers);
    return result;
}

void writeSoundData(SoundDevice& soundDevice, size_t index) {
    // The upper bound is reported as size - 1, so an empty list reports a valid range of 0 to -1.
    if (index >= soundDevice.buffers.size())
        raiseIndexError(int64_t(index), 0, int64_t(soundDevice.buffers.size()) - 1);
    SoundData& buffer = *soundDevice.buffers[index];
    ORVELT_ASSERT(!buffer.empty(), "audio(83, 26)", "buffer[].len > 0");

    snd_pcm_sframes_t ret = alsa.snd_pcm_writei(soundDevice.handle, buffer.data(), buffer.size());
    if (ret >= 0) return;
    // A negative result such as -EPIPE from an underrun goes to snd_pcm_recover, which reprepares
    // the stream and returns 0. The function then returns without replaying this buffer. Only a
    // status that recover cannot handle is raised.
    int recovered = alsa.snd_pcm_recover(soundDevice.handle, int(ret), 0);
    if (recovered < 0)
        raiseAlsaError("snd_pcm_recover(soundDevice.handle, cint(ret), 0)", recovered);
}

// The handle field is left as it is after closing, and the buffer pointers stay in the device.
void closeSoundDevice(SoundDevice& soundDevice) { alsa.snd_pcm_close(soundDevice.handle); }

}  // namespace orvelt
