// Any bytes at all must parse without a crash or an out-of-bounds read, and every value
// the parser keeps must be safe to read as a number.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orvelt/support/errors.hpp"
#include "orvelt/support/ini.hpp"
#include "orvelt/support/numparse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    orvelt::IniFile file = orvelt::parseIni(text);
    for (const auto& section : file) {
        for (const auto& entry : section.value) {
            int64_t integer;
            double real;
            try {
                orvelt::parseIntPrefix(entry.value, integer);
            } catch (const orvelt::ValueError&) {
            }
            orvelt::parseFloatPrefix(entry.value, real);
            orvelt::parseFloatPrefix(entry.key, real);
        }
    }
    return 0;
}
