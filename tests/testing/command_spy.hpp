#pragma once
// A stand-in for one Vulkan command pointer, for the paths the real driver never takes.

namespace orvelt::testing {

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
