# vivor_render end to end: RenderTool_test runs the real program on clips it makes with
# FFmpeg's libraries and decodes what it writes.
include(${PROJECT_SOURCE_DIR}/cmake/FFmpeg.cmake)
if(TARGET RenderTool_test)
  target_sources(RenderTool_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MediaFiles.cpp ${CMAKE_CURRENT_LIST_DIR}/ToolProcess.cpp)
  target_link_libraries(RenderTool_test PRIVATE vivor_ffmpeg GTest::gmock)
  target_compile_definitions(RenderTool_test PRIVATE VIVOR_RENDER_PATH="$<TARGET_FILE:vivor_render>")
  add_dependencies(RenderTool_test vivor_render)
endif()
