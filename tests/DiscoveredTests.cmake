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

# The longest tests start first, so that the tests side by side end
# together rather than one long test running on alone at the end. Each cost
# is the suite's seconds in the test's name; once ctest has timed a run it
# goes by its own times (kept under Testing/).
set(long_suites LongHungServer FieldMeters ServeManyHistories ScrapedMeter FullDiskMeter)
set(long_seconds 66 40 34 24 18)
foreach(test IN LISTS unit_tests_TESTS serve_tests_TESTS audio_tests_pulseaudio
        audio_tests_pipewire e2e_tests_pulseaudio e2e_tests_pipewire)
  foreach(suite seconds IN ZIP_LISTS long_suites long_seconds)
    if(test MATCHES "(^|[./])${suite}\\.")
      set_tests_properties(${test} PROPERTIES COST ${seconds})
    endif()
  endforeach()
endforeach()
