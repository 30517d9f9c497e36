// Decodes the JPEG file named by its first argument through Image::loadJPEG
// and writes the pixels to standard output, or "null". Tests run it under
// different allocator fill patterns: pixels that depend on them come from
// memory the decoder never wrote.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "graphics/image.h"

int main(int argc, char* argv[])
{
    if (argc < 2)
        return 2;
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const ImagePtr image = Image::loadJPEG(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!image) {
        std::fputs("null", stdout);
        return 0;
    }
    std::fwrite(image->getPixelData(), 1, image->getPixels().size(), stdout);
    return 0;
}
