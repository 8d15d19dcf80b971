# The Windows build's tests: GoogleTest built from Debian's sources, test
# programs run under Wine through the toolchain's emulator.
set(GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL)

add_executable(unit_tests
  support/TestMain.cpp
  support/WindowFixture.cpp
  support/MeterPictureWin32.cpp
  measure/MeasureAmplitudeTest.cpp
  measure/RangeSelectionTest.cpp
  measure/MeasureFrequencyTest.cpp
  display/DigitTextTest.cpp
  display/PresenterTest.cpp
  display/MeterFaceTest.cpp
  platform/Win32LayerTest.cpp
)
target_include_directories(unit_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(unit_tests PRIVATE instrument gtest)
# One Wine process for the tests that share the main window, one for each
# test that runs the message loop to its end. Wine start-up is the slow part.
add_test(NAME unit_tests COMMAND unit_tests --gtest_filter=-Win32Application.*)
foreach(loop_test EveryPendingMessageIsHandledBetweenTwoCycles
    AClosedWindowAnswersTheCyclesBoxesAndEndsTheProgram)
  add_test(NAME Win32Application.${loop_test} COMMAND unit_tests
    --gtest_filter=Win32Application.${loop_test})
endforeach()
# A filter that matches nothing must not pass for a test run.
set_tests_properties(unit_tests Win32Application.EveryPendingMessageIsHandledBetweenTwoCycles
  Win32Application.AClosedWindowAnswersTheCyclesBoxesAndEndsTheProgram
  PROPERTIES TIMEOUT 120 FAIL_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests")

# Records blocks as the meter does and writes them out, for the Linux side
# to compare with the samples it fed.
add_executable(capture_probe wine/CaptureProbe.cpp)
target_link_libraries(capture_probe PRIVATE instrument)
