// Any bytes given to a sound decoder either decode or raise one of the engine's errors.
// Built once per decoder, naming it in DECODER (readAU or readVorbis).
#include <cstddef>
#include <cstdint>
#include <string>

#include "orvelt/resources/audio.hpp"
#include "orvelt/support/errors.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvelt::ByteStream stream(std::string(reinterpret_cast<const char*>(data), size));
    try {
        orvelt::Sound sound = orvelt::DECODER(stream);
        if (!sound) __builtin_trap();
    } catch (const orvelt::Exception&) {
    }
    return 0;
}
