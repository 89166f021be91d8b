# The stored fuzz inputs (seed corpus and every input that ever failed), replayed through
# the fuzzer's harness with the normal toolchain. The fuzzer itself: scripts/fuzz.sh.
add_executable(fuzz_replay ${CMAKE_CURRENT_LIST_DIR}/ReplayInputs.cpp ${CMAKE_CURRENT_LIST_DIR}/FuzzHarness.cpp)
target_link_libraries(fuzz_replay PRIVATE vivor_objects testsupport)
target_compile_options(fuzz_replay PRIVATE ${VIVOR_WARNINGS})
# The replay is the longest test by far: two interleaved halves, started first (COST),
# run side by side under ctest -j.
foreach(shard IN ITEMS 1 2)
  add_test(NAME FuzzInputReplay_${shard}of2
    COMMAND fuzz_replay --shard ${shard}/2 ${CMAKE_CURRENT_LIST_DIR}/corpus ${CMAKE_CURRENT_LIST_DIR}/crashes)
  set_tests_properties(FuzzInputReplay_${shard}of2 PROPERTIES TIMEOUT 900 COST 1000)
endforeach()

# The segmentation model reader's stored fuzz inputs (the small seeds, every input that
# ever failed) and the two real networks, replayed through its fuzz harness. The seeds
# are written by write_model_seeds; the fuzzer itself: scripts/fuzz.sh model.
add_executable(model_fuzz_replay ${CMAKE_CURRENT_LIST_DIR}/ReplayModelInputs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelReaderHarness.cpp)
target_link_libraries(model_fuzz_replay PRIVATE vivor_objects testsupport)
target_compile_options(model_fuzz_replay PRIVATE ${VIVOR_WARNINGS})
add_executable(write_model_seeds ${CMAKE_CURRENT_LIST_DIR}/WriteModelSeeds.cpp)
target_link_libraries(write_model_seeds PRIVATE testsupport)
target_compile_options(write_model_seeds PRIVATE ${VIVOR_WARNINGS})
add_test(NAME FuzzModelInputReplay
  COMMAND model_fuzz_replay ${CMAKE_CURRENT_LIST_DIR}/model-corpus ${CMAKE_CURRENT_LIST_DIR}/model-crashes
    ${VIVOR_MODEL_DIR}/selfie_segmentation.tflite ${VIVOR_MODEL_DIR}/selfie_segmentation_landscape.tflite)
set_tests_properties(FuzzModelInputReplay PROPERTIES TIMEOUT 600)
