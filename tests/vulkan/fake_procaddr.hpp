#pragma once
// A stand-in for vkGetInstanceProcAddr that records every name asked for and answers
// with a distinct made-up address per name, so that tests can see which commands a
// loader fetches, in which order, and where each pointer's value came from.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "orvelt/core/vulkanapi.hpp"

namespace orvelt::testing {

class FakeProcAddr {
public:
    // Fakes nest: the innermost one records until it goes.
    FakeProcAddr() : saved_(vkGetInstanceProcAddr), outer_(active_) {
        active_ = this;
        vkGetInstanceProcAddr = &fetch;
    }
    ~FakeProcAddr() {
        vkGetInstanceProcAddr = saved_;
        active_ = outer_;
    }
    FakeProcAddr(const FakeProcAddr&) = delete;
    FakeProcAddr& operator=(const FakeProcAddr&) = delete;

    // From now on `name` is answered with `fn`, so that loaders running during a test
    // fetch the test's fake for that command.
    template <class Fn>
    void answer(const std::string& name, Fn fn) {
        answers_[name] = reinterpret_cast<PFN_vkVoidFunction>(fn);
    }

    // The names fetched since the last call, in order.
    std::vector<std::string> take() { return std::exchange(fetched_, {}); }
    std::vector<VkInstance> instances() const { return instances_; }

    // The address the fake hands out for `name` (never called, only compared).
    static PFN_vkVoidFunction addressOf(const std::string& name) {
        auto [it, added] = ids().try_emplace(name, ids().size() + 1);
        return reinterpret_cast<PFN_vkVoidFunction>(uintptr_t{0x10000} + it->second * 16);
    }
    template <class Fn>
    static Fn addressAs(const std::string& name) {
        return reinterpret_cast<Fn>(addressOf(name));
    }

private:
    static VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL fetch(VkInstance instance, const char* name) {
        active_->fetched_.emplace_back(name);
        active_->instances_.push_back(instance);
        for (FakeProcAddr* fake = active_; fake; fake = fake->outer_) {
            if (auto it = fake->answers_.find(name); it != fake->answers_.end()) return it->second;
        }
        return addressOf(name);
    }
    static std::map<std::string, uintptr_t>& ids() {
        static std::map<std::string, uintptr_t> table;
        return table;
    }

    static inline FakeProcAddr* active_ = nullptr;
    PFN_vkGetInstanceProcAddr saved_;
    FakeProcAddr* outer_;
    std::vector<std::string> fetched_;
    std::vector<VkInstance> instances_;
    std::map<std::string, PFN_vkVoidFunction> answers_;
};

}  // namespace orvelt::testing
