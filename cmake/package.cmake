# Install rules; the Debian package (debian/, built by tools/package.sh) uses them as they are.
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
set(COOLDAD_INSTALL_BINDIR "" CACHE STRING
  "Where under the prefix the game goes (empty: games under /usr, bin under any other prefix)")

# The man page and the changelog go compressed as Debian wants them: gzip -9n, no timestamp.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(COOLDAD_GZIPPED)
foreach(source ${COOLDAD_PACKAGING_DIR}/cooldad.6 ${CMAKE_SOURCE_DIR}/debian/changelog)
  get_filename_component(name ${source} NAME)
  set(copy ${CMAKE_BINARY_DIR}/packaging/${name})
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${GZIP_EXECUTABLE} -9nf ${copy}
    DEPENDS ${source}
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
    execute_process(COMMAND \"${CMAKE_STRIP}\" \"\${installed}\"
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
install(FILES ${CMAKE_SOURCE_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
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
