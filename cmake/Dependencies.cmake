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
  # Everything we ship or test on Windows is one self-contained executable.
  add_link_options(-static -static-libgcc -static-libstdc++)
else()
  find_package(JPEG REQUIRED)
  add_library(jpeg_lib INTERFACE IMPORTED GLOBAL)
  target_link_libraries(jpeg_lib INTERFACE JPEG::JPEG)
  find_package(benchmark QUIET)
endif()

# stb_image_write (header only) for PNG output of the tool.
find_path(STB_INCLUDE_DIR stb/stb_image_write.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)

# The public test suites (BMP Suite, a GIF suite, PngSuite) are part of the project's own test
# data; SS_TESTDATA may point elsewhere. Only the test targets read them.
set(SS_TESTDATA ${TOP}/tests/data CACHE PATH "The public test suites (bmpsuite, gif-test-suite, pngsuite)")
