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
# runs instead). zink draws through llvmpipe's sampler. The analysis reads pictures
# through exact bilinear taps and keeps its fields in 32-bit floats, so softpipe's
# fields stay within rounding of llvmpipe's; on softpipe the golden sequence runs to its
# first kept frame (VIVOR_GOLDEN_LAST_FRAME; about a second a frame there) and without
# its debris run, whose pieces (born and bouncing on thresholds) part from llvmpipe's
# within a few frames. (Its fields stay within rounding to the last frame; the pictures
# of the plain and relief runs do to frame 50, and at frame 89 a few pixels of a studio
# highlight differ by up to 9/255.) The exact zero around a keyed disc in a float framebuffer (a tap
# at a texel centre picks up a weight of about 1e-6 from the neighbour on softpipe) is
# not checked there either.
function(vivor_add_driver_test driver name)
  if(NOT TEST ${name})
    return()
  endif()
  get_test_property(${name} ENVIRONMENT environment)
  if(NOT environment)
    set(environment "")
  endif()
  add_test(NAME ${name}_${driver} COMMAND ${name} ${ARGN})
  set_tests_properties(${name}_${driver} PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77 LABELS driver
                       ENVIRONMENT "${environment};VIVOR_GL_DRIVER=${driver}")
endfunction()

set(VIVOR_DRIVER_PICTURE_TESTS FigureLeaves_test TargetsOverGarbage_test StudioRelief_test DebrisRender_test
    ZuriHud_test FieldPasses_test HudPicture_test)
foreach(name IN LISTS VIVOR_DRIVER_PICTURE_TESTS)
  vivor_add_driver_test(softpipe ${name})
  vivor_add_driver_test(zink ${name})
endforeach()
vivor_add_driver_test(softpipe GoldenSequence_test --gtest_filter=-GoldenSequence.DebrisPicturesStayWithinRounding)
if(TEST GoldenSequence_test_softpipe)
  set_property(TEST GoldenSequence_test_softpipe APPEND PROPERTY ENVIRONMENT "VIVOR_GOLDEN_LAST_FRAME=20")
endif()
foreach(name IN ITEMS GoldenSequence_test DebrisFrame_test)
  vivor_add_driver_test(zink ${name})
endforeach()
# The llvmpipe runs of the same programs check that llvmpipe is what they run on.
foreach(name IN LISTS VIVOR_DRIVER_PICTURE_TESTS ITEMS GoldenSequence_test DebrisFrame_test)
  if(TEST ${name})
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "VIVOR_GL_DRIVER=llvmpipe")
  endif()
endforeach()
