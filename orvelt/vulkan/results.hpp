#pragma once
// Results of the Vulkan calls whose failure would leave the next step with a null handle
// or a missing mapping (allocations, resource creation, submission).

#include <string_view>

#include "orvelt/core/vulkanapi.hpp"

namespace orvelt {

// Raises when `result` is not VK_SUCCESS: ResourceExhaustedError for the two
// out-of-memory results, Exception otherwise; the message is
// "<call> failed with VkResult <decimal value>".
void checkResult(VkResult result, std::string_view call);

}  // namespace orvelt
