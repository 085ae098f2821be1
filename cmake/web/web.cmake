# The web page: the whole game on a canvas, built with emscripten (emcmake cmake).
#   web/cooldad.html (the same page as index.html), .js, .wasm, favicon.ico, the app
#     manifest, its icons and the service worker that keeps them for play offline: for any
#     static web server
#   web-single/cooldad.html  one file that opens straight from disk

set(COOLDAD_WEB_SRC ${CMAKE_SOURCE_DIR}/src/backends/web)

# constants.js: the page's copy of the screen's size, the key codes and the palettes, written
# by a program built from the game's own headers and run under Node.
# (Not the toolchain's emulator: it passes Node an option that Node 20 refuses.)
find_program(COOLDAD_NODE NAMES node nodejs REQUIRED)
add_executable(cooldad_page_constants ${CMAKE_SOURCE_DIR}/tools/web/page_constants.cpp)
target_include_directories(cooldad_page_constants PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_options(cooldad_page_constants PRIVATE -sENVIRONMENT=node -sSINGLE_FILE)
set(COOLDAD_WEB_CONSTANTS ${CMAKE_BINARY_DIR}/web-gen/constants.js)
add_custom_command(OUTPUT ${COOLDAD_WEB_CONSTANTS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/web-gen
  COMMAND ${COOLDAD_NODE} $<TARGET_FILE:cooldad_page_constants>
    > ${COOLDAD_WEB_CONSTANTS}
  DEPENDS cooldad_page_constants VERBATIM)
add_custom_target(cooldad_web_constants DEPENDS ${COOLDAD_WEB_CONSTANTS})

# The page's scripts, in the order they run: each job in a file of its own, the page last.
set(COOLDAD_WEB_JS font.js storage.js elements.js canvas.js keys.js synth.js clock.js waits.js
  audio.js contrast.js text_view.js map.js endings.js runtime.js)
list(TRANSFORM COOLDAD_WEB_JS PREPEND ${COOLDAD_WEB_SRC}/)
list(PREPEND COOLDAD_WEB_JS ${COOLDAD_WEB_CONSTANTS})

# The console reports its failures and Ctrl+Break by exceptions.
target_compile_options(cooldad_core PUBLIC -fexceptions)
target_compile_options(cooldad_sim PUBLIC -fexceptions)

add_library(cooldad_web_objects OBJECT
  ${COOLDAD_WEB_SRC}/web_platform.cpp ${CMAKE_SOURCE_DIR}/src/web_main.cpp
  ${COOLDAD_WEB_SRC}/web_lines.cpp ${COOLDAD_WEB_SRC}/web_endings.cpp
  ${COOLDAD_WEB_SRC}/web_map.cpp)
target_link_libraries(cooldad_web_objects PUBLIC cooldad_core)

# The page template, once with the favicon, manifest and service worker beside it and once
# with the favicon inlined (a page from disk can use neither of the others); the text view's
# style sheet goes into both.
file(READ ${COOLDAD_WEB_SRC}/text_view.css COOLDAD_TEXT_VIEW_CSS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${COOLDAD_WEB_SRC}/text_view.css)
file(READ ${COOLDAD_WEB_SRC}/endings.css COOLDAD_ENDINGS_CSS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${COOLDAD_WEB_SRC}/endings.css)
set(COOLDAD_FAVICON favicon.ico)
set(COOLDAD_SERVICE_WORKER sw.js)
set(COOLDAD_INSTALL_LINKS "<link rel=\"manifest\" href=\"cooldad.webmanifest\">
<link rel=\"apple-touch-icon\" href=\"icon-192.png\">")
configure_file(${COOLDAD_WEB_SRC}/shell.html ${CMAKE_BINARY_DIR}/web-shell/static.html @ONLY)
file(READ ${COOLDAD_WEB_SRC}/favicon.ico COOLDAD_FAVICON_HEX HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "%\\1" COOLDAD_FAVICON_DATA "${COOLDAD_FAVICON_HEX}")
set(COOLDAD_FAVICON "data:image/x-icon,${COOLDAD_FAVICON_DATA}")
set(COOLDAD_SERVICE_WORKER "")
set(COOLDAD_INSTALL_LINKS "")
configure_file(${COOLDAD_WEB_SRC}/shell.html ${CMAKE_BINARY_DIR}/web-shell/single.html @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${COOLDAD_WEB_SRC}/favicon.ico)

option(COOLDAD_WEB_DEBUG "Keep debug information and assertions in the web build" OFF)
set(COOLDAD_WEB_LINK_OPTIONS
  -fexceptions
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web
  -sMINIFY_HTML=0)
foreach(js ${COOLDAD_WEB_JS})
  list(APPEND COOLDAD_WEB_LINK_OPTIONS "SHELL:--pre-js ${js}")
endforeach()
if(COOLDAD_WEB_DEBUG)
  list(APPEND COOLDAD_WEB_LINK_OPTIONS -g -sASSERTIONS=1)
else()
  list(APPEND COOLDAD_WEB_LINK_OPTIONS -O2 -g0)
endif()

function(cooldad_web_page target dir shell)
  add_executable(${target} $<TARGET_OBJECTS:cooldad_web_objects>)
  target_link_libraries(${target} PRIVATE cooldad_core)
  target_link_options(${target} PRIVATE ${COOLDAD_WEB_LINK_OPTIONS} ${ARGN}
    "SHELL:--shell-file ${shell}")
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME cooldad SUFFIX .html
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${dir}
    LINK_DEPENDS "${COOLDAD_WEB_JS};${shell}")
  add_dependencies(${target} cooldad_web_constants)
endfunction()

cooldad_web_page(cooldad_web web ${CMAKE_BINARY_DIR}/web-shell/static.html)
set(COOLDAD_WEB_FILES favicon.ico cooldad.webmanifest icon-192.png icon-512.png sw.js)
list(TRANSFORM COOLDAD_WEB_FILES PREPEND ${COOLDAD_WEB_SRC}/ OUTPUT_VARIABLE COOLDAD_WEB_FILE_PATHS)
# index.html: the same page, for the folder's own URL (the manifest's start URL).
add_custom_command(TARGET cooldad_web POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${COOLDAD_WEB_FILE_PATHS}
    ${CMAKE_BINARY_DIR}/web/
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_BINARY_DIR}/web/cooldad.html
    ${CMAKE_BINARY_DIR}/web/index.html)
cooldad_web_page(cooldad_web_single web-single ${CMAKE_BINARY_DIR}/web-shell/single.html
  -sSINGLE_FILE)
set_property(TARGET cooldad_web APPEND PROPERTY LINK_DEPENDS ${COOLDAD_WEB_FILE_PATHS})
