# Checks that the layers of src/ point one way: a file includes headers of its
# own layer and of the layers below it, never of a higher or a sibling layer,
# and only the back-end folders include their libraries' headers.
#
#   cmake -DROOT=<folder holding src/> -P check_includes.cmake

if(NOT ROOT)
  message(FATAL_ERROR "check_includes: pass -DROOT=<folder holding src/>")
endif()

# Rank of each layer; layers of one rank stand beside each other.
set(rank_core 0)
set(rank_script 1)
set(rank_graphics 2)
set(rank_net 2)
set(rank_sound 2)
set(rank_ui 3)
set(rank_html 4)
set(rank_game 5)
set(rank_api 6)

# Library headers and the only folders (prefixes under src/) that include them.
set(backend_patterns "<X11/" "<GL/glx" "<lua.hpp>" "<lua.h>" "<lauxlib.h>" "<lualib.h>"
  "<physfs.h>" "<archive.h>" "<archive_entry.h>" "<stb_image.h>" "<qrcodegen.hpp>"
  "<libavformat/" "<libavcodec/" "<libavutil/" "<libswscale/" "<ft2build.h>" "<freetype/"
  "<AL/" "<vorbis/" "<ogg/")
set(backend_homes "/x11/" "/x11/" "script/" "script/" "script/" "script/"
  "core/resources/physfs/" "core/resources/libarchive/" "core/resources/libarchive/" "graphics/stb/"
  "graphics/qrcodegen/" "graphics/ffmpeg/" "graphics/ffmpeg/" "graphics/ffmpeg/" "graphics/ffmpeg/"
  "graphics/freetype/" "graphics/freetype/"
  "sound/openal/" "sound/vorbis/" "sound/vorbis/")

file(GLOB_RECURSE sources RELATIVE "${ROOT}/src" "${ROOT}/src/*.h" "${ROOT}/src/*.cpp")
set(faults "")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[a-z_]+" layer "${source}")
  if(NOT DEFINED rank_${layer})
    continue() # main.cpp sits above every layer
  endif()
  file(STRINGS "${ROOT}/src/${source}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]+\"(([a-z_]+)/[^\"]*)\"")
      set(target "${CMAKE_MATCH_2}")
      if(NOT DEFINED rank_${target})
        continue()
      endif()
      set(target_rank ${rank_${target}})
      if(NOT target STREQUAL layer AND NOT target_rank LESS rank_${layer})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+" "" header "${line}")
        list(APPEND faults "${source} includes ${header} of a layer that is not below ${layer}")
      endif()
    endif()
    foreach(pattern home IN ZIP_LISTS backend_patterns backend_homes)
      string(FIND "${line}" "${pattern}" at)
      string(FIND "/${source}" "${home}" inside)
      if(at GREATER -1 AND inside EQUAL -1)
        list(APPEND faults "${source} includes a ${pattern}...> header outside its back-end folder (${home})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes that break the layer order:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "Layer order holds in ${count} files")
