// The renderer on lavapipe under the X server, watched by the validation layer, with the
// game's shaders: scenes packed, drawn and presented, with pixels read back from the window; only changed mesh
// data uploaded; the shader globals in the coming frame's uniform buffer; the swapchain
// replaced after a resize.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "lumifray/shaders.hpp"
#include "orvelt/core/matrix.hpp"
#include "orvelt/mesh.hpp"
#include "orvelt/renderer.hpp"
#include "orvelt/scene.hpp"
#include "orvelt/vulkan/renderpass.hpp"
#include "renderer/renderer_test_shaders.hpp"
#include "testing/command_spy.hpp"
#include "testing/deadline.hpp"
#include "testing/expected_errors.hpp"
#include "testing/printers.hpp"
#include "testing/window_pixels.hpp"
#include "vulkan/gpu_fixture.hpp"

namespace orvelt::testing {

namespace {

using Hint = MemoryPerformanceHint;

// The game's vertex inputs: positions read-mostly, colours and the per-instance model
// transforms rewritten during play.
const std::vector<ShaderAttribute>& GAME_INPUTS = lumifray::vertexInput();

// The clear colour as the floats the render pass takes; CLEAR below is what a pixel of it reads
// back as from the window.
const Vec4f CLEAR_COLOR = {0.01f, 0.01f, 0.01f, 1.0f};

// Each channel of CLEAR_COLOR goes through srgbByte, so the expected pixel is compared as bytes
// read from the window and not as the floats.
const Rgb CLEAR{srgbByte(CLEAR_COLOR[0]), srgbByte(CLEAR_COLOR[1]), srgbByte(CLEAR_COLOR[2])};
// Full-intensity colours turn into the same bytes with or without an sRGB encoding, since 0 maps
// to 0 and 1 to 255.
const Rgb RED{255, 0, 0};
const Rgb GREEN{0, 255, 0};
const Rgb BLUE{0, 0, 255};
const Rgb WHITE{255, 255, 255};

// The render pass each test starts with. It is built from the game's vertex and fragment shaders
// and clears to CLEAR_COLOR.
RenderPass sceneRenderPass(const Device& device) {
    return simpleForwardRenderPass(device, lumifray::vertexCode(), lumifray::fragmentCode(), 2, VK_FORMAT_UNDEFINED,
                                   CLEAR_COLOR);
}

// Two subpasses on the one colour attachment: the first draws the scene's colours, the
// second their complements over them.
RenderPass twoSubpassRenderPass(const Device& device) {
    // Chooses, from the surface's formats, B8G8R8A8 sRGB in the sRGB non-linear colour space.
    const VkFormat format = filterSurfaceFormat(getSurfaceFormats(device.physicalDevice), VK_FORMAT_B8G8R8A8_SRGB,
                                                VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)
                                .format;
    const VkAttachmentDescription attachment = presentableColorAttachment(format);
    Subpass subpass;
    subpass.clearColor = CLEAR_COLOR;
    // Both subpasses write attachment 0; the same Subpass value is handed to createRenderPass
    // twice below.
    subpass.outputs = {{.attachment = 0, .layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL}};
    const VkPipelineStageFlags output = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    const VkAccessFlags write = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    const VkAccessFlags readWrite = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | write;
    // The first dependency makes subpass 0's colour writes wait on the colour output outside the
    // pass. The second makes subpass 0's writes visible to subpass 1's reads and writes, region by
    // region, so the inverse pass sees the scene's colours.
    const std::vector<VkSubpassDependency> dependencies = {
        {VK_SUBPASS_EXTERNAL, 0, output, output, 0, write, 0},
        {0, 1, output, output, write, readWrite, VK_DEPENDENCY_BY_REGION_BIT}};
    RenderPass pass = createRenderPass(device, {attachment}, {subpass, subpass}, dependencies);
    // A copy of the game's fragment shader with only its binary replaced, so every other field of
    // ShaderCode stays the game's.
    ShaderCode inverse = lumifray::fragmentCode();
    inverse.binary.assign(std::begin(rendershaders::inverse_frag), std::end(rendershaders::inverse_frag));
    // Subpass 0 gets the game's pipeline and subpass 1 the inverting one; the last argument of
    // each call matches the subpass the pipeline is pushed to.
    pass.subpasses[0].pipelines.push_back(
        createPipeline(device, pass.vk, lumifray::vertexCode(), lumifray::fragmentCode(), 2, 0));
    pass.subpasses[1].pipelines.push_back(createPipeline(device, pass.vk, lumifray::vertexCode(), inverse, 2, 1));
    return pass;
}

// The shapes of the tests, in normalised device coordinates (y grows downwards) with the
// identity as projection and view: a red square left of the centre, a blue one right of
// it and a green disc above it. Over an 800 × 600 window their centres lie at (200, 300),
// (600, 300) and (400, 120).
struct Shapes {
    // root holds the other three entities as children, and each of those carries one mesh.
    EntityRef root, left, right, top;
    MeshRef leftMesh, rightMesh, topMesh;
};

Shapes makeShapes() {
    Shapes s;
    // Colours are given as RGBA hex strings.
    s.leftMesh = rect(0.5f, 0.5f, "FF0000FF");
    s.rightMesh = rect(0.5f, 0.5f, "0000FFFF");
    s.topMesh = circle(12, "00FF00FF", 0.4f, 0.4f);
    s.left = newEntity("left", {{"mesh", s.leftMesh}});
    s.right = newEntity("right", {{"mesh", s.rightMesh}});
    s.top = newEntity("top", {{"mesh", s.topMesh}});
    // The offsets give the centres named above: x = -0.5 maps to (-0.5 + 1) / 2 × 800 = 200, and y
    // = -0.6 maps to (-0.6 + 1) / 2 × 600 = 120.
    setTransform(*s.left, translate3d(-0.5f, 0, 0));
    setTransform(*s.right, translate3d(0.5f, 0, 0));
    setTransform(*s.top, translate3d(0, -0.6f, 0));
    s.root = newEntity("root", {}, {s.left, s.right, s.top});
    return s;
}

// Identity perspective and view globals keep the shapes in normalised device coordinates.
// updateUniformData looks up both names, as GlobalsMustMatchTheUniforms shows.
Scene sceneWithGlobals(const std::string& name, const EntityRef& root) {
    Scene scene = newScene(name, root);
    addShaderGlobal(scene, "perspective", Unit4);
    addShaderGlobal(scene, "view", Unit4);
    return scene;
}

// Copies 64 bytes out of a mapped buffer into a matrix with memcpy, so the source offset needs no
// alignment.
Mat4 matrixAt(const void* bytes) {
    Mat4 m;
    std::memcpy(m.data, bytes, sizeof m.data);
    return m;
}

class RendererTest : public GpuTest {
protected:
    // Each test gets a renderer over the scene render pass; a test that needs another pass
    // destroys this renderer first.
    void SetUp() override {
        GpuTest::SetUp();
        renderer = initRenderer(gpu().device, sceneRenderPass(gpu().device));
    }
    void TearDown() override {
        destroy(renderer);
        GpuTest::TearDown();
    }

