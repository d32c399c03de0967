# cmake -DWine=<wine> -DProgram=<test program> -DPixelsPerInch=<dpi> -DTimeout=<seconds>
#       [-DArguments=<arguments>] -P RunAtSystemDpi.cmake
#
# Runs a GoogleTest program under Wine as on a system of another DPI. Wine takes the system's DPI
# from HKCU\Control Panel\Desktop\LogPixels when a process starts (a running wineserver need not
# restart), so the value is set for this one run and then put back as it was: whether the program
# passes, fails, crashes or overruns. Its own Timeout ends an overrun before ctest's would end
# this script, which would leave the value behind for the tests that expect 96 DPI.
cmake_minimum_required(VERSION 3.20)

foreach(Required IN ITEMS Wine Program PixelsPerInch Timeout)
  if(NOT DEFINED ${Required})
    message(FATAL_ERROR "RunAtSystemDpi.cmake: ${Required} is not set")
  endif()
endforeach()

set(DesktopKey "HKCU\\Control Panel\\Desktop")

# Wine's own reg tool on the desktop key; its output in AOutput.
function(run_reg AResult AOutput)
  execute_process(COMMAND "${Wine}" reg ${ARGN} INPUT_FILE /dev/null
    OUTPUT_VARIABLE Output ERROR_VARIABLE Output RESULT_VARIABLE Result)
  set(${AResult} "${Result}" PARENT_SCOPE)
  set(${AOutput} "${Output}" PARENT_SCOPE)
endfunction()

# Absent in a new prefix: Wine then falls back on HKCC\Software\Fonts\LogPixels, which says 96.
run_reg(Found Queried query "${DesktopKey}" /v LogPixels)
set(BeforeType "")
if(Found EQUAL 0 AND Queried MATCHES "LogPixels[ \t]+(REG_[A-Z_]+)[ \t]+([^\r\n]*)")
  set(BeforeType "${CMAKE_MATCH_1}")
  set(BeforeData "${CMAKE_MATCH_2}")
endif()

run_reg(Set SetOutput add "${DesktopKey}" /v LogPixels /t REG_DWORD /d ${PixelsPerInch} /f)
if(NOT Set EQUAL 0)
  message(FATAL_ERROR "The system DPI cannot be set to ${PixelsPerInch}: ${SetOutput}")
endif()

execute_process(COMMAND "${Wine}" "${Program}" ${Arguments} INPUT_FILE /dev/null TIMEOUT ${Timeout}
  OUTPUT_VARIABLE Output ERROR_VARIABLE Output RESULT_VARIABLE Result)

if(BeforeType)
  run_reg(Restored RestoreOutput add "${DesktopKey}" /v LogPixels /t ${BeforeType} /d "${BeforeData}" /f)
else()
  run_reg(Restored RestoreOutput delete "${DesktopKey}" /v LogPixels /f)
endif()

message("${Output}")
if(NOT Restored EQUAL 0)
  message(FATAL_ERROR "The system DPI was left at ${PixelsPerInch}: ${RestoreOutput}")
endif()
if(NOT Result EQUAL 0)
  message(FATAL_ERROR "${Program} ended with: ${Result}")
endif()
# A filter that no longer names a test would pass without testing anything.
if(NOT Output MATCHES "\\[ RUN      \\]")
  message(FATAL_ERROR "${Program} ran no test with the arguments ${Arguments}")
endif()
