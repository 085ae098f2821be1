# Install rules and the Debian package (CPack, DEB generator; tools/package.sh builds it).
# The set installed under any prefix:
#   games/cooldad under /usr (the distribution's layout), bin/cooldad under any other prefix
#   share/man/man6/cooldad.6.gz
#   share/applications/cooldad.desktop
#   share/icons/hicolor/scalable/apps/cooldad.svg
#   share/metainfo/org.cooldad.cooldad.metainfo.xml
#   share/doc/cooldad/copyright, share/doc/cooldad/changelog.gz
if(NOT TARGET cooldad)
  return()
endif()
include(GNUInstallDirs)

set(COOLDAD_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(COOLDAD_APPSTREAM_ID org.cooldad.cooldad)
set(COOLDAD_MAINTAINER "cooldad maintainers <maintainers@users.noreply.c-seed-67d9958c.example>")
set(COOLDAD_INSTALL_BINDIR "" CACHE STRING
  "Where under the prefix the game goes (empty: games under /usr, bin under any other prefix)")
set(COOLDAD_STRIP_FLAGS "" CACHE STRING "Extra options for strip when installing stripped")

# The man page and the changelog go compressed as Debian wants them: gzip -9n, no timestamp.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(COOLDAD_GZIPPED)
foreach(source cooldad.6 changelog)
  set(copy ${CMAKE_BINARY_DIR}/packaging/${source})
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${COOLDAD_PACKAGING_DIR}/${source} ${copy}
    COMMAND ${GZIP_EXECUTABLE} -9nf ${copy}
    DEPENDS ${COOLDAD_PACKAGING_DIR}/${source}
    VERBATIM)
  list(APPEND COOLDAD_GZIPPED ${copy}.gz)
endforeach()
add_custom_target(cooldad_packaging_files DEPENDS ${COOLDAD_GZIPPED})
add_dependencies(cooldad cooldad_packaging_files)  # so that building the game is enough to install

# The game's directory depends on the prefix given at install time (cmake --install --prefix
# may differ from the configured one), so it is chosen in the install script itself.
install(CODE "
  set(bindir \"${COOLDAD_INSTALL_BINDIR}\")
  if(NOT bindir)
    if(CMAKE_INSTALL_PREFIX MATCHES \"^/usr/?$\")
      set(bindir games)
    else()
      set(bindir bin)
    endif()
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/\${bindir}\" TYPE EXECUTABLE
       FILES \"$<TARGET_FILE:cooldad>\")
  set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${bindir}/$<TARGET_FILE_NAME:cooldad>\")
  if(CMAKE_INSTALL_DO_STRIP AND NOT \"${CMAKE_STRIP}\" STREQUAL \"\")
    execute_process(COMMAND \"${CMAKE_STRIP}\" ${COOLDAD_STRIP_FLAGS} \"\${installed}\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
")
install(FILES ${CMAKE_BINARY_DIR}/packaging/cooldad.6.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${COOLDAD_PACKAGING_DIR}/cooldad.desktop
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${COOLDAD_PACKAGING_DIR}/cooldad.svg
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
install(FILES ${COOLDAD_PACKAGING_DIR}/${COOLDAD_APPSTREAM_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${COOLDAD_PACKAGING_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The install rules under a few prefixes, once the tests are enabled.
function(cooldad_add_install_test)
  if(COOLDAD_TESTS)
    add_test(NAME Install.PutsTheSameSetUnderEveryPrefix
      COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
        -DWORK_DIR=${CMAKE_BINARY_DIR}/install-test
        -P ${CMAKE_SOURCE_DIR}/tests/install_layout.cmake)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL cooldad_add_install_test)

# The Debian package: cpack -G DEB in a Release build directory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cooldad)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${COOLDAD_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "branching comic text adventure on a PC-style colour text screen")
set(CPACK_PACKAGE_DESCRIPTION
  "It is the day of the apocalypse and you are (maybe) a cool dad. After a short
title sequence of timed lines, tones and cursor tricks, the story asks who you
are, and you answer each question by typing the letter of an option. Every
path leads to one of 39 named endings, an end screen with four short tunes,
and the end of the program.

The game draws an 80 by 43 sixteen-colour text screen in the terminal and
plays square-wave tones through SDL2; a plain-text mode plays it as lines for
screen readers, braille displays and scripts.")
set(CPACK_STRIP_FILES ON)
set(CPACK_SET_DESTDIR ON)  # the install script sees the real prefix, /usr
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${COOLDAD_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # dependencies from the binary, by dpkg-shlibdeps
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