    // One frame as the engine makes it.
    void frame(const Scene& scene) {
        // Mesh data first, then uniforms, then the draw: the two upload steps fill the buffers
        // that render reads.
        updateMeshData(renderer, scene);
        updateUniformData(renderer, scene);
        render(renderer, scene);
    }

    // Passes drawUntilColours a step that draws one frame and waits for the device to go idle, so
    // each frame's work is done before the window's pixels at the points are compared.
    std::vector<Rgb> drawUntil(const Scene& scene, const std::vector<ColourAt>& points) {
        return drawUntilColours(
            gpu().window,
            [&] {
                frame(scene);
                vkDeviceWaitIdle(renderer.device.vk);
            },
            points);
    }

    // Keeps only the colours of (pixel, colour) pairs, so the result of drawUntil can be compared
    // in a single EXPECT.
    static std::vector<Rgb> coloursOf(const std::vector<std::pair<std::array<int, 2>, Rgb>>& points) {
        std::vector<Rgb> colours;
        for (const auto& point : points) colours.push_back(point.second);
        return colours;
    }

    // Host pointer of the scene's vertex buffer for one hint. Following GAME_INPUTS, positions
    // live under PreferFastRead, and colours and transforms under PreferFastWrite.
    uint8_t* mapped(const Scene& scene, Hint hint) {
        return static_cast<uint8_t*>(renderer.scenedata[scene].vertexBuffers[hint].memory().data);
    }

