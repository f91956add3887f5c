# Warnings for our own code, applied per target so third-party code keeps its own flags.
function(ss_strict target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# ss_library(NAME SOURCES... [DEPS libs...]): a static library of ours, its headers found from src/.
function(ss_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${TOP}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  ss_strict(${name})
  ss_for_size(${name})
  foreach(source ${A_SOURCES})
    file(RELATIVE_PATH path ${TOP}/src ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    if(path IN_LIST SS_HOT_KERNELS)
      set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "${SS_HOT_FLAGS}")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY SS_LIBRARIES ${name})
endfunction()

# What ships for Windows is built for size, so that saver.scr stays small; sspack's own code and
# the tests keep their build type's flags.
function(ss_for_size target)
  if(WIN32)
    target_compile_options(${target} PRIVATE -Os)
  endif()
endfunction()

# The one place where our code is built for speed: the loops that run per pixel or per byte of a
# picture, where showing one spends its time. A list of files, not of libraries, since each of
# these libraries also holds code that runs once per picture. A loop moved out of these files is
# built for size on Windows and with the build type's flags elsewhere. Paths are from src/.
set(SS_HOT_KERNELS
  gif/GIFDecoder.cpp             # LZW decoding
  gif/GIFAnimator.cpp            # composing: a GIF's frames onto its canvas
  graphics/Resample.cpp          # resampling: the taps and the 8-bit passes
  graphics/ResampleKernels.cpp   # resampling: the 16-bit passes and the block sums
  graphics/Blend.cpp             # the cross-fade
  graphics/Compositor.cpp        # composing: the background, the picture's rows blended, the frame
  graphics/Motion.cpp            # pan and zoom: each frame's picture scaled
  graphics/Transitions.cpp       # push, slide, wipe and zoom: each frame of a change
)
# -O3 lets GCC vectorise whole rows. SSE2 is asked for on 32-bit Windows, where every processor
# Windows still runs on has it.
set(SS_HOT_FLAGS -O3)
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  list(APPEND SS_HOT_FLAGS -msse2)
endif()

# Part of every build: no two of our static libraries (those of ss_library and the EXTRA ones)
# define the same external symbol, which the linker would resolve silently and differently in
# different programs.
function(ss_check_symbols)
  cmake_parse_arguments(A "" "" "EXTRA" ${ARGN})
  get_property(libs GLOBAL PROPERTY SS_LIBRARIES)
  list(APPEND libs ${A_EXTRA})
  set(files "")
  foreach(lib ${libs})
    list(APPEND files $<TARGET_FILE:${lib}>)
  endforeach()
  set(stamp ${CMAKE_BINARY_DIR}/symbols.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${TOP}/scripts/check-symbols ${CMAKE_NM} ${CMAKE_OBJDUMP} ${stamp} ${files}
    DEPENDS ${libs} ${TOP}/scripts/check-symbols
    COMMENT "Checking that no symbol is defined by two of our libraries")
  add_custom_target(symbol_check ALL DEPENDS ${stamp})
endfunction()

# Each subdirectory of DIR that has a CMakeLists.txt joins the build; areas grow independently.
function(ss_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true ${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# ss_unit_test(NAME SOURCES... DEPS libs...): a native GoogleTest program, label "unit".
function(ss_unit_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE SS_TESTDATA="${SS_TESTDATA}")
  target_include_directories(${name} PRIVATE ${TOP})
  ss_strict(${name})
  gtest_discover_tests(${name} NO_PRETTY_VALUES PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
endfunction()

# ss_win32_test(NAME SOURCES... DEPS libs...): a GoogleTest program built with MinGW, run under
# Wine by scripts/wine-run as one ctest test, label "win32". Its windows share the run's one
# display with the e2e tests, whose screenshots and input they would disturb, so they take turns.
function(ss_win32_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest_main GTest::gmock)
  ss_strict(${name})
  add_test(NAME ${name} COMMAND ${TOP}/scripts/wine-run $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES LABELS win32 TIMEOUT 300 RESOURCE_LOCK display)
endfunction()

# ss_fuzz_target(NAME SOURCES... DEPS libs... CORPUS dir): a libFuzzer entry point
# (LLVMFuzzerTestOneInput). In the fuzz tree (SS_FUZZ=ON, clang) it is built with libFuzzer, ASan
# and UBSan and run for SS_FUZZ_SECONDS over a copy of its seed corpus (label "fuzz"); in the
# ordinary native tree it is linked with a replay main that feeds it every seed (label "unit").
set(SS_FUZZ_SECONDS 20 CACHE STRING "How long scripts/test runs each fuzz target")
function(ss_fuzz_target name)
  cmake_parse_arguments(A "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  if(WIN32)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_include_directories(${name} PRIVATE ${TOP})
  ss_strict(${name})
  if(SS_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzz_all ${name})
    add_test(NAME ${name}
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
        ${TOP}/scripts/fuzz-run $<TARGET_FILE:${name}> ${A_CORPUS} ${SS_FUZZ_SECONDS})
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
  else()
    target_sources(${name} PRIVATE ${TOP}/fuzz/replay_main.cpp)
    add_test(NAME ${name}_seeds COMMAND ${name} ${A_CORPUS})
    set_tests_properties(${name}_seeds PROPERTIES LABELS unit)
  endif()
endfunction()

# ss_identity(TARGET RCFILE): the application icon and version resource (packaging/Identity.rc,
# included by RCFILE) in a Windows program that ships.
function(ss_identity target rc)
  if(NOT WIN32)
    return()
  endif()
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES
    INCLUDE_DIRECTORIES "${TOP}/packaging;${CMAKE_BINARY_DIR}/generated;${CMAKE_CURRENT_BINARY_DIR}"
    OBJECT_DEPENDS "${TOP}/packaging/Identity.rc;${TOP}/packaging/icon.ico;${CMAKE_BINARY_DIR}/generated/Version.h")
endfunction()
