// Fences, render passes, pipelines with their descriptor sets and the swapchain's
// replacement, on lavapipe with the validation layer watching. Where a test needs to see
// what reached Vulkan, a spy records the call and passes it on to the driver.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvelt/support/errors.hpp"
#include "orvelt/vulkan/commandbuffer.hpp"
#include "orvelt/vulkan/descriptor.hpp"
#include "orvelt/vulkan/pipeline.hpp"
#include "orvelt/vulkan/syncing.hpp"

#include "testing/command_spy.hpp"
#include "testing/expected_errors.hpp"
#include "testing/frame_session.hpp"
#include "testing/made_up_handles.hpp"
#include "testing/printers.hpp"
#include "vulkan/gpu_fixture.hpp"

namespace orvelt::testing {
namespace {

using ::testing::MatchesRegex;

// The driver's command that a ForwardingSpy displaced, for its stand-in to pass calls on.
template <class Fn>
Fn& driver() {
    static Fn command = nullptr;
    return command;
}

template <class Fn>
class ForwardingSpy : public CommandSpy<Fn> {
public:
    // The comma expression stores the slot's current command in driver<Fn>() before the base class
    // receives the slot, so the driver's pointer is saved ahead of anything the base does to it.
    ForwardingSpy(Fn& slot, Fn standIn) : CommandSpy<Fn>((driver<Fn>() = slot, slot), standIn) {}
};

class ObjectsTest : public GpuTest {
protected:
    // Runs once per suite and copies the shared GPU's device into the static member that every
    // test of the suite, and of DescriptorsTest, reads.
    static void SetUpTestSuite() { device = gpu().device; }

    // Queries the physical device's surface formats on each call and filters them for
    // B8G8R8A8_SRGB in the sRGB nonlinear colour space. Tests compare render pass and swapchain
    // formats against this.
    static VkSurfaceFormatKHR surfaceFormat() {
        return filterSurfaceFormat(getSurfaceFormats(device.physicalDevice), VK_FORMAT_B8G8R8A8_SRGB,
                                   VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
    }

    static inline Device device;
};

// A failed precondition's whole message: the module's position (its line and column are
// wherever the check sits in the source), the condition between backticks and a blank.
std::string assertionPattern(const std::string& module, const std::string& condition) {
    // Every regex metacharacter in the condition gets a backslash, so "fence.vk.valid" becomes
    // "fence\.vk\.valid" and its dots match only dots. Spaces and '=' pass through unchanged.
    std::string escaped;
    for (char c : condition) {
        if (std::string_view("[](){}.*+?|^$\\").find(c) != std::string_view::npos) escaped += '\\';
        escaped += c;
    }
    // MatchesRegex must match the whole message. The position part therefore accepts any "(digits,
    // digits)", such as "syncing(12, 5)", and the trailing blank is part of the pattern.
    return "AssertionDefect: " + module + "\\([0-9]+, [0-9]+\\) `" + escaped + "` ";
}

// Without this the other tests' empty message lists would prove nothing.
TEST_F(ObjectsTest, TheMessengerSeesValidationErrors) {
    // Zero-initialised, so sType is left at zero rather than the fence create-info type, which
    // gives the validation layer something to report.
    VkFenceCreateInfo wrongType{};
    VkFence fence = VK_NULL_HANDLE;
    vkCreateFence(device.vk, &wrongType, nullptr, &fence);
    EXPECT_FALSE(validationMessages().empty());
    // Emptied so the deliberate error does not stay in the shared message list.
    validationMessages().clear();
    // The driver may or may not return a handle for the malformed info, so the handle is destroyed
    // only if one came back.
    if (fence != VK_NULL_HANDLE) vkDestroyFence(device.vk, fence, nullptr);
}

TEST_F(ObjectsTest, FenceStartsSignalledAndIsSignalledAgainBySubmission) {
    Fence fence = createFence(device);
    // Checked before the wait, which would block for good on an unsignalled fence.
    ASSERT_EQ(vkGetFenceStatus(device.vk, fence.vk), VK_SUCCESS);
    wait(fence);

    // Reset makes the fence unsignalled, and the status check below must see VK_NOT_READY before
    // the submission.
    reset(fence);
    EXPECT_EQ(vkGetFenceStatus(device.vk, fence.vk), VK_NOT_READY);
    // An empty submission has no command buffers, yet it still signals the fence once the queue
    // reaches it. sType is set so that validation stays silent, unlike in the test above.
    VkSubmitInfo empty{};
    empty.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    vkQueueSubmit(firstGraphicsQueue(device)->vk, 1, &empty, fence.vk);
    wait(fence);
    EXPECT_EQ(vkGetFenceStatus(device.vk, fence.vk), VK_SUCCESS);

    // destroy nulls the handle. The later wait then fails the syncing precondition before any
    // Vulkan call is made with a null fence.
    destroy(fence);
    EXPECT_FALSE(valid(fence.vk));
    EXPECT_THAT(raised([&] { wait(fence); }), MatchesRegex(assertionPattern("syncing", "fence.vk.valid")));

    // Semaphores follow the same rule: the handle is valid after creation and null after destroy.
    Semaphore semaphore = createSemaphore(device);
    EXPECT_TRUE(valid(semaphore.vk));
    destroy(semaphore);
    EXPECT_FALSE(valid(semaphore.vk));
}

struct RenderPassCalls {
    static inline std::vector<VkFormat> attachmentFormats;
    static inline uint32_t subpassCount = 0;
    static inline uint32_t clearValueCount = 0;
    static inline VkRect2D renderArea{};
    static inline VkViewport viewport{};
    static inline VkRect2D scissor{};
    static inline std::vector<std::string> destroyed;

