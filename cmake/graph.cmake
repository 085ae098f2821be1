# The story graph as a picture: story_graph writes DOT, Graphviz renders it.
if(NOT TARGET story_graph)
  return()
endif()
find_program(DOT_EXECUTABLE dot)
if(DOT_EXECUTABLE)
  set(COOLDAD_STORY_DOT ${CMAKE_BINARY_DIR}/story-graph.dot)
  set(COOLDAD_STORY_SVG ${CMAKE_BINARY_DIR}/story-graph.svg)
  add_custom_command(
    OUTPUT ${COOLDAD_STORY_SVG}
    COMMAND story_graph > ${COOLDAD_STORY_DOT}
    COMMAND ${DOT_EXECUTABLE} -Tsvg -o ${COOLDAD_STORY_SVG} ${COOLDAD_STORY_DOT}
    DEPENDS story_graph
    COMMENT "Rendering the story graph to ${COOLDAD_STORY_SVG}"
    VERBATIM)
  add_custom_target(story_graph_svg DEPENDS ${COOLDAD_STORY_SVG})
else()
  message(STATUS "Graphviz dot not found: the story_graph_svg target renders nothing")
  add_custom_target(story_graph_svg
    COMMAND ${CMAKE_COMMAND} -E echo "story_graph_svg: Graphviz dot not found, nothing rendered")
endif()

# The committed picture is the one the records render to (Graphviz is one of the packages the
# tests need).
if(COOLDAD_TESTS)
  add_test(NAME StoryGraphPicture.TheCommittedOneIsCurrent
    COMMAND ${CMAKE_COMMAND} -DSTORY_GRAPH=$<TARGET_FILE:story_graph> -DDOT=${DOT_EXECUTABLE}
      -DCOMMITTED=${CMAKE_SOURCE_DIR}/docs/story-graph.svg
      -DOUT=${CMAKE_BINARY_DIR}/story-graph-check -P ${CMAKE_SOURCE_DIR}/tools/check_story_graph.cmake)
endif()
