/*
 * Runs ShaderManager against a real GL context, with shader files written to a temporary directory
 * that is mounted as the resource root. The create, set-up and multi-texture calls only post their
 * work, so the tests poll g_mainDispatcher before they look at programs, uniforms or log messages;
 * putShader and clear act at once. Programs are found by name or by an id counted from 1, and a
 * failed or duplicate registration must use up neither. Log watches start before the poll, because
 * that is when the messages appear.
 */
#include <gtest/gtest.h>

#include <physfs.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/resources/resource_manager.h"
#include "core/test_support.h"
#include "graphics/coords_buffer.h"
#include "graphics/image.h"
#include "graphics/painter_test_support.h"
#include "graphics/shader_manager.h"
#include "graphics/texture.h"

#include <GL/glew.h>

namespace {

using gltest::Rgba;

// Shows the texture with red and blue swapped.
const std::string kSwapFragment = R"glsl(
varying mediump vec2 v_TexCoord;
uniform sampler2D u_Tex0;
void main() { gl_FragColor = texture2D(u_Tex0, v_TexCoord).bgra; }
)glsl";

// Uses no texture, so a program built from it has no location for the sampler. That tells it apart
// from one built from kSwapFragment.
const std::string kPlainFragment = "void main() { gl_FragColor = vec4(1.0); }\n";
const std::string kBadFragment = "void main() { this is not glsl }\n";
// Compiles, but reads a varying the vertex shader never writes.
const std::string kUnlinkableFragment =
    "varying vec3 v_Missing;\nvoid main() { gl_FragColor = vec4(v_Missing, 1.0); }\n";

// Every role uniform in use, so each has a location.
const std::string kRolesFragment = R"glsl(
uniform vec2 u_MapCenterCoord;
uniform vec2 u_MapGlobalCoord;
uniform vec2 u_WalkOffset;
uniform float u_MapZoom;
uniform vec2 u_MapTextureSize;
uniform float u_ItemId;
uniform float u_OutfitId;
uniform float u_MountId;
uniform vec2 u_Offset;
uniform vec2 u_Center;
void main()
{
    vec2 sum = u_MapCenterCoord + u_MapGlobalCoord + u_WalkOffset + u_MapTextureSize + u_Offset + u_Center;
    gl_FragColor = vec4(sum, u_MapZoom + u_ItemId, u_OutfitId + u_MountId);
}
)glsl";

// Gives each test a fresh manager and three shader files: one that works, one that fails to
// compile and one that fails to link. The directory is declared before the manager, so it exists
// first and is destroyed last.
class ShaderManagerDisplayTest : public gltest::GraphicsFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, and the directory is mounted before the manager starts, so
        // resource paths such as "/shaders/swap" resolve under m_dir.
        GraphicsFixture::SetUp();
        gltest::mountForTest(m_dir.path());
        std::filesystem::create_directories(m_dir.path() / "shaders");
        testsupport::writeFile(m_dir.path() / "shaders" / "swap.frag", kSwapFragment);
        testsupport::writeFile(m_dir.path() / "shaders" / "bad.frag", kBadFragment);
        testsupport::writeFile(m_dir.path() / "shaders" / "unlinkable.frag", kUnlinkableFragment);
        m_shaders.init();
    }

    void TearDown() override
    {
        // Work a test left in the queue runs here, while the manager, the painter and the
        // resources are still up. The base fixture, set up first, is taken down last.
        g_mainDispatcher.poll();
        m_shaders.terminate();
        g_painter->resetState();
        ShaderProgram::release();
        g_textures.clearCache();
        g_resources.terminate();
        GraphicsFixture::TearDown();
    }

    testsupport::TempDir m_dir{"shader-manager"};
    ShaderManager m_shaders;
};

