# The terminal backend's probe: a small program that the pseudo-terminal test drives.
if(TARGET cooldad_native AND (COOLDAD_TESTS OR COOLDAD_TOOLS))
  add_executable(terminal_probe tests/support/terminal_probe/terminal_probe.cpp)
  target_link_libraries(terminal_probe PRIVATE cooldad_native)
  target_include_directories(terminal_probe PRIVATE tests/support)

  # The test binary is defined after this file is read: wire it up at the end.
  function(cooldad_terminal_wire_tests)
    if(TARGET cooldad_tests)
      add_dependencies(cooldad_tests terminal_probe)
      target_compile_definitions(cooldad_tests PRIVATE
        COOLDAD_TERMINAL_PROBE="$<TARGET_FILE:terminal_probe>")
    endif()
  endfunction()
  cmake_language(DEFER CALL cooldad_terminal_wire_tests)
endif()
