# The dropout test's player and checker: the game through the real speaker, and a recording
# of it compared with the sound queue's schedule (tools/dropout.sh runs it).
if(TARGET cooldad_native AND COOLDAD_TOOLS)
  add_executable(dropout_play tests/dropout/dropout_play.cpp)
  target_include_directories(dropout_play PRIVATE tests)
  target_link_libraries(dropout_play PRIVATE cooldad_native)
endif()
