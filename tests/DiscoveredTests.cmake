# Read by ctest once the tests of the GoogleTest programs are discovered
# (their lists come from tests/CMakeLists.txt): what some of them need
# beyond what their program's tests all share.

# The end-to-end tests each run the real program, which
# TALVEK_PROGRAM_UNDER_TEST can name (label program); the tests of its
# window need a display as well, the page's test a browser.
foreach(test IN LISTS e2e_tests_pulseaudio e2e_tests_pipewire)
  if(test MATCHES "\\.ServingMeter\\.ItsPageInABrowser")
    set_tests_properties(${test} PROPERTIES LABELS "audio;program;browser")
  elseif(test MATCHES "\\.(RealMeter|RecordedMeter|ChosenInput)\\.")
    set_tests_properties(${test} PROPERTIES LABELS "audio;program;display")
  else()
    set_tests_properties(${test} PROPERTIES LABELS "audio;program")
  endif()
endforeach()

# A test that keeps every core busy on purpose runs alone, so that it
# loads no other test.
foreach(test IN LISTS unit_tests_TESTS)
  if(test STREQUAL "SleepWatch.APreemptedThreadSeesNoSleepInTwentyMillionChecks")
    set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE)
  endif()
endforeach()