TEST_F(ShaderManagerDisplayTest, AProgramFromCodeIsRegisteredWhenTheMainThreadRunsAndDraws)
{
    // Called from the logic thread, the work waits for the main thread.
    PainterShaderProgramPtr seen;
    // The thread both posts the creation and looks the name up, showing that a lookup straight
    // after the call still finds nothing. Joining before seen is read keeps the two threads from
    // touching it at once.
    std::thread logic([&] {
        m_shaders.createFragmentShaderFromCode("swap", kSwapFragment, true);
        seen = m_shaders.getShader("swap");
    });
    logic.join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(m_shaders.getShader("swap"), nullptr);
    g_mainDispatcher.poll();
    const PainterShaderProgramPtr program = m_shaders.getShader("swap");
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->isLinked());
    EXPECT_TRUE(program->useFramebuffer());
    EXPECT_EQ(program->getId(), 1);
    EXPECT_EQ(m_shaders.getShaderById(1), program);
    // Names are matched with their case: "Swap" does not find "swap".
    EXPECT_EQ(m_shaders.getShader("Swap"), nullptr);

    // Drawn through the painter: the texture coordinates and sampler reach it.
    const uint8_t pixels[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    // One red and one green pixel. The shader's bgra order turns red (255, 0, 0) into blue (0, 0,
    // 255) and leaves green as it is, so the two reads show both that the shader ran and that each
    // pixel got its own texture coordinate.
    auto texture = std::make_shared<Texture>(std::make_shared<Image>(Size(2, 1), 4, pixels));
    texture->create();
    gltest::RenderTarget target(Size(2, 1));
    CoordsBuffer buffer;
    buffer.addRect(Rect(0, 0, 2, 1), Rect(0, 0, 2, 1));
    g_painter->setShaderProgram(program);
    g_painter->setTexture(texture);
    g_painter->drawCoords(buffer);
    g_painter->setShaderProgram(nullptr);
    EXPECT_TRUE(gltest::near(gltest::readPixel(0, 0), Rgba{0, 0, 255, 255}));
    EXPECT_TRUE(gltest::near(gltest::readPixel(1, 0), Rgba{0, 255, 0, 255}));
}

TEST_F(ShaderManagerDisplayTest, AFileNameGetsTheFragExtensionWhenItLacksIt)
{
    m_shaders.createFragmentShader("bare", "/shaders/swap", false);
    m_shaders.createFragmentShader("full", "/shaders/swap.frag", false);
    // Without a calling script a relative name starts at the root.
    m_shaders.createFragmentShader("relative", "shaders/swap", false);
    // The creations above are only queued, so a watch started here still sees whatever they log.
    testsupport::LogWatch log;
    g_mainDispatcher.poll();
    // The streamed front() is evaluated only when the expectation fails, that is when there is at
    // least one message.
    EXPECT_TRUE(log.messages().empty()) << log.messages().front();
    for (const char* name : {"bare", "full", "relative"}) {
        const auto program = m_shaders.getShader(name);
        ASSERT_NE(program, nullptr) << name;
        EXPECT_TRUE(program->isLinked()) << name;
        EXPECT_FALSE(program->useFramebuffer());
    }
    // Ids follow the order of the calls: "bare" has 1, "full" 2 and "relative" 3.
    EXPECT_EQ(m_shaders.getShader("full")->getId(), 2);
}

// Five creations are posted but only three succeed under a new name, so "a", "b" and "c" get ids
// 1, 2 and 3 and id 4 stays empty. Id 0 belongs to no program.
TEST_F(ShaderManagerDisplayTest, LookupsByIdAndTheFirstProgramKeepsItsName)
{
    m_shaders.createFragmentShaderFromCode("a", kPlainFragment);
    m_shaders.createShader("b", true);
    m_shaders.createFragmentShaderFromCode("c", kSwapFragment);
    // A second program under a taken name is dropped, its messages still shown.
    m_shaders.createFragmentShaderFromCode("a", kSwapFragment);
    testsupport::LogWatch log;
    // The name is already taken by a good program, yet the code is still compiled and its failure
    // logged; the lookup of id 3 below shows that the first "c" stays.
    m_shaders.createFragmentShaderFromCode("c", kBadFragment);
    g_mainDispatcher.poll();
    EXPECT_EQ(log.count("Unable to load fragment shader 'c'"), 1);

    EXPECT_EQ(m_shaders.getShaderById(0), nullptr);
    EXPECT_EQ(m_shaders.getShaderById(1), m_shaders.getShader("a"));
    EXPECT_EQ(m_shaders.getShaderById(2), m_shaders.getShader("b"));
    EXPECT_EQ(m_shaders.getShaderById(3), m_shaders.getShader("c"));
    EXPECT_EQ(m_shaders.getShaderById(4), nullptr);
    EXPECT_EQ(m_shaders.getShaderById(255), nullptr);
    // The first "a" draws plain white: its fragment has no sampler.
    EXPECT_EQ(m_shaders.getShader("a")->getUniformLocation(PainterShaderProgram::kTex0Uniform), -1);
    // A program made without shaders has nothing to link.
    const auto empty = m_shaders.getShader("b");
    EXPECT_TRUE(empty->getShaders().empty());
    EXPECT_TRUE(empty->useFramebuffer());
    EXPECT_FALSE(empty->isLinked());
}