    // Records the attachment formats and subpass count, then forwards to the driver so a real
    // render pass exists. Each call replaces the formats, so they always describe the last pass
    // created.
    static VKAPI_ATTR VkResult VKAPI_CALL create(VkDevice d, const VkRenderPassCreateInfo* info,
                                                 const VkAllocationCallbacks* a, VkRenderPass* out) {
        attachmentFormats.clear();
        for (uint32_t i = 0; i < info->attachmentCount; ++i) attachmentFormats.push_back(info->pAttachments[i].format);
        subpassCount = info->subpassCount;
        return driver<PFN_vkCreateRenderPass>()(d, info, a, out);
    }
    // Keeps the clear-value count and render area of the last render pass begun, then forwards the
    // call.
    static VKAPI_ATTR void VKAPI_CALL begin(VkCommandBuffer c, const VkRenderPassBeginInfo* info,
                                            VkSubpassContents contents) {
        clearValueCount = info->clearValueCount;
        renderArea = info->renderArea;
        driver<PFN_vkCmdBeginRenderPass>()(c, info, contents);
    }
    // Keeps only the first of the n viewports passed in.
    static VKAPI_ATTR void VKAPI_CALL setViewport(VkCommandBuffer c, uint32_t first, uint32_t n, const VkViewport* v) {
        viewport = v[0];
        driver<PFN_vkCmdSetViewport>()(c, first, n, v);
    }
    static VKAPI_ATTR void VKAPI_CALL setScissor(VkCommandBuffer c, uint32_t first, uint32_t n, const VkRect2D* r) {
        scissor = r[0];
        driver<PFN_vkCmdSetScissor>()(c, first, n, r);
    }
    // Appends to destroyed in call order, so a test can check which object the library destroys
    // first.
    static VKAPI_ATTR void VKAPI_CALL destroyRenderPass(VkDevice d, VkRenderPass p, const VkAllocationCallbacks* a) {
        destroyed.push_back("render pass");
        driver<PFN_vkDestroyRenderPass>()(d, p, a);
    }
    static VKAPI_ATTR void VKAPI_CALL destroyPipeline(VkDevice d, VkPipeline p, const VkAllocationCallbacks* a) {
        destroyed.push_back("pipeline");
        driver<PFN_vkDestroyPipeline>()(d, p, a);
    }
};

TEST_F(ObjectsTest, ForwardRenderPassTakesTheSurfaceFormatAndHoldsOnePipeline) {
    // The spy stays installed for the whole test, so both render passes created below are
    // recorded.
    ForwardingSpy<PFN_vkCreateRenderPass> spy(vkCreateRenderPass, RenderPassCalls::create);
    // VK_FORMAT_UNDEFINED leaves the choice of format to the library. The expectation below shows
    // that it picks B8G8R8A8_SRGB.
    RenderPass pass = simpleForwardRenderPass(device, triangleVertexCode(), triangleFragmentCode(), 2,
                                              VK_FORMAT_UNDEFINED, CLEAR_COLOR);
    EXPECT_EQ(RenderPassCalls::attachmentFormats, std::vector<VkFormat>{VK_FORMAT_B8G8R8A8_SRGB});
    EXPECT_EQ(RenderPassCalls::subpassCount, 1u);
    ASSERT_EQ(pass.subpasses.size(), 1u);
    EXPECT_EQ(pass.subpasses[0].pipelines.size(), 1u);
    EXPECT_TRUE(valid(pass.subpasses[0].pipelines[0].vk));
    EXPECT_EQ(pass.subpasses[0].clearColor, CLEAR_COLOR);
    ASSERT_EQ(pass.subpasses[0].outputs.size(), 1u);
    EXPECT_EQ(pass.subpasses[0].outputs[0].layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);

    // An explicit format is taken as it is.
    RenderPass unorm = simpleForwardRenderPass(device, triangleVertexCode(), triangleFragmentCode(), 2,
                                               VK_FORMAT_B8G8R8A8_UNORM, CLEAR_COLOR);
    EXPECT_EQ(RenderPassCalls::attachmentFormats, std::vector<VkFormat>{VK_FORMAT_B8G8R8A8_UNORM});

    // These spies are installed only after both passes exist, so destroyed holds nothing but the
    // destruction of pass. destroyed is cleared first because it keeps entries from earlier tests.
    ForwardingSpy<PFN_vkDestroyRenderPass> destroyPassSpy(vkDestroyRenderPass, RenderPassCalls::destroyRenderPass);
    ForwardingSpy<PFN_vkDestroyPipeline> destroyPipelineSpy(vkDestroyPipeline, RenderPassCalls::destroyPipeline);
    RenderPassCalls::destroyed.clear();
    destroy(pass);
    // The render pass is destroyed before its pipeline.
    EXPECT_EQ(RenderPassCalls::destroyed, (std::vector<std::string>{"render pass", "pipeline"}));
    EXPECT_TRUE(pass.subpasses.empty());
    EXPECT_FALSE(valid(pass.vk));
    destroy(unorm);
}

TEST_F(ObjectsTest, ForwardRenderPassWantsExactlyOneFragmentOutput) {
    ShaderCode fragment = triangleFragmentCode();
    // Duplicating the single fragment output gives two outputs, which breaks the one-output
    // precondition.
    fragment.outputs.push_back(fragment.outputs[0]);
    EXPECT_THAT(raised([&] {
                    simpleForwardRenderPass(device, triangleVertexCode(), fragment, 2, VK_FORMAT_UNDEFINED,
                                            CLEAR_COLOR);
                }),
                MatchesRegex(assertionPattern("renderpass", "fragmentCode.outputs.len == 1")));
}

// A subpass that writes attachment 0 in the colour-attachment-optimal layout and keeps the default
// clear colour.
Subpass writingAttachmentZero() {
    Subpass subpass;
    subpass.outputs = {VkAttachmentReference{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL}};
    return subpass;
}

// A render pass to make pipelines for, without pipelines of its own.
RenderPass emptyForwardPass(const Device& device, VkFormat format) {
    // Has one attachment, one subpass and no dependencies. Pipelines are built against its handle.
    return createRenderPass(device, {presentableColorAttachment(format)}, {writingAttachmentZero()}, {});
}

TEST_F(ObjectsTest, RenderCommandsClearPerSubpassAndCoverTheFramebuffer) {
    // One colour attachment written by two subpasses in turn.
    Subpass subpass = writingAttachmentZero();
    // The second subpass is a copy of the first and differs only in its clear colour.
    Subpass second = subpass;
    second.clearColor = {1.0f, 0.0f, 0.0f, 1.0f};
    // Both subpasses write the same attachment. This dependency makes the second subpass's colour
    // writes wait for the first's, region by region.
    VkSubpassDependency between{.srcSubpass = 0,
                                .dstSubpass = 1,
                                .srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                                .dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                                .srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                                .dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                                .dependencyFlags = VK_DEPENDENCY_BY_REGION_BIT};
    // The pass uses the surface's format so that a framebuffer can wrap a swapchain image view
    // below.
    RenderPass pass = createRenderPass(device, {presentableColorAttachment(surfaceFormat().format)}, {subpass, second}, {between});
    ASSERT_TRUE(valid(pass.vk));

    TriangleFrames frames = makeTriangleFrames(device, 1, {1.0f, 1.0f, 1.0f, 1.0f});
    // Built over the first swapchain image view at 800 by 600. The viewport and scissor below must
    // cover exactly that size.
    Framebuffer framebuffer = createFramebuffer(device, pass.vk, {frames.swapchain.imageviews[0]}, {800, 600});
    EXPECT_EQ(framebuffer.dimension, (TVec2<uint32_t>{800, 600}));
    CommandBufferPool pool = createCommandBufferPool(device, firstGraphicsQueue(device)->family, 1);
    {
        ForwardingSpy<PFN_vkCmdBeginRenderPass> begin(vkCmdBeginRenderPass, RenderPassCalls::begin);
        ForwardingSpy<PFN_vkCmdSetViewport> viewport(vkCmdSetViewport, RenderPassCalls::setViewport);
        ForwardingSpy<PFN_vkCmdSetScissor> scissor(vkCmdSetScissor, RenderPassCalls::setScissor);
        beginRenderCommands(pool.buffers[0], pass, framebuffer);
        // The pass has two subpasses, and a render pass may only end in its last subpass, so the
        // recording moves to subpass 1 before it ends.
        vkCmdNextSubpass(pool.buffers[0], VK_SUBPASS_CONTENTS_INLINE);
        endRenderCommands(pool.buffers[0]);
    }
    // There is one attachment but two subpasses, and the expectation is two clear values, so
    // beginRenderCommands supplies one clear value per subpass.
    EXPECT_EQ(RenderPassCalls::clearValueCount, 2u);
    EXPECT_EQ(RenderPassCalls::renderArea.extent.width, 800u);
    EXPECT_EQ(RenderPassCalls::renderArea.extent.height, 600u);
    const VkViewport& v = RenderPassCalls::viewport;
    // Packed into vectors so that one expectation prints every field on a mismatch: a viewport of
    // 0, 0, 800, 600 with depth 0 to 1.
    EXPECT_EQ(std::vector<float>({v.x, v.y, v.width, v.height, v.minDepth, v.maxDepth}),
              std::vector<float>({0.0f, 0.0f, 800.0f, 600.0f, 0.0f, 1.0f}));
    const VkRect2D& s = RenderPassCalls::scissor;
    // int64_t holds both the signed offsets and the unsigned extents without narrowing.
    EXPECT_EQ(std::vector<int64_t>({s.offset.x, s.offset.y, s.extent.width, s.extent.height}),
              std::vector<int64_t>({0, 0, 800, 600}));

    destroy(pool);
    destroy(framebuffer);
    EXPECT_FALSE(valid(framebuffer.vk));
    // Destroying the framebuffer a second time fails its precondition instead of reaching Vulkan.
    EXPECT_THAT(raised([&] { destroy(framebuffer); }),
                MatchesRegex(assertionPattern("framebuffer", "framebuffer.vk.valid")));
    destroy(frames);
    destroy(pass);
}

ShaderAttribute mat4(const char* name) { return ShaderAttribute{.name = name, .thetype = DataType::Mat4F32}; }

// The game's shader pair: both declare the uniforms perspective and view.
std::pair<ShaderCode, ShaderCode> uniformShaders() {
    ShaderCode vertex = triangleVertexCode();
    vertex.binary.assign(std::begin(shaders::uniforms_vert), std::end(shaders::uniforms_vert));
    vertex.uniforms = {mat4("perspective"), mat4("view")};
    ShaderCode fragment = triangleFragmentCode();
    fragment.binary.assign(std::begin(shaders::uniforms_frag), std::end(shaders::uniforms_frag));
    fragment.uniforms = vertex.uniforms;
    return {vertex, fragment};
}

// A pair with one sampler named tex of `arrayCount` in both shaders.
std::pair<ShaderCode, ShaderCode> samplerShaders(uint32_t arrayCount) {
    ShaderCode vertex = triangleVertexCode();
    ShaderAttribute tex{.name = "tex", .thetype = DataType::Sampler2D, .arrayCount = arrayCount};
    vertex.samplers = {tex};
    ShaderCode fragment = triangleFragmentCode();
    fragment.binary.assign(std::begin(shaders::sampler_frag), std::end(shaders::sampler_frag));
    fragment.samplers = {tex};
    return {vertex, fragment};
}

TEST_F(ObjectsTest, PipelineDescriptorsFollowTheVertexShader) {
    RenderPass pass = emptyForwardPass(device, surfaceFormat().format);
    const std::vector<VkShaderStageFlagBits> both = {VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT};

    auto [vertex, fragment] = uniformShaders();
    Pipeline game = createPipeline(device, pass.vk, vertex, fragment, 2, 0);
    // Both mat4 uniforms go into one uniform block. Its 128 bytes are 2 matrices times 16 floats
    // times 4 bytes.
    ASSERT_EQ(game.descriptorSetLayout.descriptors.size(), 1u);
    const Descriptor& block = game.descriptorSetLayout.descriptors[0];
    EXPECT_EQ(block.name, "Uniforms");
    EXPECT_EQ(block.thetype, DescriptorType::Uniform);
    EXPECT_EQ(block.count, 1u);
    EXPECT_EQ(block.size, 128u);
    EXPECT_EQ(block.stages, both);
    // uniforms() gives back the vertex shader's uniforms in their declared order.
    EXPECT_EQ(uniforms(game), vertex.uniforms);
    EXPECT_EQ(game.shaders.size(), 2u);
    // The shaders are stored vertex first, then fragment.
    EXPECT_EQ(game.shaders[0].stage, VK_SHADER_STAGE_VERTEX_BIT);

    // samplerShaders(0) gives a single sampler with count 1, not an empty array.
    auto [samplerVertex, samplerFragment] = samplerShaders(0);
    Pipeline textured = createPipeline(device, pass.vk, samplerVertex, samplerFragment, 2, 0);
    ASSERT_EQ(textured.descriptorSetLayout.descriptors.size(), 1u);
    const Descriptor& tex = textured.descriptorSetLayout.descriptors[0];
    EXPECT_EQ(tex.name, "tex");
    EXPECT_EQ(tex.thetype, DescriptorType::ImageSampler);
    EXPECT_EQ(tex.count, 1u);
    EXPECT_EQ(tex.stages, both);
    EXPECT_TRUE(uniforms(textured).empty());

    destroy(game);
    // destroy nulls the pipeline, its layout, its descriptor set layout and both shader modules.
    EXPECT_FALSE(valid(game.vk));
    EXPECT_FALSE(valid(game.layout));
    EXPECT_FALSE(valid(game.descriptorSetLayout.vk));
    EXPECT_FALSE(valid(game.shaders[0].vk));
    EXPECT_FALSE(valid(game.shaders[1].vk));
    EXPECT_THAT(raised([&] { destroy(game); }),
                MatchesRegex(assertionPattern("pipeline", "pipeline.vk.valid")));
    destroy(textured);
    destroy(pass);
}

TEST_F(ObjectsTest, MismatchedShaderInterfacesStopPipelineCreation) {
    RenderPass pass = emptyForwardPass(device, surfaceFormat().format);
    // Each case spoils a fresh pair so that exactly one named check fails. The expected condition
    // shows which check the pipeline reaches first.
    struct Case {
        const char* condition;
        void (*spoil)(ShaderCode& vertex, ShaderCode& fragment);
    };
    const std::vector<Case> cases = {
        {"vertexShader.stage == VK_SHADER_STAGE_VERTEX_BIT",
         [](ShaderCode& v, ShaderCode&) { v.stage = VK_SHADER_STAGE_FRAGMENT_BIT; }},
        {"fragmentShader.stage == VK_SHADER_STAGE_FRAGMENT_BIT",
         [](ShaderCode&, ShaderCode& f) { f.stage = VK_SHADER_STAGE_VERTEX_BIT; }},
        {"vertexShader.outputs == fragmentShader.inputs",
         [](ShaderCode&, ShaderCode& f) { f.inputs[0].noInterpolation = true; }},
        {"vertexShader.uniforms == fragmentShader.uniforms", [](ShaderCode&, ShaderCode& f) { f.uniforms.pop_back(); }},
        {"vertexShader.samplers == fragmentShader.samplers",
         [](ShaderCode&, ShaderCode& f) { f.samplers = {ShaderAttribute{.name = "tex", .thetype = DataType::Sampler2D}}; }},
        // One name for two different attributes, within one shader.
        {"visitedUniforms[attribute.name] == attribute",
         [](ShaderCode& v, ShaderCode& f) {
             // Both stages get a third uniform named view of type Vec4F32. The stages stay equal
             // to each other, so only the per-name check inside one shader can catch the clash.
             v.uniforms.push_back(ShaderAttribute{.name = "view", .thetype = DataType::Vec4F32});
             f.uniforms = v.uniforms;
         }},
    };
    for (const Case& c : cases) {
        // Labels any failure with the case's condition.
        SCOPED_TRACE(c.condition);
        // A fresh pair on each pass keeps one case's change from leaking into the next.
        auto [vertex, fragment] = uniformShaders();
        c.spoil(vertex, fragment);
        std::string message = raised([&] { createPipeline(device, pass.vk, vertex, fragment, 2, 0); });
        // Prints the whole raised message when it does not match.
        EXPECT_THAT(message, MatchesRegex(assertionPattern("pipeline", c.condition)))
            << message;
    }
    destroy(pass);
}

// Each test gets its own render pass and a pool for 8 sets, with 8 uniform-buffer and 8
// combined-image-sampler descriptors. TearDown destroys them in reverse order before the base
// class's TearDown.
class DescriptorsTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        pass = emptyForwardPass(device, surfaceFormat().format);
        pool = createDescriptorSetPool(
            device, {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 8}, {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 8}}, 8);
    }
    void TearDown() override {
        destroy(pool);
        destroy(pass);
        ObjectsTest::TearDown();
    }
    RenderPass pass;
    DescriptorPool pool;
};

