# Hardening. libFuzzer targets (clang only): the line editor, number parsing, tunes and the
# sound queue, and screen writes, each on its own instrumented copy of the console and the
# simulated machine; fuzz/run.sh builds and runs them. And the label of the exit-path test.
option(COOLDAD_FUZZ "Build the libFuzzer targets (clang)" OFF)
if(COOLDAD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "COOLDAD_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  set(COOLDAD_FUZZ_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  file(GLOB COOLDAD_FUZZ_SUPPORT_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/console/*.cpp)
  list(APPEND COOLDAD_FUZZ_SUPPORT_SOURCES ${CMAKE_SOURCE_DIR}/tests/support/sim/sim_platform.cpp)
  add_library(cooldad_fuzz_support STATIC ${COOLDAD_FUZZ_SUPPORT_SOURCES})
  target_include_directories(cooldad_fuzz_support PUBLIC ${CMAKE_SOURCE_DIR}/src
    ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_options(cooldad_fuzz_support PUBLIC ${COOLDAD_FUZZ_FLAGS}
    PRIVATE -fsanitize=fuzzer-no-link)
  target_link_options(cooldad_fuzz_support PUBLIC -fsanitize=address,undefined)

  file(GLOB COOLDAD_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
  foreach(fuzz_source ${COOLDAD_FUZZ_SOURCES})
    get_filename_component(fuzz_name ${fuzz_source} NAME_WE)
    add_executable(${fuzz_name} ${fuzz_source})
    target_compile_options(${fuzz_name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${fuzz_name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${fuzz_name} PRIVATE cooldad_fuzz_support)
    set_target_properties(${fuzz_name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    list(APPEND COOLDAD_FUZZ_TARGETS ${fuzz_name})
  endforeach()
  add_custom_target(fuzz_targets DEPENDS ${COOLDAD_FUZZ_TARGETS})
endif()

# The pseudo-terminal exit-path test runs the real game for about half a minute: label it
# "pty" (ctest -L pty / -LE pty) and give it room. Its properties are set once the test
# binary's discovered tests have been read, so the call waits for the end of configuration.
function(cooldad_label_exit_paths)
  if(TARGET cooldad_tests)
    set(label_file ${CMAKE_BINARY_DIR}/cooldad_exit_paths_label.cmake)
    file(WRITE ${label_file}
      "set_tests_properties(ExitPaths.EveryWayOutGivesTheTerminalBackAndLeavesNothingRunning\n"
      "  PROPERTIES LABELS pty TIMEOUT 300)\n")
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL cooldad_label_exit_paths)
