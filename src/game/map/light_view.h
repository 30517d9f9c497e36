#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/app/lua_object.h"
#include "core/base/color.h"
#include "core/base/point.h"
#include "core/base/rect.h"
#include "core/base/size.h"
#include "core/base/spin_lock.h"

class DrawPool;
struct Light;

// The light map of one map view: one RGBA texel per visible tile, the
// ambient colour lit by the sources the things on screen report while the
// light pool is built, laid over the drawn map with multiply blending. The
// pixels are computed on the thread that builds the light pool; the texture
// is made, sized, uploaded and drawn on the main thread inside an action of
// that pool. A frame whose sources, source corner and ambient colour repeat
// the last frame's reuses the last texture.
class LightView : public LuaObject
{
public:
    struct LightSource
    {
        uint8_t intensity = 0;
        uint8_t color = 0;
        Point pos;
    };

    explicit LightView(const Size& size = Size(-1, -1));
    ~LightView() override;

    // The light pool's own switch: a disabled pool is neither built nor drawn.
    bool isEnabled() const;
    void setEnabled(bool enabled);

    void resize(const Size& size, uint16_t tileSize);
    // Empties the sources and the shades: the start of every light pass.
    void clear();
    // From now on, only sources added later light the tile under the point.
    void resetShade(const Point& point);
    // Sources are only taken while the frame is dark.
    virtual void addLightSource(const Point& point, const Light& light, float brightness = 1.0f);
    // Ends the frame: recomputes the map when the light state changed and
    // queues its upload and drawing into the current pool.
    void draw(const Rect& dest, const Rect& src);

    bool isDark() const { return m_isDark; }
    void setDark(bool dark) { m_isDark = dark; }
    const Color& getGlobalLight() const { return m_globalLight; }
    void setGlobalLight(const Color& color) { m_globalLight = color; }

    const Size& getMapSize() const { return m_mapSize; }
    uint16_t getTileSize() const { return m_tileSize; }
    const std::vector<LightSource>& getSources() const { return m_sources; }
    const std::vector<uint64_t>& getShades() const { return m_shades; }
    // The last finished map, as the next upload would send it.
    std::vector<uint8_t> getFinishedPixels() const;
    // How often the map was computed and how often uploaded.
    uint64_t getComputeCount() const { return m_computeCount; }
    uint64_t getUploadCount() const;

    // The colour of a light's colour byte: the 6 x 6 x 6 cube for 1 to 215,
    // no colour at all for the rest.
    static Color colorFromByte(uint8_t color);
    // One texel's RGB from the ambient colour and the sources from index
    // first on; the centre of the tile at column x, row y.
    static std::array<uint8_t, 3> shadeTile(const Color& ambient, const std::vector<LightSource>& sources,
                                            uint64_t first, int x, int y, uint16_t tileSize);

private:
    // What the main thread draws from: the texture and the finished map
    // waiting for upload. Held by the queued actions, so a view destroyed
    // while its frame is still on the way leaves them valid.
    struct Upload
    {
        SpinLock lock;
        std::vector<uint8_t> pixels;
        Size size{-1, -1};
        uint16_t tileSize = 32;
        bool pending = false;
        uint64_t uploads = 0;
        // Main thread only.
        std::shared_ptr<class Texture> texture;
        std::shared_ptr<class CoordsBuffer> coords;
        Rect dest;
        Rect src;
        uint16_t coordsTileSize = 0;
    };
    using UploadPtr = std::shared_ptr<Upload>;

    void updatePixels();
    static void drawOnMainThread(const UploadPtr& upload, const Rect& dest, const Rect& src);
    static void updateCoords(Upload& upload, const Rect& dest, const Rect& src, uint16_t tileSize);
    // Offers a key to the light pool's frame hash; false when it repeats
    // the last key offered.
    bool offerKey(uint64_t key) const;

    bool m_isDark = false;
    Size m_mapSize{-1, -1};
    uint16_t m_tileSize = 32;
    Color m_globalLight = Color::white;
    DrawPool* m_pool = nullptr;
    std::vector<uint64_t> m_shades;
    std::vector<LightSource> m_sources;
    std::vector<uint8_t> m_pixels;
    UploadPtr m_upload;
    uint64_t m_lastHash = 0;
    uint64_t m_computeCount = 0;
    // A new size recomputes at the next frame whatever the hash says: the
    // texture holds the old size's map.
    bool m_forceUpdate = true;
};