    Renderer renderer;
};

TEST_F(RendererTest, DrawsEveryMeshAtItsModelTransform) {
    Shapes shapes = makeShapes();
    Scene scene = sceneWithGlobals("Level 1", shapes.root);
    setupDrawableBuffers(renderer, scene, GAME_INPUTS, {}, "transform");

    const SceneData& data = renderer.scenedata[scene];
    // One drawable per mesh. There are two vertex buffers because GAME_INPUTS uses two memory
    // hints.
    EXPECT_EQ(data.drawables.len(), 3u);
    EXPECT_EQ(data.vertexBuffers.len(), 2u);
    // The index buffer size adds up the two squares at 12 each and the disc at 78.
    EXPECT_EQ(data.indexBuffer.size, 12u + 12u + 78u);

    // Each shape's centre shows its colour. The centre of the window and a point below the shapes
    // are covered by none of them and show the clear colour.
    const std::vector<std::pair<std::array<int, 2>, Rgb>> points = {
        {{200, 300}, RED}, {{600, 300}, BLUE}, {{400, 120}, GREEN}, {{400, 300}, CLEAR}, {{400, 500}, CLEAR}};
    EXPECT_EQ(drawUntil(scene, points), coloursOf(points));
}

// Without a transform attribute the positions are drawn as they are, so the pixels show
// whether a mesh was drawn at all.
TEST_F(RendererTest, SkipsMeshesWhoseOwnTransformIsAllZero) {
    // No transform attribute is named below, so childMesh is moved 0.5 to the right by
    // transforming its position attribute itself.
    MeshRef hiddenMesh = rect(0.5f, 0.5f, "FFFFFFFF");
    MeshRef childMesh = rect(0.5f, 0.5f, "00FF00FF");
    transform(*childMesh, "position", translate3d(0.5f, 0, 0));
    EntityRef child = newEntity("child", {{"mesh", childMesh}});
    EntityRef hidden = newEntity("hidden", {{"mesh", hiddenMesh}}, {child});
    // An all-zero matrix on the parent; the child keeps its own transform and stays visible.
    setTransform(*hidden, Mat4{});
    Scene scene = sceneWithGlobals("Hidden", newEntity("root", {}, {hidden}));
    setupDrawableBuffers(renderer, scene, GAME_INPUTS, {}, "");

    // (400, 300) is where the parent's white square would lie, and (600, 300) is the child's green
    // one.
    const std::vector<std::pair<std::array<int, 2>, Rgb>> hiddenPoints = {{{400, 300}, CLEAR},
                                                                          {{600, 300}, GREEN}};
    EXPECT_EQ(drawUntil(scene, hiddenPoints), coloursOf(hiddenPoints))
        << "the parent is not drawn, its child is";

    // With the identity the parent is drawn again, from the same buffers and without a new setup.
    setTransform(*hidden, Unit4);
    const std::vector<std::pair<std::array<int, 2>, Rgb>> shownPoints = {{{400, 300}, WHITE},
                                                                         {{600, 300}, GREEN}};
    EXPECT_EQ(drawUntil(scene, shownPoints), coloursOf(shownPoints));
}

TEST_F(RendererTest, UploadsOnlyWhatChanged) {
    Shapes shapes = makeShapes();
    Scene scene = sceneWithGlobals("Level 1", shapes.root);
    setupDrawableBuffers(renderer, scene, GAME_INPUTS, {}, "transform");
    const SceneData& data = renderer.scenedata[scene];
    const uint64_t size = data.vertexBuffers[Hint::PreferFastWrite].size;
    const Drawable& left = data.drawables[shapes.leftMesh];
    const Drawable& right = data.drawables[shapes.rightMesh];
    // The offsets are indexed by attribute position in GAME_INPUTS: 1 is the colour and 2 the
    // transform.
    const uint64_t leftColor = left.bufferOffsets[1].offset;
    const uint64_t leftTransform = left.bufferOffsets[2].offset;
    const uint64_t rightTransform = right.bufferOffsets[2].offset;

    // Registration writes every attribute: the positions land where the drawables say.
    const uint8_t* positions = mapped(scene, Hint::PreferFastRead);
    // Compares the disc's first 15 positions with the bytes at its offset in the fast-read buffer.
    EXPECT_EQ(std::memcmp(positions + data.drawables[shapes.topMesh].bufferOffsets[0].offset,
                          getMeshData<Vec3f>(*shapes.topMesh, "position")->data(), 15 * sizeof(Vec3f)),
              0);

    // The first frame computes every model-and-instance transform.
    updateMeshData(renderer, scene);
    // Neither square has instance transforms yet, so the matrix written for each is its entity's
    // translation.
    EXPECT_EQ(matrixAt(mapped(scene, Hint::PreferFastWrite) + leftTransform), translate3d(-0.5f, 0, 0));
    EXPECT_EQ(matrixAt(mapped(scene, Hint::PreferFastWrite) + rightTransform), translate3d(0.5f, 0, 0));

    // From here on, bytes still 0xAB were not rewritten.
    std::memset(mapped(scene, Hint::PreferFastWrite), 0xAB, size);
    // Samples the fast-write buffer every 16 bytes and lists the offsets no longer at 0xAB. Its
    // only attributes are Vec4 colours and Mat4 transforms, both multiples of 16 bytes.
    auto rewritten = [&] {
        std::vector<uint64_t> places;
        const uint8_t* bytes = mapped(scene, Hint::PreferFastWrite);
        for (uint64_t i = 0; i < size; i += 16) {
            if (bytes[i] != 0xAB) places.push_back(i);
        }
        return places;
    };
    // The sample offsets a write of the given bytes at from would touch; range(o, 64) is o, o +
    // 16, o + 32 and o + 48.
    auto range = [](uint64_t from, uint64_t bytes) {
        std::vector<uint64_t> places;
        for (uint64_t i = from; i < from + bytes; i += 16) places.push_back(i);
        return places;
    };

    updateMeshData(renderer, scene);
    EXPECT_EQ(rewritten(), std::vector<uint64_t>{}) << "nothing moved, nothing changed";

    // Moving the right entity rewrites only its own 64-byte matrix, not the left square's or the
    // disc's.
    setTransform(*shapes.right, translate3d(0.25f, 0, 0));
    updateMeshData(renderer, scene);
    EXPECT_EQ(rewritten(), range(rightTransform, 64));
    EXPECT_EQ(matrixAt(mapped(scene, Hint::PreferFastWrite) + rightTransform), translate3d(0.25f, 0, 0));

    std::memset(mapped(scene, Hint::PreferFastWrite), 0xAB, size);
    const std::vector<Vec4f> green(4, Vec4f{0, 1, 0, 1});
    // Two colour updates before one frame give a single upload of the last values. uv is not in
    // GAME_INPUTS, so changing it writes nothing.
    updateMeshData(*shapes.leftMesh, "color", std::vector<Vec4f>(4, Vec4f{1, 1, 1, 1}));
    updateMeshData(*shapes.leftMesh, "color", green);
    updateMeshData(*shapes.leftMesh, "uv", std::vector<Vec2f>(4, Vec2f{0.5f, 0.5f}));
    updateMeshData(renderer, scene);
    EXPECT_EQ(rewritten(), range(leftColor, 64)) << "the colour once, the uv not at all";
    EXPECT_EQ(std::memcmp(mapped(scene, Hint::PreferFastWrite) + leftColor, green.data(), 64), 0);
    // The upload also empties the mesh's record of changed attributes, uv included.
    EXPECT_TRUE(shapes.leftMesh->changedAttributes.empty());

    std::memset(mapped(scene, Hint::PreferFastWrite), 0xAB, size);
    // A new instance transform makes the left matrix dirty without the entity moving. The value
    // written is the entity transform times the instance transform.
    setInstanceTransforms(*shapes.leftMesh, {scale3d(2, 2, 1)});
    updateMeshData(renderer, scene);
    EXPECT_EQ(rewritten(), range(leftTransform, 64)) << "dirty instance transforms";
    EXPECT_EQ(matrixAt(mapped(scene, Hint::PreferFastWrite) + leftTransform),
              translate3d(-0.5f, 0, 0) * scale3d(2, 2, 1));

    // Five colours against the four the square's place holds: 5 × 16 = 80 bytes against 4 × 16 =
    // 64. The upload raises instead of writing past its place.
    updateMeshData(*shapes.leftMesh, "color", std::vector<Vec4f>(5, Vec4f{1, 1, 1, 1}));
    EXPECT_EQ(raised([&] { updateMeshData(renderer, scene); }),
              "ValueError: Mesh attribute color has 80 bytes but its place in the vertex buffer holds 64");
}

TEST_F(RendererTest, WithoutTransformAttributeOnlyTheGamesChangesAreUploaded) {
    Shapes shapes = makeShapes();
    Scene scene = sceneWithGlobals("Level 1", shapes.root);
    // With an empty transform attribute name the fast-write buffer holds only colours. No colour
    // changed, so nothing is written and no entity transforms are cached.
    setupDrawableBuffers(renderer, scene, GAME_INPUTS, {}, "");
    const uint64_t size = renderer.scenedata[scene].vertexBuffers[Hint::PreferFastWrite].size;
    std::memset(mapped(scene, Hint::PreferFastWrite), 0xAB, size);
    updateMeshData(renderer, scene);
    const uint8_t* bytes = mapped(scene, Hint::PreferFastWrite);
    EXPECT_TRUE(std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0xAB; }));
    EXPECT_TRUE(renderer.scenedata[scene].entityTransformationCache.empty());
}

