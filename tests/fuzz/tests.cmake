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
