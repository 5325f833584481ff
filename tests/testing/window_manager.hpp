#pragma once
// Full screen is the window manager's to grant. The tests that need one run it for the
// life of a WindowManager object, so that the other tests see a screen without one.

#include <sys/types.h>

#include <string>

namespace orvelt::testing {

// jwm with the project's configuration on $DISPLAY. It counts as running once it has
// taken over the screen, which it shows by setting _NET_SUPPORTING_WM_CHECK on the root
// window to a window of its own that names itself the same way; the constructor waits for
// that against the deadline, or until jwm has ended, and otherwise fails the test with how
// it ended and the last lines it printed. Stopped by its process id.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool running() const { return running_; }

private:
    pid_t pid_ = -1;
    bool running_ = false;
    std::string checkWindow_;  // the id of the manager's own window, as xprop prints it
    int output_ = -1;          // jwm's standard output and error, an unlinked file
};

}  // namespace orvelt::testing