TEST_F(RendererTest, GlobalsGoToTheComingFramesUniformBuffer) {
    Shapes shapes = makeShapes();
    Scene scene = sceneWithGlobals("Level 1", shapes.root);
    setupDrawableBuffers(renderer, scene, GAME_INPUTS, {}, "transform");
    // Uniform buffers and descriptor sets are kept per pipeline; this is the only pipeline of the
    // scene render pass.
    const VkPipeline pipeline = renderer.renderPass.subpasses[0].pipelines[0].vk;

    const Mat4 perspective = scale3d(0.5f, 0.5f, 1);
    const Mat4 view = translate3d(0, 0.5f, 0);
    setShaderGlobal(scene, "perspective", perspective);
    setShaderGlobal(scene, "view", view);
    updateMeshData(renderer, scene);
    updateUniformData(renderer, scene);
    // The slot the next render will use; the globals must already be in that slot's buffer.
    const int64_t slot = nextInFlightSlot(renderer.swapchain);
    const Buffer& buffer = renderer.scenedata[scene].uniformBuffers[pipeline][static_cast<size_t>(slot)];
    // 128 bytes: two 64-byte matrices, perspective at 0 and view at 64.
    ASSERT_EQ(buffer.size, 128u);
    const auto* bytes = static_cast<const uint8_t*>(buffer.memory().data);
    EXPECT_EQ(matrixAt(bytes), perspective);
    EXPECT_EQ(matrixAt(bytes + 64), view);

    // The frame drawn next uses them: the red square, halved and moved down, now lies
    // around (300, 375).
    render(renderer, scene);
    // render used the very slot nextInFlightSlot predicted.
    EXPECT_EQ(renderer.swapchain.currentInFlight, slot);
    // (200, 300), the square's old centre, is now clear.
    const std::vector<std::pair<std::array<int, 2>, Rgb>> points = {{{300, 375}, RED}, {{200, 300}, CLEAR}};
    EXPECT_EQ(drawUntil(scene, points), coloursOf(points));
}

