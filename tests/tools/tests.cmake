# vivor_render and vivor_live end to end: RenderTool_test runs the real render program on
# clips it makes with FFmpeg's libraries and decodes what it writes; LiveTool_test runs
# the live program in a window on a private Xvfb and compares its pictures with the
# render program's.
include(${PROJECT_SOURCE_DIR}/cmake/FFmpeg.cmake)
if(TARGET RenderTool_test)
  target_sources(RenderTool_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MediaFiles.cpp ${CMAKE_CURRENT_LIST_DIR}/ToolProcess.cpp)
  target_link_libraries(RenderTool_test PRIVATE vivor_ffmpeg GTest::gmock)
  target_compile_definitions(RenderTool_test PRIVATE VIVOR_RENDER_PATH="$<TARGET_FILE:vivor_render>")
  add_dependencies(RenderTool_test vivor_render)
endif()
if(TARGET LiveTool_test)
  target_sources(LiveTool_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MediaFiles.cpp ${CMAKE_CURRENT_LIST_DIR}/ToolProcess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VirtualDisplay.cpp)
  target_link_libraries(LiveTool_test PRIVATE vivor_ffmpeg GTest::gmock)
  target_compile_definitions(LiveTool_test PRIVATE VIVOR_RENDER_PATH="$<TARGET_FILE:vivor_render>"
    VIVOR_LIVE_PATH="$<TARGET_FILE:vivor_live>")
  add_dependencies(LiveTool_test vivor_render vivor_live)
endif()
