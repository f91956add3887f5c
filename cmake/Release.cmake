# What ships (saver.scr, sspack.exe, the Linux sspack) is optimised, has its unused sections
# collected and is stripped; the debug information goes to FILE.debug beside each, which the
# binary names in its debug link, so that a crash can still be read. The tests run these very
# files: what is tested is what ships.
if(NOT SS_FUZZ)
  # Per-function sections everywhere, so that --gc-sections can drop what our libraries carry
  # for other programs.
  add_compile_options(-ffunction-sections -fdata-sections)
  if(NOT WIN32)
    # Debian's hardening flags (dpkg-buildflags) for the Linux tool.
    add_compile_options(-fstack-protector-strong $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
    add_link_options(-Wl,-z,relro -Wl,-z,now)
  endif()
endif()

# ss_shipped(TARGET [LARGE_ADDRESS_AWARE]): makes TARGET a binary that ships.
function(ss_shipped target)
  cmake_parse_arguments(A "LARGE_ADDRESS_AWARE" "" "" ${ARGN})
  if(SS_FUZZ)
    return()
  endif()
  target_link_options(${target} PRIVATE -Wl,--gc-sections)
  if(WIN32)
    # The same sources give the same file: no link time in the header.
    target_link_options(${target} PRIVATE -Wl,--no-insert-timestamp)
  endif()
  if(A_LARGE_ADDRESS_AWARE AND WIN32)
    # Pictures of up to 64 megapixels are accepted: a 32-bit program needs more than 2 GiB for
    # a few of them, which Windows gives only to a program that says it handles such addresses.
    target_link_options(${target} PRIVATE -Wl,--large-address-aware)
  endif()
  set(file $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --remove-section=.comment --add-gnu-debuglink=${file}.debug ${file}
    VERBATIM)
endfunction()