TEST_F(RendererTest, GlobalsMustMatchTheUniforms) {
    // A scene with no view global is accepted by setup and fails only at the uniform upload.
    Scene missing = newScene("No view", newEntity("root"));
    addShaderGlobal(missing, "perspective", Unit4);
    setupDrawableBuffers(renderer, missing, GAME_INPUTS, {}, "transform");
    EXPECT_EQ(raised([&] { updateUniformData(renderer, missing); }),
              "Exception: Uniform 'view' not found in scene shaderGlobals");

    // A view of another type fails in the same way. The message is compared word for word as the
    // renderer writes it.
    Scene wrongKind = newScene("Wrong view", newEntity("root"));
    addShaderGlobal(wrongKind, "perspective", Unit4);
    addShaderGlobal(wrongKind, "view", Vec4f{0, 0, 0, 1});
    setupDrawableBuffers(renderer, wrongKind, GAME_INPUTS, {}, "transform");
    EXPECT_EQ(raised([&] { updateUniformData(renderer, wrongKind); }),
              "Exception: Uniform 'view' has wrong type Mat4F32, required is Vec4F32");
}

TEST_F(RendererTest, EmptySceneHasUniformsAndDescriptorsOnlyAndDrawsTheClearColour) {
    Scene scene = sceneWithGlobals("Empty", newEntity("root"));
    setupDrawableBuffers(renderer, scene, GAME_INPUTS, {}, "transform");
    const SceneData& data = renderer.scenedata[scene];
    const VkPipeline pipeline = renderer.renderPass.subpasses[0].pipelines[0].vk;
    // With no drawables there is no vertex or index buffer, yet the one pipeline still gets two
    // uniform buffers and two descriptor sets.
    EXPECT_TRUE(data.vertexBuffers.empty());
    EXPECT_FALSE(valid(data.indexBuffer.vk));
    EXPECT_TRUE(data.drawables.empty());
    EXPECT_EQ(data.uniformBuffers[pipeline].size(), 2u);
    EXPECT_EQ(data.descriptorSets[pipeline].size(), 2u);
    const std::vector<std::pair<std::array<int, 2>, Rgb>> points = {{{400, 300}, CLEAR}};
    EXPECT_EQ(drawUntil(scene, points), coloursOf(points));
}

// Any subpass switch too many or too few would be a validation error.
TEST_F(RendererTest, DrawsEveryPipelineOfEverySubpassInTurn) {
    // Destroys the fixture's renderer before replacing it, so its objects are not left alive
    // alongside the new one.
    destroy(renderer);
    renderer = initRenderer(gpu().device, twoSubpassRenderPass(gpu().device));
    Shapes shapes = makeShapes();
    Scene scene = sceneWithGlobals("Level 1", shapes.root);
    setupDrawableBuffers(renderer, scene, GAME_INPUTS, {}, "transform");
    // One entry per pipeline, and each of the two subpasses has one pipeline.
    EXPECT_EQ(renderer.scenedata[scene].descriptorSets.len(), 2u);
    EXPECT_EQ(renderer.scenedata[scene].uniformBuffers.len(), 2u);
    // The inverse pass turns red into cyan and blue into yellow. The centre stays at the clear
    // colour, so the second subpass draws only where meshes are.
    const std::vector<std::pair<std::array<int, 2>, Rgb>> points = {
        {{200, 300}, {0, 255, 255}}, {{600, 300}, {255, 255, 0}}, {{400, 300}, CLEAR}};
    EXPECT_EQ(drawUntil(scene, points), coloursOf(points));
}

TEST_F(RendererTest, FollowsTheWindowThroughAResize) {
    Shapes shapes = makeShapes();
    Scene scene = sceneWithGlobals("Level 1", shapes.root);
    setupDrawableBuffers(renderer, scene, GAME_INPUTS, {}, "transform");
    frame(scene);
    const VkSwapchainKHR first = renderer.swapchain.vk;

    // At 400 × 300 every position halves: (200, 300) becomes (100, 150), and (400, 120) becomes
    // (200, 60).
    resizeWindow(gpu().window, 400, 300);
    const std::vector<std::pair<std::array<int, 2>, Rgb>> points = {
        {{100, 150}, RED}, {{300, 150}, BLUE}, {{200, 60}, GREEN}, {{200, 150}, CLEAR}};
    EXPECT_EQ(drawUntil(scene, points), coloursOf(points));
    // A new swapchain has replaced the one from before the resize.
    EXPECT_NE(renderer.swapchain.vk, first);
    EXPECT_EQ(renderer.swapchain.dimension, (TVec2<uint32_t>{400, 300}));

    resizeWindow(gpu().window, 800, 600);
    // Back at 800 × 600, frames are drawn until the swapchain takes the new size.
    waitUntil(
        [&] {
            frame(scene);
            return renderer.swapchain.dimension == TVec2<uint32_t>{800, 600};
        },
        PATIENCE, std::chrono::milliseconds(0));
    EXPECT_EQ(renderer.swapchain.dimension, (TVec2<uint32_t>{800, 600}));
}