TEST_F(DescriptorsTest, EachFrameGetsItsOwnUniformBuffer) {
    auto [vertex, fragment] = uniformShaders();
    Pipeline pipeline = createPipeline(device, pass.vk, vertex, fragment, 2, 0);
    std::vector<Buffer> buffers;
    for (int i = 0; i < 2; ++i)
        buffers.push_back(createBuffer(device, 128, {VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT}, true, false, true));
    // Two in-flight frames and two buffers give two sets, and set i binds buffers[i].
    std::vector<DescriptorSet> sets = setupDescriptors(pipeline, pool, buffers, TextureTable{}, 2);
    ASSERT_EQ(sets.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // at(0) throws rather than reading past the end if a set has no descriptor.
        const Descriptor& block = sets[i].layout.descriptors.at(0);
        EXPECT_EQ(block.buffer.vk, buffers[i].vk);
        EXPECT_EQ(block.offset, 0u);
        EXPECT_EQ(block.size, 128u);
        writeDescriptorSet(sets[i], 0);
    }
    // The pipeline's own layout stays unfilled.
    EXPECT_FALSE(valid(pipeline.descriptorSetLayout.descriptors[0].buffer.vk));

    // Two buffers for three frames breaks the rule that the buffer count is either zero or equal
    // to the frame count.
    EXPECT_THAT(raised([&] { setupDescriptors(pipeline, pool, buffers, TextureTable{}, 3); }),
                MatchesRegex(assertionPattern("pipeline", "buffers.len == 0 or buffers.len == inFlightFrames")));

    // Without buffers the block has none, and the set cannot be written.
    std::vector<DescriptorSet> bare = setupDescriptors(pipeline, pool, {}, TextureTable{}, 1);
    EXPECT_FALSE(valid(bare[0].layout.descriptors[0].buffer.vk));
    EXPECT_THAT(raised([&] { writeDescriptorSet(bare[0], 0); }),
                MatchesRegex(assertionPattern("descriptor", "descriptor.buffer.vk.valid")));
    for (Buffer& b : buffers) destroy(b);
    destroy(pipeline);
}

