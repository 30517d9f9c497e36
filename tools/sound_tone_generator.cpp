// Writes the bundled sound demo's Ogg Vorbis files from synthetic tones: a
// short click for the button and three short tunes for the playlist.
//
//   sound_tone_generator <folder>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "sound/ogg_encoder.h"

namespace {

constexpr int kRate = 22050;
constexpr float kNoteSeconds = 0.25f;
constexpr float kVolume = 0.4f;

// A sine note that fades out over its length, so that notes do not click.
void appendNote(std::vector<float>& samples, float frequency, float seconds)
{
    const int frames = int(seconds * float(kRate));
    for (int i = 0; i < frames; ++i) {
        const float time = float(i) / float(kRate);
        const float envelope = 1.0f - float(i) / float(frames);
        samples.push_back(kVolume * envelope * std::sin(2.0f * std::numbers::pi_v<float> * frequency * time));
    }
}

// The frequency of a note counted in semitones from A4.
float semitone(int steps)
{
    constexpr float kA4 = 440.0f;
    return kA4 * std::pow(2.0f, float(steps) / 12.0f);
}

std::vector<float> tune(const std::vector<int>& steps)
{
    std::vector<float> samples;
    for (const int step : steps)
        appendNote(samples, semitone(step), kNoteSeconds);
    return samples;
}

bool write(const std::filesystem::path& path, const std::vector<float>& samples)
{
    const std::string bytes = soundtest::encodeVorbis(1, kRate, samples);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return !bytes.empty() && out.good();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder / "music");

    std::vector<float> click;
    appendNote(click, semitone(15), 0.08f);
    bool written = write(folder / "click.ogg", click);
    written = write(folder / "music" / "rising.ogg", tune({0, 4, 7, 12, 7, 4, 0, -5})) && written;
    written = write(folder / "music" / "falling.ogg", tune({12, 11, 9, 7, 5, 4, 2, 0})) && written;
    written = write(folder / "music" / "steps.ogg", tune({0, 2, 0, 5, 4, 0, 2, 0})) && written;
    if (!written) {
        std::fprintf(stderr, "could not write the sounds into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