// Hands every call of `command`, with the driver's own command, to `Hook::call` for the
// life of the object.
template <auto& command, class Hook, class Fn = std::remove_reference_t<decltype(command)>>
struct Watched;

// Specialisation for a plain function pointer: R and Args are taken from the type of command.
template <auto& command, class Hook, class R, class... Args>
struct Watched<command, Hook, R (*)(Args...)> {
    using Fn = R (*)(Args...);
    // The driver's function for this command and hook. It is a single static shared by every
    // object of the type, so watching can pass each call on.
    static inline Fn real = nullptr;
    static R watching(Args... args) { return Hook::call(real, args...); }
    // Called in spy's initializer, so it runs before CommandSpy receives command; real then holds
    // the driver's function and not watching.
    static Fn& remembered() {
        real = command;
        return command;
    }
    CommandSpy<Fn> spy{remembered(), watching};
};

// The Vulkan objects of the kinds a swapchain owns that are alive, counted at the command
// pointers while the calls go on to the driver.
int64_t liveSwapchainObjects = 0;

// A hook that adds change to the count, then calls the driver's function with the same arguments
// and returns its result.
template <int64_t change>
struct Count {
    static auto call(auto real, auto... args) {
        liveSwapchainObjects += change;
        return real(args...);
    }
};

// Pairing Counted<create, 1> with Counted<destroy, -1> keeps liveSwapchainObjects at creations
// minus destructions.
template <auto& command, int64_t change>
using Counted = Watched<command, Count<change>>;

#if defined(__SANITIZE_ADDRESS__)
// True when the address sanitizer is built in, which the compiler signals by defining
// __SANITIZE_ADDRESS__.
constexpr bool SANITIZED_HEAP = true;
#else
constexpr bool SANITIZED_HEAP = false;
#endif

// Resident set size in KiB, read from the VmRSS line of /proc/self/status, or -1 if no such line
// exists. stoll skips the spaces after the label and stops at the unit.
int64_t residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
    }
    return -1;
}

// A replaced swapchain takes its views, framebuffers, fences, semaphores and command pool
// with it, and its memory goes back to the system: lavapipe takes the images from the C
// heap, and resident memory must not grow with every resize.
TEST_F(RendererTest, ReplacedSwapchainsLeaveNothingBehind) {
    Shapes shapes = makeShapes();
    Scene scene = sceneWithGlobals("Level 1", shapes.root);
    setupDrawableBuffers(renderer, scene, GAME_INPUTS, {}, "transform");
    frame(scene);
    // Counting starts after the first frame, so only creations and destructions from here on are
    // seen. The spies stay in place to the end of the test.
    liveSwapchainObjects = 0;
    Counted<vkCreateSwapchainKHR, 1> swapchains;
    Counted<vkDestroySwapchainKHR, -1> swapchainsDestroyed;
    Counted<vkCreateImageView, 1> views;
    Counted<vkDestroyImageView, -1> viewsDestroyed;
    Counted<vkCreateFramebuffer, 1> framebuffers;
    Counted<vkDestroyFramebuffer, -1> framebuffersDestroyed;
    Counted<vkCreateFence, 1> fences;
    Counted<vkDestroyFence, -1> fencesDestroyed;
    Counted<vkCreateSemaphore, 1> semaphores;
    Counted<vkDestroySemaphore, -1> semaphoresDestroyed;
    Counted<vkCreateCommandPool, 1> pools;
    Counted<vkDestroyCommandPool, -1> poolsDestroyed;

    // Sizes run through 400..899 by 300..699; for i = 1 that is 573 × 397. Up to ten frames are
    // drawn until the swapchain changes, then one more at the new size.
    const auto replaceFor = [&](int i) {
        const uint32_t width = 400 + (i * 173) % 500;
        const uint32_t height = 300 + (i * 97) % 400;
        const VkSwapchainKHR before = renderer.swapchain.vk;
        resizeWindow(gpu().window, width, height);
        for (int f = 0; f < 10 && renderer.swapchain.vk == before; ++f) frame(scene);
        frame(scene);
        EXPECT_EQ(renderer.swapchain.dimension, (TVec2<uint32_t>{width, height})) << "replacement " << i;
    };
    // The baseline is taken only after five replacements; only the forty after it are measured.
    for (int i = 0; i < 5; ++i) replaceFor(i);
    const int64_t live = liveSwapchainObjects;
    const int64_t resident = residentKiB();
    constexpr int REPLACEMENTS = 40;
    for (int i = 5; i < 5 + REPLACEMENTS; ++i) replaceFor(i);
    // Every object made during the forty replacements has been destroyed again.
    EXPECT_EQ(liveSwapchainObjects, live);
    // The address sanitizer's allocator keeps freed blocks in quarantine and ignores the C
    // library's thresholds, so resident memory says nothing about the heap there.
    if (!SANITIZED_HEAP) {
        const int64_t growth = residentKiB() - resident;
        // The bound is 32 KiB per replacement, so 1280 KiB over forty.
        EXPECT_LT(growth, 32 * REPLACEMENTS) << growth << " KiB more resident memory";
    }

    // Puts the window back to 800 × 600 for the tests that follow.
    resizeWindow(gpu().window, 800, 600);
    for (int i = 0; i < 10 && renderer.swapchain.dimension != TVec2<uint32_t>{800, 600}; ++i) frame(scene);
}

