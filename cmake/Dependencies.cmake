# GoogleTest from Debian's sources, built for each target (native and MinGW alike).
if(NOT TARGET gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
include(GoogleTest)

# libjpeg: Debian's libjpeg-turbo natively; the MinGW build made by scripts/setup for Windows.
if(WIN32)
  set(SS_JPEG_PREFIX ${TOP}/out/third_party/mingw-i686)
  if(NOT EXISTS ${SS_JPEG_PREFIX}/lib/libjpeg.a)
    message(FATAL_ERROR "libjpeg for MinGW is missing: run scripts/setup")
  endif()
  add_library(jpeg_lib STATIC IMPORTED GLOBAL)
  set_target_properties(jpeg_lib PROPERTIES
    IMPORTED_LOCATION ${SS_JPEG_PREFIX}/lib/libjpeg.a
    INTERFACE_INCLUDE_DIRECTORIES ${SS_JPEG_PREFIX}/include)
  # libpng from the same prefix, over MinGW's zlib (libz-mingw-w64-dev).
  if(NOT EXISTS ${SS_JPEG_PREFIX}/lib/libpng16.a)
    message(FATAL_ERROR "libpng for MinGW is missing: run scripts/setup")
  endif()
  find_library(SS_MINGW_ZLIB NAMES libz.a PATHS /usr/i686-w64-mingw32/lib NO_DEFAULT_PATH REQUIRED)
  add_library(png_lib STATIC IMPORTED GLOBAL)
  set_target_properties(png_lib PROPERTIES
    IMPORTED_LOCATION ${SS_JPEG_PREFIX}/lib/libpng16.a
    INTERFACE_INCLUDE_DIRECTORIES ${SS_JPEG_PREFIX}/include
    INTERFACE_LINK_LIBRARIES ${SS_MINGW_ZLIB})
  # The picture kinds sspack converts: libwebp (with its demuxer, for the Exif chunk), libtiff
  # over the same libjpeg and MinGW's zlib, libheif over libde265; all from the same prefix.
  foreach(lib webp webpdemux tiff heif de265)
    if(NOT EXISTS ${SS_JPEG_PREFIX}/lib/lib${lib}.a)
      message(FATAL_ERROR "lib${lib} for MinGW is missing: run scripts/setup")
    endif()
  endforeach()
  add_library(webp_lib INTERFACE IMPORTED GLOBAL)
  target_link_libraries(webp_lib INTERFACE ${SS_JPEG_PREFIX}/lib/libwebpdemux.a ${SS_JPEG_PREFIX}/lib/libwebp.a)
  target_include_directories(webp_lib INTERFACE ${SS_JPEG_PREFIX}/include)
  add_library(tiff_lib INTERFACE IMPORTED GLOBAL)
  target_link_libraries(tiff_lib INTERFACE ${SS_JPEG_PREFIX}/lib/libtiff.a jpeg_lib ${SS_MINGW_ZLIB})
  target_include_directories(tiff_lib INTERFACE ${SS_JPEG_PREFIX}/include)
  add_library(heif_lib INTERFACE IMPORTED GLOBAL)
  target_link_libraries(heif_lib INTERFACE ${SS_JPEG_PREFIX}/lib/libheif.a ${SS_JPEG_PREFIX}/lib/libde265.a)
  target_include_directories(heif_lib INTERFACE ${SS_JPEG_PREFIX}/include)
  target_compile_definitions(heif_lib INTERFACE LIBHEIF_STATIC_BUILD LIBDE265_STATIC_BUILD)
  # libspng, only for the PNG benchmark to compare with.
  if(EXISTS ${SS_JPEG_PREFIX}/lib/libspng_static.a)
    add_library(spng_lib INTERFACE IMPORTED GLOBAL)
    target_link_libraries(spng_lib INTERFACE ${SS_JPEG_PREFIX}/lib/libspng_static.a ${SS_MINGW_ZLIB})
    target_include_directories(spng_lib INTERFACE ${SS_JPEG_PREFIX}/include)
    target_compile_definitions(spng_lib INTERFACE SPNG_STATIC)
  endif()
  # Everything we ship or test on Windows is one self-contained executable.
  add_link_options(-static -static-libgcc -static-libstdc++)
else()
  find_package(JPEG REQUIRED)
  add_library(jpeg_lib INTERFACE IMPORTED GLOBAL)
  target_link_libraries(jpeg_lib INTERFACE JPEG::JPEG)
  find_package(PNG REQUIRED)
  add_library(png_lib INTERFACE IMPORTED GLOBAL)
  target_link_libraries(png_lib INTERFACE PNG::PNG)
  find_package(benchmark QUIET)
  find_package(TIFF REQUIRED)
  add_library(tiff_lib INTERFACE IMPORTED GLOBAL)
  target_link_libraries(tiff_lib INTERFACE TIFF::TIFF)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SS_WEBP REQUIRED IMPORTED_TARGET GLOBAL libwebp libwebpdemux)
  add_library(webp_lib INTERFACE IMPORTED GLOBAL)
  target_link_libraries(webp_lib INTERFACE PkgConfig::SS_WEBP)
  pkg_check_modules(SS_HEIF REQUIRED IMPORTED_TARGET GLOBAL libheif)
  add_library(heif_lib INTERFACE IMPORTED GLOBAL)
  target_link_libraries(heif_lib INTERFACE PkgConfig::SS_HEIF)
  # The captions' fonts: found by fontconfig, ordered by FriBidi, shaped by HarfBuzz, drawn by
  # FreeType.
  pkg_check_modules(SS_FONTS REQUIRED IMPORTED_TARGET GLOBAL freetype2 fontconfig fribidi harfbuzz)
  add_library(fonts_lib INTERFACE IMPORTED GLOBAL)
  target_link_libraries(fonts_lib INTERFACE PkgConfig::SS_FONTS)
  # libspng, only for the PNG benchmark to compare with.
  pkg_check_modules(SS_SPNG QUIET IMPORTED_TARGET GLOBAL spng)
  if(SS_SPNG_FOUND)
    add_library(spng_lib INTERFACE IMPORTED GLOBAL)
    target_link_libraries(spng_lib INTERFACE PkgConfig::SS_SPNG)
  endif()
