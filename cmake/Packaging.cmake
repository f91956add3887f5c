# What `cmake --install` lays out and what CPack packs. The Windows tree gives the ZIP: the
# builder window ssbuilder.exe and sspack.exe with the user's guide and the licences, and the bare
# saver.scr apart in stub/, where both find it (on its own it only reports itself corrupted, so it
# is not what a user should start). The native tree gives the Debian package: bin/sspack, the stub in
# share/<project>/ (sspack finds it from ../share/<project>/), the docs and the man page.
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the screensaver authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Windows screen savers made from pictures, a sound and a title")
set(CPACK_RESOURCE_FILE_LICENSE ${TOP}/LICENSE)
set(CPACK_STRIP_FILES OFF)  # stripped when built, with the debug link kept
set(SS_MAINTAINER "screensaver authors <screensaver@example.org>")

if(WIN32)
  install(TARGETS ssbuilder sspack RUNTIME DESTINATION .)
  install(TARGETS saver RUNTIME DESTINATION stub)
  # The user's guide (the developer README stays in the source), in CRLF text and named for
  # Notepad, which opens .txt files on a double click.
  file(READ ${TOP}/packaging/README-windows.txt guide)
  string(REPLACE "@PROJECT_VERSION@" "${PROJECT_VERSION}" guide "${guide}")
  string(REPLACE "\n" "\r\n" guide "${guide}")
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/README.txt "${guide}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TOP}/packaging/README-windows.txt)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt DESTINATION .)
  install(FILES ${TOP}/LICENSE DESTINATION . RENAME LICENSE.txt)
  install(FILES ${TOP}/THIRD-PARTY-NOTICES DESTINATION . RENAME THIRD-PARTY-NOTICES.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  set(SS_STUB ${CMAKE_BINARY_DIR}/../win32/bin/saver.scr CACHE FILEPATH
      "The saver.scr (from the Windows tree) that the native install and the Debian package carry")
  # Debian's permissions, whatever the umask of the build.
  set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(doc ${CMAKE_INSTALL_DOCDIR})
  set(gen ${CMAKE_BINARY_DIR}/packaging)
  install(TARGETS sspack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${SS_STUB} DESTINATION ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME})
  install(FILES ${TOP}/README.md DESTINATION ${doc})

  # Debian's documentation: the licences in one copyright file, a compressed changelog and man
  # page (gzip -9n: no name, no time stamp, so that the same sources give the same package).
  file(READ ${TOP}/LICENSE license)
  file(READ ${TOP}/THIRD-PARTY-NOTICES notices)
  file(WRITE ${gen}/copyright
       "${PROJECT_NAME} ${PROJECT_VERSION}\n\nsspack and saver.scr:\n\n${license}\n\n${notices}\n"
       "On Debian systems, the complete text of the GNU General Public License version 3 can be\n"
       "found in /usr/share/common-licenses/GPL-3.\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TOP}/LICENSE ${TOP}/THIRD-PARTY-NOTICES)
  string(TIMESTAMP SS_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(${TOP}/packaging/changelog.in ${gen}/changelog @ONLY)
  add_custom_command(OUTPUT ${gen}/changelog.gz ${gen}/sspack.1.gz
    COMMAND gzip -9nc ${gen}/changelog > ${gen}/changelog.gz
    COMMAND gzip -9nc ${TOP}/packaging/sspack.1 > ${gen}/sspack.1.gz
    DEPENDS ${gen}/changelog ${TOP}/packaging/sspack.1)
  add_custom_target(package_docs ALL DEPENDS ${gen}/changelog.gz ${gen}/sspack.1.gz)
  install(FILES ${gen}/copyright ${gen}/changelog.gz DESTINATION ${doc})
  install(FILES ${gen}/sspack.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SS_MAINTAINER})
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "sspack builds Windows screen savers: it appends pictures (BMP, ICO, WMF,
EMF, JPEG, GIF), an optional background texture and sound, a title and
default settings to a copy of the screen saver program saver.scr, which
this package carries. It also shows what a screen saver holds, extracts
its pieces and renders what it shows on a screen of a given size.")
  # The libraries sspack links, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# Under its own name: with a CPackConfig.cmake, CMake would want the target name "package" that
# our package reader has. scripts/release runs cpack on it.
set(CPACK_OUTPUT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackRelease.cmake)
set(CPACK_SOURCE_OUTPUT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackReleaseSource.cmake)
include(CPack)
