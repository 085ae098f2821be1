# The real machine's libraries: ncursesw and SDL2, as the target cooldad_native_deps, and
# libpulse where there is one (the game's own stream at a PulseAudio server).
#
# pkg-config first (Debian, the BSDs' ports, MacPorts, Homebrew), then CMake's own modules:
# FindCurses asked for the wide library, and the package configuration files SDL2 installs.
# Homebrew keeps its ncurses out of the default paths (the system's older one is there), so
# its prefix is searched first on macOS.
if(APPLE)
  foreach(prefix /opt/homebrew/opt/ncurses /usr/local/opt/ncurses)
    if(EXISTS ${prefix}/lib)
      list(PREPEND CMAKE_PREFIX_PATH ${prefix})
    endif()
  endforeach()
endif()

option(COOLDAD_LIBPULSE "Play through a PulseAudio server with libpulse where one answers" ON)

find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  # CMAKE_PREFIX_PATH also reaches pkg-config (PKG_CONFIG_USE_CMAKE_PREFIX_PATH).
  pkg_check_modules(NCURSESW QUIET IMPORTED_TARGET ncursesw)
  pkg_check_modules(SDL2 QUIET IMPORTED_TARGET sdl2)
  if(COOLDAD_LIBPULSE)
    pkg_check_modules(PULSE QUIET IMPORTED_TARGET libpulse)
  endif()
endif()

add_library(cooldad_native_deps INTERFACE)

if(TARGET PkgConfig::NCURSESW)
  target_link_libraries(cooldad_native_deps INTERFACE PkgConfig::NCURSESW)
  message(STATUS "ncursesw: pkg-config (${NCURSESW_VERSION})")
else()
  set(CURSES_NEED_WIDE TRUE)
  set(CURSES_NEED_NCURSES TRUE)
  find_package(Curses)
  if(NOT CURSES_FOUND)
    message(FATAL_ERROR "ncursesw (ncurses 6.1 or later, wide-character build) not found: "
      "install it (Debian: libncurses-dev; Homebrew: ncurses; MacPorts: ncurses) or point "
      "CMAKE_PREFIX_PATH or PKG_CONFIG_PATH at it")
  endif()
  # The code includes <curses.h>: the wide one, where it lives in a directory of its own.
  foreach(dir ${CURSES_INCLUDE_DIRS})
    if(EXISTS ${dir}/ncursesw/curses.h)
      target_include_directories(cooldad_native_deps INTERFACE ${dir}/ncursesw)
    endif()
  endforeach()
  target_include_directories(cooldad_native_deps INTERFACE ${CURSES_INCLUDE_DIRS})
  target_compile_options(cooldad_native_deps INTERFACE ${CURSES_CFLAGS})
  target_compile_definitions(cooldad_native_deps INTERFACE NCURSES_WIDECHAR=1)
  target_link_libraries(cooldad_native_deps INTERFACE ${CURSES_LIBRARIES})
  message(STATUS "ncursesw: FindCurses (${CURSES_LIBRARIES})")
endif()

if(TARGET PkgConfig::SDL2)
  target_link_libraries(cooldad_native_deps INTERFACE PkgConfig::SDL2)
  message(STATUS "SDL2: pkg-config (${SDL2_VERSION})")
else()
  find_package(SDL2 CONFIG)
  if(NOT TARGET SDL2::SDL2)
    message(FATAL_ERROR "SDL2 not found: install it (Debian: libsdl2-dev; Homebrew: sdl2; "
      "MacPorts: libsdl2) or point CMAKE_PREFIX_PATH or PKG_CONFIG_PATH at it")
  endif()
  target_link_libraries(cooldad_native_deps INTERFACE SDL2::SDL2)
  message(STATUS "SDL2: its CMake package (${SDL2_VERSION})")
endif()

# Optional: without it SDL's own pulseaudio driver reaches a sound server, with libpulse's
# default buffering for a latency of 40 ms.
if(NOT COOLDAD_LIBPULSE)
  message(STATUS "libpulse: not used; a sound server is reached through SDL's driver")
elseif(TARGET PkgConfig::PULSE)
  target_link_libraries(cooldad_native_deps INTERFACE PkgConfig::PULSE)
  target_compile_definitions(cooldad_native_deps INTERFACE COOLDAD_HAVE_LIBPULSE=1)
  message(STATUS "libpulse: pkg-config (${PULSE_VERSION})")
else()
  find_path(PULSE_INCLUDE_DIR pulse/stream.h)
  find_library(PULSE_LIBRARY pulse)
  if(PULSE_INCLUDE_DIR AND PULSE_LIBRARY)
    target_include_directories(cooldad_native_deps INTERFACE ${PULSE_INCLUDE_DIR})
    target_link_libraries(cooldad_native_deps INTERFACE ${PULSE_LIBRARY})
    target_compile_definitions(cooldad_native_deps INTERFACE COOLDAD_HAVE_LIBPULSE=1)
    message(STATUS "libpulse: ${PULSE_LIBRARY}")
  else()
    message(STATUS "libpulse: not found; a sound server is reached through SDL's driver")
  endif()
endif()

target_link_libraries(cooldad_native_deps INTERFACE ${CMAKE_DL_LIBS})
