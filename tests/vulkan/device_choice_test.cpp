// The choice of physical device and queue families, and the device's queues, on made-up
// GPUs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "testing/expected_errors.hpp"
#include "testing/printers.hpp"
#include "vulkan/fake_gpus.hpp"

namespace orvelt {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::raised;
using testing::DRAWS;
using testing::DRAWS_AND_PRESENTS;
using testing::FakeGpu;
using testing::FakeGpus;
using testing::PRESENTS;

// A set drops repeats, so callers compare sizes separately to catch a family chosen twice.
std::set<uint32_t> indicesOf(const std::vector<QueueFamily>& families) {
    std::set<uint32_t> indices;
    for (const QueueFamily& family : families) indices.insert(family.index);
    return indices;
}

// Per the cases, the expected ratings run discrete 4, integrated 3, virtual 2, CPU 1, OTHER or
// unknown 0. A GPU lacking the swapchain extension, or lacking a family that both draws and
// presents, is passed over, and a tie goes to the lower index.
TEST(PhysicalDeviceChoice, TheBestRatedDeviceWinsTheFirstAmongEquals) {
    const VkPhysicalDeviceType discrete = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
    const VkPhysicalDeviceType integrated = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
    struct Case {
        const char* what;
        std::vector<FakeGpu> gpus;
        size_t chosen;
        double rating;
    };
    const Case cases[] = {
        {"two discrete GPUs", {{discrete, true, {DRAWS_AND_PRESENTS}}, {discrete, true, {DRAWS_AND_PRESENTS}}}, 0, 4},
        {"a discrete GPU without the swapchain",
         {{discrete, false, {DRAWS_AND_PRESENTS}}, {integrated, true, {DRAWS_AND_PRESENTS}}}, 1, 3},
        {"a discrete GPU that cannot present",
         {{discrete, true, {DRAWS}}, {VK_PHYSICAL_DEVICE_TYPE_CPU, true, {DRAWS_AND_PRESENTS}}}, 1, 1},
        {"a virtual GPU after a CPU",
         {{VK_PHYSICAL_DEVICE_TYPE_CPU, true, {DRAWS_AND_PRESENTS}},
          {VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU, true, {DRAWS_AND_PRESENTS}}}, 1, 2},
        {"only a device of type OTHER", {{VK_PHYSICAL_DEVICE_TYPE_OTHER, true, {DRAWS_AND_PRESENTS}}}, 0, 0},
        {"an unknown type", {{static_cast<VkPhysicalDeviceType>(77), true, {DRAWS_AND_PRESENTS}}}, 0, 0},
    };
    for (const Case& c : cases) {
        // Each iteration installs its own fakes, and they are undone when `fake` goes out of scope
        // at the end of the iteration.
        FakeGpus fake(c.gpus);
        std::vector<PhysicalDevice> devices = getPhysicalDevices(FakeGpus::instance());
        ASSERT_EQ(devices.size(), c.gpus.size()) << c.what;
        PhysicalDevice best = filterBestGraphics(devices);
        // handleOf(1) is 0x2000, so the second case expects the second GPU's handle.
        EXPECT_EQ(best.vk, FakeGpus::handleOf(c.chosen)) << c.what;
        EXPECT_EQ(best, devices[c.chosen]) << c.what;
        EXPECT_EQ(rateGraphics(best), c.rating) << c.what;
    }
}

TEST(PhysicalDeviceChoice, RecordsWhatTheDriverSays) {
    // One integrated GPU without the swapchain extension and with drawing and presenting on
    // separate families, so it rates -1.
    FakeGpus fake({{VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, false, {DRAWS, PRESENTS}}});
    std::vector<PhysicalDevice> devices = getPhysicalDevices(FakeGpus::instance());
    ASSERT_EQ(devices.size(), 1u);
    const PhysicalDevice& device = devices[0];
    // The fake names a GPU by its handle divided by 0x1000, which is 1 for the first.
    EXPECT_EQ(device.name, "fake gpu 1");
    EXPECT_EQ(device.devicetype, VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU);
    EXPECT_EQ(device.surface, FakeGpus::instance().surface);
    // The fake writes only the inner features, so a correct sType shows that the engine set it
    // before the query.
    EXPECT_EQ(device.features.sType, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
    EXPECT_EQ(device.features.features.samplerAnisotropy, VK_TRUE);
    // The fake leaves out VK_KHR_swapchain when the GPU's swapchain flag is false, so one
    // extension remains.
    EXPECT_THAT(getExtensions(device), ElementsAre("VK_KHR_maintenance4"));
    EXPECT_EQ(rateGraphics(device), -1);

    std::vector<QueueFamily> families = getQueueFamilies(device);
    ASSERT_EQ(families.size(), 2u);
    EXPECT_EQ(families[1].index, 1u);
    EXPECT_EQ(families[1].device, device);
    // DRAWS carries the graphics and transfer bits, which come back as separate flags.
    EXPECT_THAT(families[0].flags, ElementsAre(VK_QUEUE_GRAPHICS_BIT, VK_QUEUE_TRANSFER_BIT));
    EXPECT_TRUE(canDoGraphics(families[0]) && !canDoGraphics(families[1]));
    // PRESENTS has only the transfer bit, so family 1 does transfer but not graphics.
    EXPECT_TRUE(canDoTransfer(families[1]));
    EXPECT_THAT(indicesOf(filterGraphics(families)), ElementsAre(0u));
    // Presentation support comes from the fake's per-family flag, not from the queue flags.
    EXPECT_THAT(indicesOf(filterPresentation(families, device.surface)), ElementsAre(1u));
    EXPECT_FALSE(families[0] == families[1]);
}

TEST(PhysicalDeviceChoice, NoUsableDeviceEndsTheChoice) {
    // filterBestGraphics asserts that the best rating is non-negative; an empty list and a list of
    // only unusable devices both trip it.
    const std::string message = "physicaldevice(164, 10) `bestVal >= 0` ";
    {
        FakeGpus fake({});
        std::vector<PhysicalDevice> none = getPhysicalDevices(FakeGpus::instance());
        // An empty GPU list makes getPhysicalDevices return nothing rather than fail.
        EXPECT_THAT(none, IsEmpty());
        EXPECT_EQ(raised([&] { filterBestGraphics(none); }), "AssertionDefect: " + message);
    }
    {
        // No swapchain; no family that draws; drawing and presenting only on separate families.
        FakeGpus fake({{VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, false, {DRAWS_AND_PRESENTS}},
                       {VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, true, {PRESENTS}},
                       {VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, true, {DRAWS, PRESENTS}}});
        EXPECT_EQ(raised([&] { filterBestGraphics(getPhysicalDevices(FakeGpus::instance())); }),
                  "AssertionDefect: " + message);
    }
}

// In these cases a family that both draws and presents ends the choice, and it is chosen alone
// when it comes first among useful families. Families that neither draw nor present are skipped,
// and a device with no presenting family gets an empty choice.
TEST(PhysicalDeviceChoice, GraphicsAndPresentationFamiliesUpToTheFirstIndexWithBoth) {
    struct Case {
        const char* what;
        std::vector<testing::FakeFamily> families;
        std::set<uint32_t> chosen;
    };
    // Compute-only and unable to present, so it counts as neither.
    const testing::FakeFamily neither{VK_QUEUE_COMPUTE_BIT, false};
    const Case cases[] = {
        {"draws, presents", {DRAWS, PRESENTS}, {0, 1}},
        {"presents, presents, draws", {PRESENTS, PRESENTS, DRAWS}, {0, 1, 2}},
        {"both first, then more", {DRAWS_AND_PRESENTS, DRAWS, PRESENTS}, {0}},
        {"neither, both, draws", {neither, DRAWS_AND_PRESENTS, DRAWS}, {1}},
        {"draws, neither, draws, presents", {DRAWS, neither, DRAWS, PRESENTS}, {0, 2, 3}},
        {"never presents", {DRAWS, DRAWS}, {}},
        {"no families", {}, {}},
    };
    for (const Case& c : cases) {
        FakeGpus fake({{VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, true, c.families}});
        PhysicalDevice device = getPhysicalDevices(FakeGpus::instance()).at(0);
        std::vector<QueueFamily> chosen = filterForGraphicsPresentationQueues(device);
        EXPECT_EQ(indicesOf(chosen), c.chosen) << c.what;
        // indicesOf collapses repeats, so a vector longer than the set means a family was returned
        // twice.
        EXPECT_EQ(chosen.size(), c.chosen.size()) << c.what << ": a family twice";
    }
}

TEST(PhysicalDeviceChoice, SurfaceFormatFilterWantsBothFields) {
    const std::vector<VkSurfaceFormatKHR> formats = {
        {VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_DISPLAY_P3_NONLINEAR_EXT},
        {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR},
        {VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR},
    };
    // Only the third entry matches both fields; the first has the right format but another colour
    // space, so a format-only match would pick it.
    VkSurfaceFormatKHR found =
        filterSurfaceFormat(formats, VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
    EXPECT_EQ(found.format, VK_FORMAT_B8G8R8A8_SRGB);
    EXPECT_EQ(found.colorSpace, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
    VkSurfaceFormatKHR missing =
        filterSurfaceFormat(formats, VK_FORMAT_R8G8B8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
    // With no match the result is a zeroed struct: VK_FORMAT_UNDEFINED and colour space 0.
    EXPECT_EQ(missing.format, VK_FORMAT_UNDEFINED);
    EXPECT_EQ(missing.colorSpace, 0);
}

TEST(PhysicalDeviceChoice, NullHandlesFailTheirAssertions) {
    // Default-constructed, with a null handle and a null surface, so each call fails its first
    // validity check.
    PhysicalDevice none;
    // A valid device handle but no surface, so calls get past the handle check to the surface
    // check.
    PhysicalDevice noSurface;
    noSurface.vk = FakeGpus::handleOf(0);
    QueueFamily family;
    // The family's device has a handle, so canDoPresentation fails only on the null surface
    // argument.
    family.device = noSurface;
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[] { getPhysicalDevices({}); }, "physicaldevice(26, 10) `instance.vk.valid` "},
        {[] { getPhysicalDevices({FakeGpus::instance().vk, VK_NULL_HANDLE}); },
         "physicaldevice(27, 10) `instance.surface.valid` "},
        {[&] { getExtensions(none); }, "physicaldevice(42, 10) `device.vk.valid` "},
        {[&] { getSurfaceCapabilities(none); }, "physicaldevice(52, 10) `device.vk.valid` "},
        {[&] { getSurfaceCapabilities(noSurface); }, "physicaldevice(53, 10) `device.surface.valid` "},
        {[&] { getSurfaceFormats(none); }, "physicaldevice(57, 10) `device.vk.valid` "},
        {[&] { getSurfaceFormats(noSurface); }, "physicaldevice(58, 10) `device.surface.valid` "},
        {[&] { getSurfacePresentModes(none); }, "physicaldevice(79, 10) `device.vk.valid` "},
        {[&] { getSurfacePresentModes(noSurface); }, "physicaldevice(80, 10) `device.surface.valid` "},
        {[&] { getQueueFamilies(none); }, "physicaldevice(87, 10) `device.vk.valid` "},
        {[&] { canDoPresentation(family, VK_NULL_HANDLE); }, "physicaldevice(104, 10) `surface.valid` "},
        {[&] { filterPresentation({}, VK_NULL_HANDLE); }, "physicaldevice(132, 10) `surface.valid` "},
        {[&] { rateGraphics(none); }, "physicaldevice(138, 10) `device.vk.valid` "},
        {[&] { rateGraphics(noSurface); }, "physicaldevice(139, 10) `device.surface.valid` "},
        {[&] { filterBestGraphics({none}); }, "physicaldevice(158, 12) `device.vk.valid` "},
        {[&] { filterBestGraphics({noSurface}); }, "physicaldevice(159, 12) `device.surface.valid` "},
    };
    // Each call must throw an AssertionDefect whose message names the condition that failed.
    for (const auto& [call, message] : cases) EXPECT_EQ(raised(call), "AssertionDefect: " + message);
}

// Builds devices on the first fake GPU, so a FakeGpus must be live whenever create is called.
class DeviceCreation : public ::testing::Test {
protected:
    // On the first fake GPU, with the families the engine would choose, or those listed.
    static Device create(const std::vector<std::string>& extensions = {},
                         const std::vector<uint32_t>& chosen = {}) {
        PhysicalDevice physical = getPhysicalDevices(FakeGpus::instance()).at(0);
        std::vector<QueueFamily> all = getQueueFamilies(physical);
        std::vector<QueueFamily> queueFamilies;
        if (chosen.empty()) {
            queueFamilies = filterForGraphicsPresentationQueues(physical);
        } else {
            // Families are picked by index and may repeat, so tests can see how createDevice
            // treats duplicates.
            for (uint32_t i : chosen) queueFamilies.push_back(all.at(i));
        }
        return createDevice(FakeGpus::instance(), physical, {}, extensions, queueFamilies);
    }
};

TEST_F(DeviceCreation, FamiliesSplitBetweenDrawingAndPresentingGiveTwoQueues) {
    FakeGpus fake({{VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, true, {DRAWS, PRESENTS}}});
    Device device = create();
    // deviceHandle() is the value the fake vkCreateDevice writes on success.
    EXPECT_EQ(device.vk, FakeGpus::deviceHandle());
    ASSERT_EQ(device.queues.len(), 2u);
    std::optional<Queue> graphics = firstGraphicsQueue(device);
    std::optional<Queue> presentation = firstPresentationQueue(device);
    ASSERT_TRUE(graphics && presentation);
    EXPECT_EQ(graphics->family.index, 0u);
    // The fake's queue depends only on the family, so family 0 gets queueOf(0) and family 1 gets
    // queueOf(1).
    EXPECT_EQ(graphics->vk, FakeGpus::queueOf(0));
    EXPECT_TRUE(graphics->graphics);
    EXPECT_FALSE(graphics->presentation);
    EXPECT_EQ(presentation->family.index, 1u);
    EXPECT_EQ(presentation->vk, FakeGpus::queueOf(1));
    EXPECT_TRUE(presentation->presentation);
    EXPECT_FALSE(presentation->graphics);

    // What the engine passed to vkCreateDevice, as the fake copied it.
    const testing::DeviceRequest& request = fake.request();
    ASSERT_EQ(request.queues.size(), 2u);
    std::set<uint32_t> indices;
    for (const VkDeviceQueueCreateInfo& info : request.queues) {
        indices.insert(info.queueFamilyIndex);
        EXPECT_EQ(info.queueCount, 1u);
        EXPECT_EQ(info.sType, VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    }
    EXPECT_THAT(indices, ElementsAre(0u, 1u));
    // The fake keeps only the first priority of each create info.
    EXPECT_THAT(request.priorities, ElementsAre(1.0f, 1.0f));
}

TEST_F(DeviceCreation, TheSwapchainExtensionLastEveryCoreFeatureOffStandardLayoutOn) {
    FakeGpus fake({{VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, true, {DRAWS_AND_PRESENTS}}});
    Device device = create();
    // Core features go through a VkPhysicalDeviceFeatures2 in pNext with every feature off, so
    // pEnabledFeatures stays null. The standard-layout struct follows it and ends the chain.
    EXPECT_THAT(fake.request().extensions, ElementsAre("VK_KHR_swapchain"));
    EXPECT_THAT(fake.request().layers, IsEmpty());
    EXPECT_TRUE(fake.request().featuresPointerNull);
    EXPECT_TRUE(sameBytes(fake.request().features.features, VkPhysicalDeviceFeatures{}));
    EXPECT_EQ(fake.request().standardLayout.sType,
              VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_UNIFORM_BUFFER_STANDARD_LAYOUT_FEATURES);
    EXPECT_EQ(fake.request().standardLayout.uniformBufferStandardLayout, VK_TRUE);
    EXPECT_TRUE(fake.request().chainEnds);
    EXPECT_TRUE(sameBytes(device.enabledFeatures, VkPhysicalDeviceFeatures{}));
    // One family both draws and presents, so a single queue serves both roles.
    EXPECT_EQ(*firstGraphicsQueue(device), *firstPresentationQueue(device));

    // The swapchain extension is appended after the caller's list even when it is already there,
    // so it appears twice. This call replaces the fake's earlier record.
    create({"VK_EXT_memory_budget", "VK_KHR_swapchain"});
    EXPECT_THAT(fake.request().extensions,
                ElementsAre("VK_EXT_memory_budget", "VK_KHR_swapchain", "VK_KHR_swapchain"));
}

TEST_F(DeviceCreation, AFamilyListedTwiceGetsOneQueue) {
    FakeGpus fake({{VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, true, {DRAWS_AND_PRESENTS, DRAWS}}});
    // Family 0 listed twice plus family 1 still gives two create infos and two queues.
    Device device = create({}, {0, 1, 0});
    EXPECT_EQ(fake.request().queues.size(), 2u);
    EXPECT_EQ(device.queues.len(), 2u);
    Device same = device;
    EXPECT_EQ(same, device);
    // Removing one queue's family from the copy must break equality, which shows that operator==
    // compares the queues.
    same.queues.erase(firstGraphicsQueue(device)->family);
    EXPECT_FALSE(same == device);
}

TEST_F(DeviceCreation, ADeviceWithoutAPresentingQueueAnswersNone) {
    FakeGpus fake({{VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, true, {DRAWS}}});
    // Family 0 is passed directly, since filterForGraphicsPresentationQueues would choose nothing
    // on a GPU that never presents.
    Device device = create({}, {0});
    EXPECT_TRUE(firstGraphicsQueue(device).has_value());
    EXPECT_FALSE(firstPresentationQueue(device).has_value());
}

TEST_F(DeviceCreation, FailuresAndAssertions) {
    FakeGpus fake({{VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, true, {DRAWS_AND_PRESENTS}}});
    PhysicalDevice physical = getPhysicalDevices(FakeGpus::instance()).at(0);
    std::vector<QueueFamily> families = getQueueFamilies(physical);
    // The validity checks come before any Vulkan call, in this order: instance, physical device,
    // then a non-empty family list.
    EXPECT_EQ(raised([&] { createDevice({}, physical, {}, {}, families); }),
              "AssertionDefect: device(31, 10) `instance.vk.valid` ");
    EXPECT_EQ(raised([&] { createDevice(FakeGpus::instance(), {}, {}, {}, families); }),
              "AssertionDefect: device(32, 10) `physicalDevice.vk.valid` ");
    EXPECT_EQ(raised([&] { createDevice(FakeGpus::instance(), physical, {}, {}, {}); }),
              "AssertionDefect: device(33, 10) `queueFamilies.len > 0` ");
    EXPECT_EQ(raised([] { firstGraphicsQueue(Device{}); }), "AssertionDefect: device(88, 10) `device.vk.valid` ");
    EXPECT_EQ(raised([] { firstPresentationQueue(Device{}); }), "AssertionDefect: device(94, 10) `device.vk.valid` ");

    // Set last, because the failure stays in effect until the next FakeGpus is constructed.
    fake.failDeviceCreation();
    // A failed vkCreateDevice result comes out as an Exception rather than an AssertionDefect.
    EXPECT_EQ(raised([&] { createDevice(FakeGpus::instance(), physical, {}, {}, families); }),
              "Exception: Unable to create device");
}

}  // namespace
}  // namespace orvelt