TEST_F(ShaderManagerDisplayTest, FailuresAreLoggedAndLeaveTheNameFree)
{
    // One way to fail: the call that posts the bad shader and the exact message expected. The
    // messages for files name the path with ".frag" added, even where the call left it out.
    struct Case
    {
        const char* what;
        std::function<void(ShaderManager&)> create;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"code that does not compile", [](ShaderManager& s) { s.createFragmentShaderFromCode("x", kBadFragment); },
         "Unable to load fragment shader 'x'"},
        {"a missing file", [](ShaderManager& s) { s.createFragmentShader("x", "/shaders/missing"); },
         "Unable to load fragment shader 'x' from source file '/shaders/missing.frag'"},
        {"a file that does not compile", [](ShaderManager& s) { s.createFragmentShader("x", "/shaders/bad.frag"); },
         "Unable to load fragment shader 'x' from source file '/shaders/bad.frag'"},
        {"code that does not link", [](ShaderManager& s) { s.createFragmentShaderFromCode("x", kUnlinkableFragment); },
         "Unable to link shader 'x'"},
        {"a file that does not link", [](ShaderManager& s) { s.createFragmentShader("x", "/shaders/unlinkable"); },
         "Unable to link shader 'x' from file '/shaders/unlinkable.frag'"},
    };
    // All cases share the manager and the name "x". This works only because a failure registers
    // nothing, so each round starts with the name and id 1 free.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::LogWatch log;
        c.create(m_shaders);
        g_mainDispatcher.poll();
        EXPECT_EQ(log.count(c.message), 1);
        // The count does not look at the level, so the entries are searched for one with this very
        // text logged as an error.
        bool errorLevel = false;
        for (const auto& entry : log.entries())
            errorLevel = errorLevel || (entry.message == c.message && entry.level == Fw::LogError);
        EXPECT_TRUE(errorLevel);
        EXPECT_EQ(m_shaders.getShader("x"), nullptr);
        EXPECT_EQ(m_shaders.getShaderById(1), nullptr);
    }
    m_shaders.createFragmentShaderFromCode("x", kPlainFragment);
    g_mainDispatcher.poll();
    ASSERT_NE(m_shaders.getShader("x"), nullptr);
    // Five failures came before, yet this program gets id 1: failed attempts use up no ids.
    EXPECT_EQ(m_shaders.getShader("x")->getId(), 1);
}

// Ids fit in a uint8_t with 0 kept for unregistered programs, which leaves 1 to 255. Program "p0"
// gets id 1 and "p254" gets 255; one more would wrap to 0, so it has to be refused.
TEST_F(ShaderManagerDisplayTest, RegistrationPastTheIdRangeIsRefusedAndClearStartsAgain)
{
    std::vector<PainterShaderProgramPtr> programs;
    for (size_t i = 0; i < ShaderManager::kMaxShaders; ++i) {
        programs.push_back(std::make_shared<PainterShaderProgram>());
        m_shaders.putShader("p" + std::to_string(i), programs.back());
    }
    EXPECT_EQ(programs.back()->getId(), 255);
    EXPECT_EQ(m_shaders.getShaderById(255), programs.back());

    testsupport::LogWatch log;
    auto extra = std::make_shared<PainterShaderProgram>();
    m_shaders.putShader("extra", extra);
    EXPECT_EQ(log.count("Unable to register shader 'extra', the maximum of 255 shaders is reached"), 1);
    EXPECT_EQ(m_shaders.getShader("extra"), nullptr);
    // A refused program keeps id 0, and the loop below checks that none of the registered ones was
    // displaced.
    EXPECT_EQ(extra->getId(), 0);
    for (size_t i = 0; i < programs.size(); ++i)
        ASSERT_EQ(m_shaders.getShaderById(uint8_t(i + 1)), programs[i]);

    m_shaders.clear();
    EXPECT_EQ(m_shaders.getShader("p0"), nullptr);
    EXPECT_EQ(m_shaders.getShaderById(1), nullptr);
    // The program refused earlier can be registered once there is room, and numbering starts at 1
    // again.
    m_shaders.putShader("extra", extra);
    EXPECT_EQ(extra->getId(), 1);
    EXPECT_EQ(m_shaders.getShaderById(1), extra);
}

