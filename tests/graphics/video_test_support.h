#pragma once

// Video clips for the decoder and video texture tests, made by ffmpeg at test
// time, and ffmpeg's own decoding of them as the reference.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/test_support.h"
#include "graphics/platform_window.h"

namespace videotest {

constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";

using testsupport::runProgram;

// Clips written by ffmpeg into a temporary directory.
class ClipMaker
{
public:
    ClipMaker() : m_dir("corvanth-video") {}

    // The file ffmpeg writes from the arguments given between its input
    // options and the output name (the name's extension picks the container).
    std::filesystem::path make(const std::string& name, const std::vector<std::string>& args)
    {
        std::vector<std::string> command = {kFfmpeg, "-v", "error", "-y"};
        command.insert(command.end(), args.begin(), args.end());
        const auto path = m_dir / name;
        command.push_back(path.string());
        if (!runProgram(command))
            ADD_FAILURE() << "ffmpeg could not make " << name;
        return path;
    }

    // frames frames of the lavfi source (e.g. "testsrc=size=64x48:rate=25")
    // as MPEG-1 video, with further encoder options.
    std::string mpeg1(const std::string& name, const std::string& source, int frames,
                      const std::vector<std::string>& options = {})
    {
        std::vector<std::string> args = {"-f",   "lavfi",     "-i", source, "-frames:v", std::to_string(frames),
                                         "-c:v", "mpeg1video"};
        args.insert(args.end(), options.begin(), options.end());
        return testsupport::readFile(make(name, args));
    }

    const std::filesystem::path& dir() const { return m_dir.path(); }

private:
    testsupport::TempDir m_dir;
};

// ffmpeg's own decoding of the file: each frame as width x height RGBA
// bytes, every decoded frame once (no frames repeated or dropped for timing).
inline std::vector<std::string> referenceFrames(const std::filesystem::path& file, int width, int height)
{
    const auto raw = runProgram({kFfmpeg, "-v", "error", "-i", file.string(), "-fps_mode", "passthrough", "-f",
                                 "rawvideo", "-pix_fmt", "rgba", "-"});
    if (!raw) {
        ADD_FAILURE() << "ffmpeg could not decode " << file;
        return {};
    }
    const size_t frameBytes = size_t(width) * size_t(height) * 4;
    std::vector<std::string> frames;
    for (size_t at = 0; at + frameBytes <= raw->size(); at += frameBytes)
        frames.push_back(raw->substr(at, frameBytes));
    EXPECT_EQ(raw->size() % frameBytes, 0u) << "ffmpeg's output is not whole frames";
    return frames;
}

// Shows or hides the window and waits for the server to say so: videos
// play only while the window is visible.
inline void setWindowVisible(bool visible)
{
    if (visible)
        g_window.show();
    else
        g_window.hide();
    for (int attempt = 0; attempt < 400 && g_window.isVisible() != visible; ++attempt) {
        g_window.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(g_window.isVisible(), visible);
}

} // namespace videotest
