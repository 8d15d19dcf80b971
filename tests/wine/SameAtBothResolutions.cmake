# Runs the face painter under Wine in the usual prefix (96 pixels per inch)
# and in one set to 144, and requires the same pixels from both.
#   cmake -DPROBE=... -DWINE_RUN=... -DPREFIX_144=... -DOUT=... -P SameAtBothResolutions.cmake
foreach(dpi 96 144)
  set(environment)
  if(dpi EQUAL 144)
    set(environment ${CMAKE_COMMAND} -E env WINEPREFIX=${PREFIX_144})
  endif()
  execute_process(COMMAND ${environment} ${WINE_RUN} ${PROBE} ${OUT}-${dpi}.raw
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "the face painter failed at ${dpi} pixels per inch: ${failed}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}-96.raw ${OUT}-144.raw
  RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "the meter faces at 144 pixels per inch differ from those at 96")
endif()
