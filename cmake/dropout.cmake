# The dropout test's player and checker: the game through the real speaker, and a recording
# of it compared with the sound queue's schedule (tools/dropout.sh runs it).
if(TARGET cooldad_native)
  add_executable(dropout_play tests/dropout/dropout_play.cpp)
  target_include_directories(dropout_play PRIVATE tests)
  target_link_libraries(dropout_play PRIVATE cooldad_native)
endif()

# The tests with a sound server of their own play in real time: they run alone, like the
# sound device's (the test binary is defined after this file is read).
function(cooldad_sound_server_serial)
  if(TARGET cooldad_tests)
    set(serial ${CMAKE_BINARY_DIR}/cooldad_sound_server_serial.cmake)
    file(WRITE ${serial}
      "set_tests_properties(SoundServer.StoppedAtStartHoldsUpNeitherTheFirstFrameNorBreakNorTheExit\n"
      "  SoundServer.StoppedMidGameHoldsUpNeitherASignalNorTheExit\n"
      "  SoundServer.StoppedMidGameHoldsUpNeitherTheEndScreenNorTheExit\n"
      "  PROPERTIES RUN_SERIAL TRUE)\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${serial})
  endif()
endfunction()
cmake_language(DEFER CALL cooldad_sound_server_serial)
