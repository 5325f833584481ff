#pragma once
// Shared by the GPU resource tests: what an action raises, records with made-up handles,
// and a stand-in for one Vulkan command pointer.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "orvelt/support/errors.hpp"
#include "orvelt/vulkan/device.hpp"

namespace orvelt::testing {

// The kind and message of what `action` raises, as "Kind: message".
inline std::string raised(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return std::string(e.kind()) + ": " + e.message();
    }
    return "nothing raised";
}

// A made-up handle: for checks that fail before any Vulkan call.
template <class H>
H fakeHandle(uintptr_t value) {
    return reinterpret_cast<H>(value);
}

inline QueueFamily family(uint32_t index, std::vector<VkQueueFlagBits> flags) {
    QueueFamily result;
    result.index = index;
    result.flags = std::move(flags);
    result.properties.queueFlags = toBits(result.flags);
    return result;
}

// A device with a made-up handle and one made-up queue per family.
inline Device deviceWith(const std::vector<QueueFamily>& families) {
    Device device;
    device.vk = fakeHandle<VkDevice>(0x10);
    for (size_t i = 0; i < families.size(); ++i) {
        Queue queue;
        queue.vk = fakeHandle<VkQueue>(0x100 + i);
        queue.family = families[i];
        device.queues.set(families[i], queue);
    }
    return device;
}

// Points one command pointer at a stand-in for the life of the object, so that a test can
// count or inspect calls while the stand-in still forwards them to the driver.
template <class Fn>
class CommandSpy {
public:
    CommandSpy(Fn& slot, Fn standIn) : slot_(slot), original_(slot) { slot = standIn; }
    ~CommandSpy() { slot_ = original_; }
    CommandSpy(const CommandSpy&) = delete;
    CommandSpy& operator=(const CommandSpy&) = delete;

private:
    Fn& slot_;
    Fn original_;
};

}  // namespace orvelt::testing
