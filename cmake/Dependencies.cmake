# Every library comes from Debian's packages (scripts/setup installs them).
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(utf8cpp REQUIRED)
find_package(ZLIB REQUIRED)
find_package(spdlog REQUIRED)
find_package(absl REQUIRED)
find_package(X11 REQUIRED COMPONENTS Xcomposite Xcursor Xfixes Xrandr Xtst)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
find_package(GLEW REQUIRED)
find_package(PNG REQUIRED)
# FreeType renders TrueType and OpenType faces into glyph atlases (src/graphics/freetype/).
find_package(Freetype REQUIRED)

# asio is the stand-alone, header-only package.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(asio INTERFACE)
target_include_directories(asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(asio INTERFACE Threads::Threads)

# PhysFS, liblzma and libarchive through plain header and library lookups.
find_path(PHYSFS_INCLUDE_DIR physfs.h REQUIRED)
find_library(PHYSFS_LIBRARY physfs REQUIRED)
add_library(physfs INTERFACE)
target_include_directories(physfs SYSTEM INTERFACE ${PHYSFS_INCLUDE_DIR})
target_link_libraries(physfs INTERFACE ${PHYSFS_LIBRARY})

find_package(LibLZMA REQUIRED)
find_package(LibArchive REQUIRED)

find_package(OpenSSL REQUIRED)

# Protocol Buffers: the asset schemas are compiled by Debian's protoc at build
# time and linked against the full runtime (descriptors and reflection).
find_package(Protobuf REQUIRED)

# inih's INIReader through pkg-config.
find_package(PkgConfig REQUIRED)
pkg_check_modules(INIREADER REQUIRED IMPORTED_TARGET INIReader)
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.1)
# Lua is linked statically: every object field access of every script runs a
# handful of Lua API calls, and direct calls cost markedly less than calls
# into a shared library.
find_library(LUA_STATIC_LIBRARY NAMES liblua5.1.a REQUIRED)
add_library(lua INTERFACE)
target_include_directories(lua SYSTEM INTERFACE ${LUA_INCLUDE_DIRS})
target_link_libraries(lua INTERFACE ${LUA_STATIC_LIBRARY} m dl)
# FFmpeg decodes MPEG-1 video from memory (src/graphics/ffmpeg/).
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
# stb_image's header (compiled in graphics/stb/) and qrcodegen's C++ library.
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(QRCODEGEN REQUIRED IMPORTED_TARGET qrcodegencpp)
# cpp-httplib (HTTP and HTTPS clients and the tests' loopback servers), built
# by Debian with OpenSSL and zlib support; Boost's header-only Beast speaks
# WebSocket over asio.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(Boost 1.74 REQUIRED)
# OpenAL Soft plays sound (src/sound/openal/) and libvorbisfile decodes Ogg
# Vorbis files (src/sound/vorbis/); the sound tests make their files with
# libvorbisenc and libogg.
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
