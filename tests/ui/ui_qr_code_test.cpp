// The QR-code widget: its size from the code and the border, the style keys,
// and a text too long to encode.

#include <gtest/gtest.h>

#include <string>

#include "ui/ui_qr_code.h"
#include "ui/widget_image_test.h"

namespace {

using testsupport::evalString;

// Textures need the graphics device: these run on the display.
class QrCodeDisplayTest : public imagewidgettest::WidgetImageDisplayTest
{
protected:
    void SetUp() override
    {
        WidgetImageDisplayTest::SetUp();
        api::bindUIQrCode();
        run("q = UIQrCode.create()");
    }

    static std::string size() { return evalString("q:getWidth() .. 'x' .. q:getHeight()"); }
    static std::string imageSize()
    {
        return evalString("q:getImageTextureWidth() .. 'x' .. q:getImageTextureHeight()");
    }
};

// Version 1 codes are 21 modules wide, version 2 codes 25.
TEST_F(QrCodeDisplayTest, ANewWidgetTakesTheSizeOfItsCode)
{
    run("q:setCode('hello', 1)");
    EXPECT_EQ(size(), "23x23");
    EXPECT_EQ(evalString("q:getCode()"), "hello");
    EXPECT_EQ(eval<int>("q:getCodeBorder()"), 1);

    // Its rect is valid now: a larger code keeps the size, only the image grows.
    run("q:setCode('hello world, version two', 1)");
    EXPECT_EQ(imageSize(), "27x27");
    EXPECT_EQ(size(), "23x23");
    run("q:setCodeBorder(4)");
    EXPECT_EQ(imageSize(), "33x33");
    EXPECT_EQ(eval<int>("q:getCodeBorder()"), 4);
    run("q:setImageAutoResize(true) q:setCode('hello', 0)");
    EXPECT_EQ(size(), "21x21");
}

TEST_F(QrCodeDisplayTest, AValidRectIsKeptUnlessTheImageResizesIt)
{
    run("q:setRect({x = 5, y = 6, width = 200, height = 200}) q:setCode('hello', 2)");
    EXPECT_EQ(size(), "200x200");
    EXPECT_EQ(imageSize(), "25x25");
    run("q:setImageAutoResize(true) q:setCode('hello', 2)");
    EXPECT_EQ(evalString("rectText(q:getRect())"), "5 6 25 25");
}

TEST_F(QrCodeDisplayTest, AnEmptyCodeClearsTheImageAndKeepsTheBorderAndSize)
{
    run("q:setCode('hello', 1) q:setCode('', 3)");
    EXPECT_EQ(evalString("q:getCode()"), "");
    EXPECT_EQ(imageSize(), "0x0");
    EXPECT_EQ(eval<int>("q:getCodeBorder()"), 1);
    EXPECT_EQ(size(), "23x23");
    run("q:setCodeBorder(4)");
    EXPECT_EQ(eval<int>("q:getCodeBorder()"), 4);
    EXPECT_EQ(imageSize(), "0x0");
}

TEST_F(QrCodeDisplayTest, StyleKeysTakeEffectInTheirOrder)
{
    const auto qr = std::make_shared<UIQrCode>();
    qr->onStyleApply("style", imagewidgettest::styleOf("code: hello\ncode-border: 3"));
    EXPECT_EQ(qr->getImageTextureWidth(), 27);
    EXPECT_EQ(qr->getCodeBorder(), 3);
    // The first image sized the widget; the second one did not.
    EXPECT_EQ(qr->getWidth(), 23);

    const auto other = std::make_shared<UIQrCode>();
    other->onStyleApply("style", imagewidgettest::styleOf("code-border: 0\ncode: hello"));
    EXPECT_EQ(other->getWidth(), 21);
    EXPECT_EQ(other->getCode(), "hello");
}

TEST_F(QrCodeDisplayTest, ATextTooLongIsLoggedWithoutItAndShowsNoImage)
{
    run("q:setCode('hello', 1)");
    const std::string secret = "otpauth://totp/x?secret=" + std::string(3000, 'S');
    imagewidgettest::ProblemLog log;
    run("q:setCode('" + secret + "', 1)");
    const std::string logged = log.take();
    EXPECT_EQ(logged, "Failed to encode qr-code of 3024 bytes: Data length = 24212 bits, Max capacity = 18672 bits\n");
    EXPECT_EQ(logged.find("secret"), std::string::npos);
    EXPECT_EQ(imageSize(), "0x0");
    EXPECT_EQ(evalString("q:getCode()"), secret);
    EXPECT_EQ(size(), "23x23");
}

} // namespace
