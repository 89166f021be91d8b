# Per-program environment for switches the plugin reads once per process.
foreach(name IN ITEMS DemoClock_test HudPicture_test TargetsOverGarbage_test)
  if(TEST ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "FX_DEMO_CLOCK=1")
  endif()
endforeach()
foreach(name IN ITEMS FramePassTimes_test)
  if(TEST ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "FX_PASS_TIMES=1")
  endif()
endforeach()

# [SECTION] The picture tests on Mesa's other two drivers
# The same programs, with the same tolerances, on softpipe and on zink over lavapipe
# (VIVOR_GL_DRIVER: the headless context selects the driver and fails where another one
# runs instead). zink draws through llvmpipe's sampler. The analysis and the effect
# read pictures through exact bilinear taps, the fields are 32-bit floats, and the
# pictures have no cut that a rounding can tip, so on softpipe the fields stay within
# rounding of llvmpipe's and the plain and relief runs of the golden sequence hold their
# bounds to the last frame. softpipe takes about a second a frame: its golden sequence
# runs as two entries, one per run, so that they spread over two cores. The debris run
# is compared on llvmpipe and zink only: the pieces are born with the body velocity read
# from the physics field, which softpipe computes a step of a half float apart on many
# texels, so their birth velocities differ by up to about 5e-4, and a bounce off the
# body's curved outline or a floor hit at the end of a step rather than the start of the
# next makes such a difference larger; within ten frames pieces fly apart.
# vivor_add_driver_test(driver program [ENTRY suffix] [arguments...]): the entry
# <program>_<driver>[_<suffix>].
function(vivor_add_driver_test driver name)
  if(NOT TEST ${name})
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 2 entry "" "ENTRY" "")
  set(test ${name}_${driver})
  if(entry_ENTRY)
    set(test ${test}_${entry_ENTRY})
  endif()
  get_test_property(${name} ENVIRONMENT environment)
  if(NOT environment)
    set(environment "")
  endif()
  add_test(NAME ${test} COMMAND ${name} ${entry_UNPARSED_ARGUMENTS})
  set_tests_properties(${test} PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77 LABELS driver
                       ENVIRONMENT "${environment};VIVOR_GL_DRIVER=${driver}")
endfunction()

set(VIVOR_DRIVER_PICTURE_TESTS FigureLeaves_test TargetsOverGarbage_test StudioRelief_test DebrisRender_test
    ZuriHud_test FieldPasses_test HudPicture_test)
foreach(name IN LISTS VIVOR_DRIVER_PICTURE_TESTS)
  vivor_add_driver_test(softpipe ${name})
  vivor_add_driver_test(zink ${name})
endforeach()
vivor_add_driver_test(softpipe GoldenSequence_test ENTRY plain
                      --gtest_filter=GoldenSequence.Stored*:GoldenSequence.PicturesStayWithinRounding:GoldenSequence.FieldsStayWithinHalfFloatRounding)
vivor_add_driver_test(softpipe GoldenSequence_test ENTRY relief --gtest_filter=GoldenSequence.ReliefPicturesStayWithinRounding)
foreach(name IN ITEMS GoldenSequence_test DebrisFrame_test)
  vivor_add_driver_test(zink ${name})
endforeach()
# The llvmpipe runs of the same programs check that llvmpipe is what they run on.
foreach(name IN LISTS VIVOR_DRIVER_PICTURE_TESTS ITEMS GoldenSequence_test DebrisFrame_test)
  if(TEST ${name})
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "VIVOR_GL_DRIVER=llvmpipe")
  endif()
endforeach()