TEST_F(DescriptorsTest, TexturesAreLookedUpByTheSamplerName) {
    auto [vertex, fragment] = samplerShaders(3);
    Pipeline pipeline = createPipeline(device, pass.vk, vertex, fragment, 2, 0);

    TextureTable other;
    other.set("a", {VulkanTexture{}});
    other.set("b", {VulkanTexture{}});
    std::string listed;
    // Built by iterating the table, so the expected list follows the table's own order rather than
    // the order of the set calls.
    for (const auto& entry : other) listed += std::string(listed.empty() ? "" : ", ") + "\"" + entry.key + "\"";
    struct Case {
        TextureTable textures;
        std::string message;
    };
    TextureTable twoOfThree;
    twoOfThree.set("tex", {VulkanTexture{}, VulkanTexture{}});
    // A missing name lists every key in the table, with an empty table giving @[]. Two textures
    // for an array of three report both counts. These raise Exception, not AssertionDefect.
    const std::vector<Case> cases = {
        {other, "Missing shader texture in scene: tex, available are @[" + listed + "]"},
        {TextureTable{}, "Missing shader texture in scene: tex, available are @[]"},
        {twoOfThree, "Incorrect number of textures in array for tex: has 2 but needs 3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(raised([&] { setupDescriptors(pipeline, pool, {}, c.textures, 2); }), "Exception: " + c.message);
    }

    // Three textures fill the array in their order.
    VulkanTexture first, second, third;
    // The fake handles only need to be told apart, so that the order of the array can be checked.
    first.imageView.vk = fakeHandle<VkImageView>(1);
    second.imageView.vk = fakeHandle<VkImageView>(2);
    third.imageView.vk = fakeHandle<VkImageView>(3);
    TextureTable three;
    three.set("tex", {first, second, third});
    std::vector<DescriptorSet> sets = setupDescriptors(pipeline, pool, {}, three, 2);
    for (const DescriptorSet& set : sets) {
        const Descriptor& tex = set.layout.descriptors.at(0);
        ASSERT_EQ(tex.imageviews.size(), 3u);
        // The third texture lands at index 2 in every set, so the textures keep the order given.
        EXPECT_EQ(tex.imageviews[2].vk, third.imageView.vk);
        EXPECT_EQ(tex.samplers.size(), 3u);
    }
    destroy(pipeline);
}

struct SwapchainCalls {
    // Keeps a copy of each swapchain create info in call order, so that the first creation can be
    // compared with its replacement.
    static inline std::vector<VkSwapchainCreateInfoKHR> infos;
    static inline int refusedAcquisitions = 0;
    static VKAPI_ATTR VkResult VKAPI_CALL create(VkDevice d, const VkSwapchainCreateInfoKHR* info,
                                                 const VkAllocationCallbacks* a, VkSwapchainKHR* out) {
        infos.push_back(*info);
        return driver<PFN_vkCreateSwapchainKHR>()(d, info, a, out);
    }
    // Refuses without acquiring, as a driver does for a swapchain that is out of date.
    static VKAPI_ATTR VkResult VKAPI_CALL refuse(VkDevice, VkSwapchainKHR, uint64_t, VkSemaphore, VkFence, uint32_t*) {
        ++refusedAcquisitions;
        return VK_ERROR_OUT_OF_DATE_KHR;
    }
};

TEST_F(ObjectsTest, RecreatedSwapchainKeepsTheCreationValues) {
    // Installed before the frames are made, so both the first creation and its replacement are
    // recorded. infos is cleared because it keeps entries from earlier tests.
    ForwardingSpy<PFN_vkCreateSwapchainKHR> spy(vkCreateSwapchainKHR, SwapchainCalls::create);
    SwapchainCalls::infos.clear();
    TriangleFrames frames = makeTriangleFrames(device, 1, {1.0f, 1.0f, 1.0f, 1.0f});
    const Swapchain first = frames.swapchain;
    // Three images are requested, while nImages is what the driver actually made. Image views and
    // framebuffers follow nImages, while fences and command buffers follow the two in-flight
    // frames.
    EXPECT_EQ(first.imageCount, 3u);
    EXPECT_GE(first.nImages, 3u);
    EXPECT_EQ(first.imageviews.size(), first.nImages);
    EXPECT_EQ(first.framebuffers.size(), first.nImages);
    EXPECT_EQ(first.queueFinishedFence.size(), 2u);
    EXPECT_EQ(first.commandBufferPool.buffers.size(), 2u);
    for (const Fence& fence : first.queueFinishedFence) EXPECT_EQ(vkGetFenceStatus(device.vk, fence.vk), VK_SUCCESS);

    // Kept to check both that the replacement gets a new handle and that it is passed the old one.
    VkSwapchainKHR oldHandle = first.vk;
    replaceSwapchain(frames);
    ASSERT_EQ(frames.replacements, 1);
    const Swapchain& second = frames.swapchain;
    EXPECT_NE(second.vk, oldHandle);
    EXPECT_EQ(second.imageCount, 3u);
    EXPECT_EQ(second.renderPass, frames.renderPass.vk);
    EXPECT_EQ(second.surfaceFormat.format, surfaceFormat().format);
    EXPECT_EQ(second.surfaceFormat.colorSpace, surfaceFormat().colorSpace);
    EXPECT_EQ(second.queueFamily, first.queueFamily);
    EXPECT_EQ(second.inFlightFrames, 2);
    ASSERT_EQ(SwapchainCalls::infos.size(), 2u);
    // The replacement is created with the old swapchain as oldSwapchain and the same
    // minImageCount, while the first creation had none.
    EXPECT_EQ(SwapchainCalls::infos[1].oldSwapchain, oldHandle);
    EXPECT_EQ(SwapchainCalls::infos[1].minImageCount, SwapchainCalls::infos[0].minImageCount);
    EXPECT_EQ(SwapchainCalls::infos[0].oldSwapchain, VK_NULL_HANDLE);

    // A refused acquisition leaves the slot's fence signalled: the frames after it neither
    // block nor find anything amiss.
    ASSERT_TRUE(drawFrame(frames));
    {
        // A plain CommandSpy that never reaches the driver, so no image is acquired and no
        // semaphore is signalled.
        CommandSpy<PFN_vkAcquireNextImageKHR> refuse(vkAcquireNextImageKHR, SwapchainCalls::refuse);
        Swapchain& current = frames.swapchain;
        EXPECT_FALSE(nextFrame(current).has_value());
        // If the fence had been reset before the failed acquisition, the next wait on this slot
        // would never return.
        EXPECT_EQ(vkGetFenceStatus(device.vk, current.queueFinishedFence[current.currentInFlight].vk), VK_SUCCESS);
    }
    // Four frames are twice the two in-flight slots counted above.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(drawFrame(frames));
    destroy(frames);
    EXPECT_FALSE(valid(frames.swapchain.vk));
}

}  // namespace
}  // namespace orvelt::testing
