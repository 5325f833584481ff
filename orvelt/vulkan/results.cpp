/*
 * Maps a Vulkan call's result to either a return or a thrown error.
 */
#include "orvelt/vulkan/results.hpp"

#include <string>

#include "orvelt/support/errors.hpp"

namespace orvelt {

void checkResult(VkResult result, std::string_view call) {
    // Only VK_SUCCESS returns; positive status codes such as VK_INCOMPLETE throw as well.
    if (result == VK_SUCCESS) return;
    std::string message = std::string(call) + " failed with VkResult " + std::to_string(result);
    if (result == VK_ERROR_OUT_OF_HOST_MEMORY || result == VK_ERROR_OUT_OF_DEVICE_MEMORY)
        throw ResourceExhaustedError(message);
    throw Exception(message);
}

}  // namespace orvelt
