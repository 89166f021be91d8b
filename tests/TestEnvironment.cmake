# Per-program environment for switches the plugin reads once per process.
foreach(name IN ITEMS DemoClock_test HudPicture_test)
  if(TEST ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "FX_DEMO_CLOCK=1")
  endif()
endforeach()
