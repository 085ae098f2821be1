# cmake -DBUILD_DIR=... -DWORK_DIR=... -P install_layout.cmake
# Installs the build under a few prefixes (into WORK_DIR through DESTDIR) and checks that each
# gets the same set of files, with the game in games/ under /usr and in bin/ elsewhere.
set(common
  share/applications/cooldad.desktop
  share/doc/cooldad/changelog.gz
  share/doc/cooldad/copyright
  share/icons/hicolor/scalable/apps/cooldad.svg
  share/man/man6/cooldad.6.gz
  share/metainfo/org.cooldad.cooldad.metainfo.xml)
set(failures "")
foreach(case "/usr|games" "/usr/local|bin" "/opt/cooldad|bin" "/home/player/.local|bin")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 prefix)
  list(GET case 1 bindir)
  set(root ${WORK_DIR}/root)
  file(REMOVE_RECURSE ${root})
  set(ENV{DESTDIR} ${root})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
    OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    string(APPEND failures "install under ${prefix} failed\n")
    continue()
  endif()
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${root}${prefix} ${root}/*)
  set(expected ${common} ${bindir}/cooldad)
  list(SORT found)
  list(SORT expected)
  execute_process(COMMAND test -x ${root}${prefix}/${bindir}/cooldad RESULT_VARIABLE not_executable)
  if(NOT found STREQUAL expected)
    string(APPEND failures "under ${prefix}:\n  expected ${expected}\n  found    ${found}\n")
  elseif(not_executable)
    string(APPEND failures "under ${prefix}: ${bindir}/cooldad is not executable\n")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR}/root)
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