// Counts the calls that go to refuseSwapchain instead of the driver.
int refusedSwapchains = 0;

// Fails every swapchain creation, so the renderer cannot make a new one.
VKAPI_ATTR VkResult VKAPI_CALL refuseSwapchain(VkDevice, const VkSwapchainCreateInfoKHR*,
                                               const VkAllocationCallbacks*, VkSwapchainKHR*) {
    ++refusedSwapchains;
    return VK_ERROR_INITIALIZATION_FAILED;
}

// The driver here never reports an out-of-date swapchain and always makes a new one, so
// stand-ins do both.
TEST_F(RendererTest, KeepsTheOldSwapchainWhileNoNewOneCanBeMade) {
    Shapes shapes = makeShapes();
    Scene scene = sceneWithGlobals("Level 1", shapes.root);
    setupDrawableBuffers(renderer, scene, GAME_INPUTS, {}, "transform");
    frame(scene);
    const VkSwapchainKHR first = renderer.swapchain.vk;
    // Frames presented on the first swapchain; failed frames must not add to this count.
    const int64_t presented = renderer.swapchain.framesRendered;
    refusedSwapchains = 0;
    {
        // While this spy lives, every acquisition reports an out-of-date swapchain.
        CommandSpy<PFN_vkAcquireNextImageKHR> outOfDate{
            vkAcquireNextImageKHR,
            [](VkDevice, VkSwapchainKHR, uint64_t, VkSemaphore, VkFence, uint32_t*) {
                return VK_ERROR_OUT_OF_DATE_KHR;
            }};
        CommandSpy<PFN_vkCreateSwapchainKHR> refused{vkCreateSwapchainKHR, refuseSwapchain};
        const int64_t slot = renderer.swapchain.currentInFlight;
        frame(scene);
        EXPECT_NE(renderer.swapchain.currentInFlight, slot) << "the slot advances all the same";
        frame(scene);
        frame(scene);
        EXPECT_EQ(refusedSwapchains, 3) << "one replacement tried per failed frame";
        EXPECT_EQ(renderer.swapchain.vk, first);
        EXPECT_EQ(renderer.swapchain.framesRendered, presented);
    }
    // Once the spies are gone, acquisition works again and the old swapchain draws.
    const std::vector<std::pair<std::array<int, 2>, Rgb>> points = {{{200, 300}, RED}, {{600, 300}, BLUE}};
    EXPECT_EQ(drawUntil(scene, points), coloursOf(points)) << "the next frames are drawn again";
    EXPECT_EQ(renderer.swapchain.vk, first);
}

// The calls of a frame that acquire, submit, present and replace, in order, noted while
// they go on to the driver; the one named in `failingOnce` reports an out-of-date
// swapchain instead, once.
std::vector<std::string> swapchainCalls;
// Empty when no call is meant to fail.
std::string failingOnce;

// The names are arrays with linkage, so their addresses can serve as template arguments of Noted.
constexpr char ACQUIRE[] = "acquire";
constexpr char SUBMIT[] = "submit";
constexpr char PRESENT[] = "present";
constexpr char CREATE[] = "create swapchain";
constexpr char WAIT[] = "wait idle";
constexpr char DESTROY[] = "destroy swapchain";

// A failed acquisition acquires nothing, so it does not reach the driver; a rejected
// presentation still waits on its semaphore and gives its image back, so it does.
template <const char* name, bool failureReachesTheDriver = false>
struct Noted {
    // Notes the call's name. Only for commands that return VkResult, it fails the named one once:
    // it clears failingOnce and returns out-of-date. Any other call returns the driver's result.
    static auto call(auto real, auto... args) {
        swapchainCalls.emplace_back(name);
        if constexpr (std::is_same_v<decltype(real(args...)), VkResult>) {
            if (failingOnce == name) {
                failingOnce.clear();
                if (failureReachesTheDriver) real(args...);
                return VK_ERROR_OUT_OF_DATE_KHR;
            }
        }
        return real(args...);
    }
};