TEST_F(ShaderManagerDisplayTest, RoleSetUpsBindTheirUniforms)
{
    using U = PainterShaderProgram::Uniform;
    // Pairs a set-up method with the uniform slots it must bind and the GLSL names they stand for.
    struct Role
    {
        const char* name;
        void (ShaderManager::*setup)(const std::string&);
        std::vector<std::pair<U, const char*>> uniforms;
    };
    const std::vector<Role> roles = {
        {"map",
         &ShaderManager::setupMapShader,
         {{U::kMapCenterCoordUniform, "u_MapCenterCoord"},
          {U::kMapGlobalCoordUniform, "u_MapGlobalCoord"},
          {U::kWalkOffsetUniform, "u_WalkOffset"},
          {U::kMapZoomUniform, "u_MapZoom"},
          {U::kMapTextureSizeUniform, "u_MapTextureSize"}}},
        {"item", &ShaderManager::setupItemShader, {{U::kItemIdUniform, "u_ItemId"}}},
        {"outfit", &ShaderManager::setupOutfitShader, {{U::kOutfitIdUniform, "u_OutfitId"}}},
        {"mount", &ShaderManager::setupMountShader, {{U::kMountIdUniform, "u_MountId"}}},
        {"text", &ShaderManager::setupTextShader, {{U::kOffsetUniform, "u_Offset"}, {U::kCenterUniform, "u_Center"}}},
    };
    // Every role gets the same fragment, in which all the uniforms are in use. A slot that reads
    // -1 later was therefore not bound by the set-up, rather than missing from the shader.
    for (const auto& role : roles)
        m_shaders.createFragmentShaderFromCode(role.name, kRolesFragment);
    g_mainDispatcher.poll();

    testsupport::LogWatch log;
    // Each set-up is also called with a name that was never registered; the empty log after the
    // poll shows that this is passed over silently.
    std::thread logic([&] {
        for (const auto& role : roles) {
            (m_shaders.*role.setup)(role.name);
            (m_shaders.*role.setup)("unknown");
        }
    });
    logic.join();
    // Posted: nothing is bound until the main thread runs the set-ups.
    EXPECT_EQ(m_shaders.getShader("map")->getUniformLocation(U::kMapZoomUniform), -1);
    g_mainDispatcher.poll();
    EXPECT_TRUE(log.messages().empty());

    for (const auto& role : roles) {
        SCOPED_TRACE(role.name);
        const auto program = m_shaders.getShader(role.name);
        // The expected location is asked from GL by name. Since a missing uniform would give -1 on
        // both sides and still compare equal, the next loop rules out -1.
        for (const auto& [slot, uniform] : role.uniforms)
            EXPECT_EQ(program->getUniformLocation(slot), glGetUniformLocation(program->getProgramId(), uniform))
                << uniform;
        for (const auto& [slot, uniform] : role.uniforms)
            EXPECT_NE(program->getUniformLocation(slot), -1) << uniform;
        // The other roles' slots stay unbound.
        for (const auto& other : roles) {
            // This compares pointers, which is enough here: both names come from the same table,
            // so they are equal only for the same role.
            if (other.name == role.name)
                continue;
            for (const auto& [slot, uniform] : other.uniforms)
                EXPECT_EQ(program->getUniformLocation(slot), -1) << uniform;
        }
    }
}

TEST_F(ShaderManagerDisplayTest, MultiTexturesGoToTheNamedProgram)
{
    // A 3 x 2 image made by ImageMagick.
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/convert")) << "scripts/setup installs imagemagick";
    // Written into the directory mounted in SetUp, so the manager finds it as "/extra.png".
    const std::string png = (m_dir.path() / "extra.png").string();
    ASSERT_TRUE(testsupport::commandOutput("/usr/bin/convert -size 3x2 xc:red PNG32:'" + png + "'"));
    m_shaders.createFragmentShaderFromCode("multi", kSwapFragment);
    m_shaders.addMultiTexture("multi", "/extra.png");
    // Of the three calls, the one for an unknown program adds nothing, while the absolute and the
    // relative path both load, which gives the two textures expected below.
    m_shaders.addMultiTexture("unknown", "/extra.png");
    m_shaders.addMultiTexture("multi", "extra.png");
    g_mainDispatcher.poll();
    const auto program = m_shaders.getShader("multi");
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->getMultiTextures().size(), 2u);
    EXPECT_EQ(program->getMultiTextures()[0]->getSize(), Size(3, 2));
}

} // namespace
