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
  app/WindowLayoutTest.cpp
  app/ProgramFileTest.cpp
  platform/Win32LayerTest.cpp
  platform/StreamBlocksTest.cpp
  platform/CaptureDevicesTest.cpp
  ${field_tests}
)
target_include_directories(unit_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(unit_tests PRIVATE instrument field gtest version)
# The program file itself, read as Windows reads it.
add_dependencies(unit_tests talvek)
target_compile_definitions(unit_tests PRIVATE TALVEK_EXE=L"Z:$<TARGET_FILE:talvek>"
  TALVEK_PROJECT_VERSION="${PROJECT_VERSION}")
# Windows' own bitmap "MS Sans Serif" for Western code pages, as Wine has it.
find_file(WESTERN_SANS_SERIF sserife.fon PATHS /usr/share/wine/fonts NO_CMAKE_FIND_ROOT_PATH REQUIRED)
target_compile_definitions(unit_tests PRIVATE WESTERN_SANS_SERIF=L"${WESTERN_SANS_SERIF}")

# One Wine process per group of tests (Wine's start-up is the slow part):
# the tests of one file, or one test that runs the message loop to its end.
set(groups
  "MeasureAmplitude=Amplitude.*:Table/AmplitudeOfBlock.*"
  "RangeSelection=Limits/RangeSelection.*"
  "MeasureFrequency=Frequency.*:Table/Distances.*:EveryLimit/EdgeDivisorBands.*"
  "DigitText=ConvertFixedLocale.*:Table/ConvertFixedText.*:Rounding.*"
  "MeterFace=Faces/MeterFace.*:MeterFaces.*:Needle.*"
  "Presenter=Presenters.*:Readings/PresenterTable.*"
  "WindowLayout=MainWindowLayout.*"
  "ProgramFile=ProgramFile.*"
  "Win32Layer=Win32Menu.*:Win32Controls.*:Win32Window.*:Win32Canvas.*:Win32Fonts.*"
  "StreamBlocks=Pauses/AfterAPause.*:StreamBlocks.*"
  "CaptureDevices=CaptureDevices.*"
  "Win32SessionEnd=Win32Session.*"
  "Field=Field*:*/Field*"
  "Win32LoopHandlesAllPending=Win32Application.EveryPendingMessageIsHandledBetweenTwoCycles"
  "Win32LoopClosedDuringBox=Win32Application.AClosedWindowAnswersTheCyclesBoxesAndEndsTheProgram"
  "Win32LoopDuringBox=Win32Application.WhileABoxIsUpTheWindowTakesACloseAndNothingElse"
)
set(listed "")
foreach(group ${groups})
  string(REPLACE "=" ";" parts "${group}")
  list(GET parts 0 name)
  list(GET parts 1 filter)
  add_test(NAME ${name} COMMAND unit_tests --gtest_filter=${filter})
  # A filter that matches nothing must not pass for a test run.
  set_tests_properties(${name} PROPERTIES TIMEOUT 120
    FAIL_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests")
  string(APPEND listed ":${filter}")
endforeach()
# Every test belongs to a group.
string(SUBSTRING "${listed}" 1 -1 listed)
add_test(NAME EveryTestInAGroup COMMAND unit_tests --gtest_filter=-${listed})
set_tests_properties(EveryTestInAGroup PROPERTIES TIMEOUT 120
  PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests")

# Records blocks as the meter does and writes them out, for the Linux side
# to compare with the samples it fed.
add_executable(capture_probe wine/CaptureProbe.cpp)
target_link_libraries(capture_probe PRIVATE instrument)

# A crash on purpose, for the trace the platform leaves of it.
add_executable(crash_probe wine/CrashProbe.cpp)
target_link_libraries(crash_probe PRIVATE instrument)

# The meter faces at 144 pixels per inch look as at 96; the second prefix is
# made by scripts/test-windows.sh.
add_executable(face_picture wine/FacePicture.cpp support/WindowFixture.cpp
  support/MeterPictureWin32.cpp)
target_include_directories(face_picture PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(face_picture PRIVATE instrument)
add_test(NAME FacesAt144AsAt96 COMMAND ${CMAKE_COMMAND}
  -DPROBE=$<TARGET_FILE:face_picture> -DWINE_RUN=${CMAKE_SOURCE_DIR}/scripts/wine-run.sh
  -DPREFIX_144=${CMAKE_BINARY_DIR}/wine-144 -DOUT=${CMAKE_CURRENT_BINARY_DIR}/faces
  -P ${CMAKE_CURRENT_SOURCE_DIR}/wine/SameAtBothResolutions.cmake)
set_tests_properties(FacesAt144AsAt96 PROPERTIES TIMEOUT 240)
# The button's Czech caption is checked where the code page is Western.
set_tests_properties(Win32Layer PROPERTIES ENVIRONMENT "LC_ALL=C;LANG=C")

# Starts the program as the desktop does, for the Linux side's tests.
add_executable(launch_detached wine/LaunchDetached.cpp)
target_link_libraries(launch_detached PRIVATE shell32)

# The HTTP server's parts and the server itself on the loopback, asked by
# the tests' own client (the promtool check and what reads /proc stay on
# the Linux side).
add_executable(serve_tests serve/ServeAddressTest.cpp serve/RequestTargetTest.cpp
  serve/ReadingHistoryTest.cpp serve/ReadingJsonTest.cpp serve/MetricsTest.cpp
  serve/RowHandOffTest.cpp
  serve/HttpClient.cpp serve/HttpServerTest.cpp)
set_source_files_properties(serve/HttpClient.cpp serve/ReadingJsonTest.cpp
  serve/HttpServerTest.cpp PROPERTIES COMPILE_OPTIONS "-O1;-g0")
target_link_libraries(serve_tests PRIVATE serve gtest gtest_main)
add_test(NAME Serve COMMAND serve_tests --gtest_filter=-Metrics.PromtoolAcceptsTheBody)
set_tests_properties(Serve PROPERTIES TIMEOUT 120
  FAIL_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests")