TEST_F(RendererTest, ReplacesTheSwapchainInTheFrameWhereAcquiringOrPresentingFails) {
    struct FailedOnce {
        const char* call;
        std::vector<std::string> calls;  // of the frame that fails
    };
    const FailedOnce rows[] = {
        // Without an image nothing is recorded or submitted.
        {ACQUIRE, {ACQUIRE, CREATE, WAIT, DESTROY}},
        // The frame is submitted; only presenting it fails.
        {PRESENT, {ACQUIRE, SUBMIT, PRESENT, CREATE, WAIT, DESTROY}},
    };
    Shapes shapes = makeShapes();
    Scene scene = sceneWithGlobals("Level 1", shapes.root);
    setupDrawableBuffers(renderer, scene, GAME_INPUTS, {}, "transform");
    frame(scene);
    const std::vector<std::pair<std::array<int, 2>, Rgb>> points = {{{200, 300}, RED}, {{600, 300}, BLUE}};
    for (const FailedOnce& row : rows) {
        SCOPED_TRACE(row.call);
        const VkSwapchainKHR old = renderer.swapchain.vk;
        {
            // The watchers cover both frames and are gone before drawUntil, so its frames go
            // straight to the driver.
            Watched<vkAcquireNextImageKHR, Noted<ACQUIRE>> acquires;
            Watched<vkQueueSubmit, Noted<SUBMIT>> submits;
            Watched<vkQueuePresentKHR, Noted<PRESENT, true>> presents;
            Watched<vkCreateSwapchainKHR, Noted<CREATE>> creates;
            Watched<vkDeviceWaitIdle, Noted<WAIT>> waits;
            Watched<vkDestroySwapchainKHR, Noted<DESTROY>> destroys;
            // Cleared after the watchers are in place, so only the frame below is noted.
            swapchainCalls.clear();
            failingOnce = row.call;
            frame(scene);
            // In the failing frame the replacement is created before the wait for idle, and the
            // old swapchain is destroyed after it.
            EXPECT_EQ(swapchainCalls, row.calls);
            EXPECT_NE(renderer.swapchain.vk, old);

            const VkSwapchainKHR replacement = renderer.swapchain.vk;
            swapchainCalls.clear();
            frame(scene);
            // The next frame on the replacement runs the normal calls and is that swapchain's
            // first presentation.
            EXPECT_EQ(swapchainCalls, (std::vector<std::string>{ACQUIRE, SUBMIT, PRESENT}));
            EXPECT_EQ(renderer.swapchain.vk, replacement);
            EXPECT_EQ(renderer.swapchain.framesRendered, 1) << "the replacement's first presentation";
        }
        EXPECT_EQ(drawUntil(scene, points), coloursOf(points));
    }
}

// An image acquired as suboptimal is acquired all the same; while no new swapchain can be
// made the old one must get it back, or its semaphore is reused while signalled and, once
// every image is held, acquiring blocks for good.
TEST_F(RendererTest, HandsBackSuboptimalImagesWhileNoNewSwapchainCanBeMade) {
    Shapes shapes = makeShapes();
    Scene scene = sceneWithGlobals("Level 1", shapes.root);
    setupDrawableBuffers(renderer, scene, GAME_INPUTS, {}, "transform");
    frame(scene);
    const VkSwapchainKHR first = renderer.swapchain.vk;
    const int64_t presented = renderer.swapchain.framesRendered;
    // Static, so the capture-less lambda below, which converts to a function pointer, can still
    // reach the driver's acquire.
    static PFN_vkAcquireNextImageKHR realAcquire = nullptr;
    realAcquire = vkAcquireNextImageKHR;
    refusedSwapchains = 0;
    // Twice the image count plus two frames: if images were not handed back, every image would be
    // held and acquiring would block.
    const int frames = 2 * static_cast<int>(renderer.swapchain.nImages) + 2;
    {
        CommandSpy<PFN_vkAcquireNextImageKHR> suboptimal{
            vkAcquireNextImageKHR,
            [](VkDevice device, VkSwapchainKHR swapchain, uint64_t timeout, VkSemaphore semaphore, VkFence fence,
               uint32_t* index) {
                const VkResult result = realAcquire(device, swapchain, timeout, semaphore, fence, index);
                // Only a real success is turned into suboptimal; every other result passes
                // through.
                return result == VK_SUCCESS ? VK_SUBOPTIMAL_KHR : result;
            }};
        CommandSpy<PFN_vkCreateSwapchainKHR> refused{vkCreateSwapchainKHR, refuseSwapchain};
        for (int i = 0; i < frames; ++i) {
            frame(scene);
            // Checked per frame so that a fault shows as a message before acquiring can hang.
            ASSERT_THAT(takeValidationMessages(), ::testing::IsEmpty()) << "frame " << i;
        }
        EXPECT_EQ(refusedSwapchains, frames) << "one replacement tried per suboptimal frame";
        EXPECT_EQ(renderer.swapchain.vk, first);
        EXPECT_EQ(renderer.swapchain.framesRendered, presented) << "handed-back images are not counted";
    }
    const std::vector<std::pair<std::array<int, 2>, Rgb>> points = {{{200, 300}, RED}, {{600, 300}, BLUE}};
    EXPECT_EQ(drawUntil(scene, points), coloursOf(points)) << "the next frames are drawn again";
    EXPECT_EQ(renderer.swapchain.vk, first);
    // After the spies are gone, frames are counted again on the first swapchain.
    EXPECT_GT(renderer.swapchain.framesRendered, presented);
}

}  // namespace
}  // namespace orvelt::testing