endif()

# nlohmann-json (header only) for the project files and info --json: Debian's headers serve both
# builds. The MinGW build must not see the rest of /usr/include, so the JSON headers alone are
# copied into the build tree.
find_path(SS_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(COPY ${SS_JSON_INCLUDE}/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/json-include)
add_library(json_headers INTERFACE)
target_include_directories(json_headers SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/json-include)

# stb_image_write (header only) for PNG output of the tool.
find_path(STB_INCLUDE_DIR stb/stb_image_write.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)

# The public test suites (BMP Suite, a GIF suite, PngSuite) are part of the project's own test
# data; SS_TESTDATA may point elsewhere. Only the test targets read them.
set(SS_TESTDATA ${TOP}/tests/data CACHE PATH "The public test suites (bmpsuite, gif-test-suite, pngsuite)")

# Pillow's decoding of PngSuite, the PNG decoder's reference, made at build time by Debian's
# python3 (which has Pillow) into the build tree.
function(ss_pngsuite_reference target)
  set(dir ${CMAKE_BINARY_DIR}/pngsuite-reference)
  set(script ${TOP}/tests/unit/graphics/pngsuite_reference.py)
  if(NOT TARGET pngsuite_reference)
    add_custom_command(OUTPUT ${dir}/stamp
      COMMAND /usr/bin/python3 ${script} ${SS_TESTDATA}/pngsuite ${dir}
      COMMAND ${CMAKE_COMMAND} -E touch ${dir}/stamp
      DEPENDS ${script}
      COMMENT "PngSuite references from Pillow")
    add_custom_target(pngsuite_reference DEPENDS ${dir}/stamp)
  endif()
  add_dependencies(${target} pngsuite_reference)
  target_compile_definitions(${target} PRIVATE SS_PNGSUITE_REFERENCE="${dir}")
endfunction()
