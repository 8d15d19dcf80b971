# The Windows build's tests: GoogleTest built from Debian's sources, test
# programs run under Wine through the toolchain's emulator.
set(GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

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
gtest_discover_tests(unit_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 60)

# Records blocks as the meter does and writes them out, for the Linux side
# to compare with the samples it fed.
add_executable(capture_probe wine/CaptureProbe.cpp)
target_link_libraries(capture_probe PRIVATE instrument)
