// The map screenshot: the frame buffer's pixels are read on the main thread,
// then encoded and written on a worker, so no frame waits for the disk.

#include <GL/glew.h>

#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/app/thread_pool.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/exception.h"
#include "graphics/frame_buffer.h"
#include "graphics/image.h"
#include "graphics/png_codec.h"
#include "graphics/texture.h"

namespace {

using Pixels = std::vector<uint8_t>;

// Encodes and writes the picture (a worker's task); the write replaces the
// file atomically.
void writeScreenshot(const std::string& fileName, int width, int height, Pixels& pixels)
{
    try {
        // OpenGL's rows run bottom-up: the file's first row is the picture's
        // top. Every pixel is made opaque.
        Image picture(Size(width, height), 4);
        picture.getPixels().swap(pixels);
        picture.flipVertically();
        picture.setOpacity(255);
        std::ostringstream png;
        save_png(png, uint32_t(width), uint32_t(height), 4, picture.getPixelData());
        const std::string bytes = std::move(png).str();
        if (bytes.size() > UINT32_MAX ||
            !g_resources.writeFileBuffer(fileName, reinterpret_cast<const uint8_t*>(bytes.data()),
                                         uint32_t(bytes.size())))
            throw stdext::exception("unable to write '{}'", fileName);
    } catch (const stdext::exception& e) {
        g_logger.error("Can't do map screenshot: {}", e.what());
    }
}

} // namespace

void FrameBuffer::doScreenshot(std::string fileName, uint16_t marginX, uint16_t marginY)
{
    if (fileName.empty())
        return;
    auto self = weak_from_this().lock();
    if (!self) {
        g_logger.error("Can't do map screenshot: the frame buffer has no shared owner");
        return;
    }
    g_mainDispatcher.addEvent([self = std::move(self), fileName = std::move(fileName), marginX, marginY] {
        self->readScreenshot(fileName, marginX, marginY);
    });
}

void FrameBuffer::readScreenshot(const std::string& fileName, uint16_t marginX, uint16_t marginY)
{
    if (!m_texture) {
        g_logger.error("Can't do map screenshot: the frame buffer has no picture yet");
        return;
    }
    const int width = m_texture->getWidth() - marginX;
    const int height = m_texture->getHeight() - marginY;
    if (width <= 0 || height <= 0) {
        g_logger.error("Can't do map screenshot: margins {}x{} leave no pixels of a {}x{} frame buffer", marginX,
                       marginY, m_texture->getWidth(), m_texture->getHeight());
        return;
    }

    auto pixels = std::make_shared<Pixels>(size_t(width) * size_t(height) * 4, uint8_t(0));
    internalBind();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // A third of each margin lies left of and below the picture.
    glReadPixels(marginX / 3, int(marginY / 1.5), width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
    internalRelease();

    auto task = [fileName, width, height, pixels] { writeScreenshot(fileName, width, height, *pixels); };
    if (g_asyncDispatcher)
        g_asyncDispatcher->detach(std::move(task));
    else
        task();
}
