# sb_add_test(NAME name SOURCES ... [LIBS ...] [WIN32_GUI])
# One GoogleTest program becomes one ctest test. In the Windows build ctest
# runs it under Wine through the cross-compiling emulator. The working
# directory is the program's build folder, so a relative --gtest_output path
# works under Wine as well.
function(sb_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} gmock gtest_main)
  if(SB_WINDOWS)
    # The host layers the portable libraries call on Windows (the native
    # build compiles its POSIX ones into them), after what the test links.
    foreach(host sb_cli_host sb_store_host)
      if(TARGET ${host})
        target_link_libraries(${T_NAME} PRIVATE ${host})
      endif()
    endforeach()
    target_link_libraries(${T_NAME} PRIVATE
      comctl32 gdiplus ole32 oleaut32 windowscodecs uuid winmm ws2_32 shell32
      comdlg32 gdi32 user32 advapi32 shlwapi)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} WORKING_DIRECTORY $<TARGET_FILE_DIR:${T_NAME}>)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
  # Windows UI tests share one Wine desktop: focus, activation and the
  # foreground window are global to it, so they run one at a time.
  string(FIND "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/tests/win/" _sb_win_pos)
  if(_sb_win_pos EQUAL 0)
    set_property(TEST ${T_NAME} APPEND PROPERTY RESOURCE_LOCK wine_desktop)
  endif()
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
