// The debug messenger's masks, the engine's debug callback, and the instance and surface
// assertions; no driver needed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "orvelt/platform/linux/surface.hpp"
#include "orvelt/support/logging.hpp"
#include "orvelt/vulkan/instance.hpp"
#include "testing/expected_errors.hpp"
#include "testing/printers.hpp"

namespace orvelt {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::raised;

// Tests without a driver: the debug messenger's masks, the engine's default debug callback, and
// the null-instance assertions. createDebugMessenger runs against a replacement create command
// that records its create info here, while the callback is called directly and a log handler
// captures what it logs. The error path ends the process, so it runs in a forked child whose
// standard output is read through a pipe.
VkDebugUtilsMessengerCreateInfoEXT messengerInfo{};

// Returns a fixed non-null handle, so the test can check that the Debugger holds exactly what the
// create call produced.
VKAPI_ATTR VkResult VKAPI_CALL recordingCreateMessenger(VkInstance,
                                                        const VkDebugUtilsMessengerCreateInfoEXT* info,
                                                        const VkAllocationCallbacks*,
                                                        VkDebugUtilsMessengerEXT* messenger) {
    messengerInfo = *info;
    *messenger = reinterpret_cast<VkDebugUtilsMessengerEXT>(uintptr_t{0x4400});
    return VK_SUCCESS;
}

VKAPI_ATTR VkBool32 VKAPI_CALL someCallback(VkDebugUtilsMessageSeverityFlagBitsEXT,
                                            VkDebugUtilsMessageTypeFlagsEXT,
                                            const VkDebugUtilsMessengerCallbackDataEXT*, void*) {
    return VK_FALSE;
}

TEST(DebugMessenger, EmptyListsSelectEverySeverityAndType) {
    PFN_vkCreateDebugUtilsMessengerEXT saved = vkCreateDebugUtilsMessengerEXT;
    vkCreateDebugUtilsMessengerEXT = recordingCreateMessenger;
    Instance instance{reinterpret_cast<VkInstance>(uintptr_t{0x10}), reinterpret_cast<VkSurfaceKHR>(uintptr_t{0x20})};

    Debugger all = createDebugMessenger(instance, {}, {}, someCallback);
    EXPECT_EQ(messengerInfo.sType, VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT);
    // An empty severity list means all four bits: verbose 0x1, info 0x10, warning 0x100 and error
    // 0x1000, which sum to 0x1111.
    EXPECT_EQ(messengerInfo.messageSeverity, 0x1111u);
    // Likewise all four type bits, general 1, validation 2, performance 4 and device address
    // binding 8, giving 0xF.
    EXPECT_EQ(messengerInfo.messageType, 0xFu);
    EXPECT_EQ(messengerInfo.pfnUserCallback, &someCallback);
    EXPECT_EQ(messengerInfo.pUserData, nullptr);
    EXPECT_EQ(all.messenger, reinterpret_cast<VkDebugUtilsMessengerEXT>(uintptr_t{0x4400}));
    EXPECT_EQ(all.instance.vk, instance.vk);
    EXPECT_EQ(all.instance.surface, instance.surface);

    createDebugMessenger(instance,
                         {VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT, VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT},
                         {VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT}, someCallback);
    // Only the listed bits count: warning 0x100 plus error 0x1000, and validation alone, 0x2.
    EXPECT_EQ(messengerInfo.messageSeverity, 0x1100u);
    EXPECT_EQ(messengerInfo.messageType, 0x2u);
    // Restored only after the checks; they are all EXPECTs, so none of them returns before this
    // line.
    vkCreateDebugUtilsMessengerEXT = saved;
}

TEST(InstanceAssertions, NullInstances) {
    EXPECT_EQ(raised([] { createDebugMessenger({}, {}, {}, someCallback); }),
              "AssertionDefect: instance(122, 10) `instance.vk.valid` ");
    EXPECT_EQ(raised([] { createNativeSurface(VK_NULL_HANDLE, {}); }),
              "AssertionDefect: surface(5, 10) `instance.valid` ");
}

VkDebugUtilsMessengerCallbackDataEXT messageData(const char* text) {
    VkDebugUtilsMessengerCallbackDataEXT data{};
    data.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CALLBACK_DATA_EXT;
    data.pMessage = text;
    return data;
}

class DefaultDebugCallback : public ::testing::Test {
protected:
    void SetUp() override {
        setLogFilter(Level::Warn);
        addLogHandler([this](Level level, std::string_view line) {
            lines.push_back(std::string(levelName(level)) + " " + std::string(line));
        });
    }
    void TearDown() override { clearLogHandlers(); }
    std::vector<std::string> lines;
};

TEST_F(DefaultDebugCallback, LogsAtTheMessagesLevelAndLetsTheCallGoOn) {
    VkDebugUtilsMessengerCallbackDataEXT data = messageData("something odd");
    // At the Warn filter, verbose and info messages log nothing, and the callback still returns
    // VK_FALSE, so the Vulkan call is not aborted.
    for (auto severity : {VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT, VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT}) {
        EXPECT_EQ(defaultDebugCallback(severity, VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT, &data, nullptr),
                  VK_FALSE);
    }
    EXPECT_THAT(lines, IsEmpty());
    EXPECT_EQ(defaultDebugCallback(VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT,
                                   VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT, &data, nullptr),
              VK_FALSE);
    EXPECT_EQ(defaultDebugCallback(VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT,
                                   VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                       VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT,
                                   &data, nullptr),
              VK_FALSE);
    // The type mask is printed as a list of its bit names, so two bits give two names.
    EXPECT_THAT(lines,
                ElementsAre("lvlWarn @[VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT]: something odd",
                            "lvlWarn @[VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT, "
                            "VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT]: something odd"));

    lines.clear();
    // At the Debug filter, verbose logs at Debug and info at Info; a zero mask prints an empty
    // list.
    setLogFilter(Level::Debug);
    defaultDebugCallback(VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT, 0, &data, nullptr);
    defaultDebugCallback(VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT, 0, &data, nullptr);
    EXPECT_THAT(lines, ElementsAre("lvlDebug @[]: something odd", "lvlInfo @[]: something odd"));
}

struct ChildResult {
    int status = -1;
    std::string output;
};

// Runs `body` in a child process and collects its standard output and exit status.
ChildResult inChild(const std::function<void()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    // Flushed before the fork, so text still buffered in this process is not written a second time
    // by the child.
    std::fflush(stdout);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], STDOUT_FILENO);
        // If body returns, the child exits with 99, so a status of 0 must come from the process
        // being ended inside body.
        body();
        ::_exit(99);
    }
    ::close(fds[1]);
    // The parent closed its write end just above, so the read loop ends once the child exits and
    // its end closes.
    ChildResult result;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    ::waitpid(pid, &result.status, 0);
    return result;
}

TEST(DefaultDebugCallbackError, LogsThenEndsTheProcessWithStatusZero) {
    struct Case {
        Level filter;
        std::string output;
    };
    // At Warn the error line is printed before the traceback; at Fatal it is filtered out, but the
    // traceback text still appears and the status is still 0.
    const Case cases[] = {
        {Level::Warn,
         "ERROR @[VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT]: broken\n"
         "No stack traceback available\n\n"},
        {Level::Fatal, "No stack traceback available\n\n"},
    };
    for (const Case& c : cases) {
        ChildResult child = inChild([&] {
            setLogFilter(c.filter);
            addConsoleLogHandler();
            VkDebugUtilsMessengerCallbackDataEXT data = messageData("broken");
            defaultDebugCallback(VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT,
                                 VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT, &data, nullptr);
        });
        // Checked first, since WEXITSTATUS has no meaning for a child ended by a signal.
        ASSERT_TRUE(WIFEXITED(child.status));
        EXPECT_EQ(WEXITSTATUS(child.status), 0);
        EXPECT_EQ(child.output, c.output);
    }
}

}  // namespace
}  // namespace orvelt
