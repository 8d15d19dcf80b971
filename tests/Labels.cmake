# Read by ctest once the end-to-end tests are discovered (their lists come
# from tests/CMakeLists.txt). Each runs the real program, which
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
