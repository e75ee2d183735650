# SPDX-License-Identifier: GPL-3.0-or-later
# Runs "<program> --summary <game folder> --csv" under Wine with its output
# redirected to a file, as "> datei.csv" in cmd does, and checks that every
# record ends in CR LF, never CR CR LF.
#
#   cmake -DWINE=… -DPROGRAM=… -DGAME=… -DOUT=… -P csv_output.cmake
execute_process(COMMAND ${WINE} ${PROGRAM} --summary ${GAME} --csv
                OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --summary --csv ended with ${rc}")
endif()
# Byte by byte: file(READ) as text would take CR LF apart itself.
file(READ ${OUT} hex HEX)
string(REGEX MATCHALL ".." bytes "${hex}")
set(previous "")
set(beforePrevious "")
set(lines 0)
set(records 0)
set(at 0)
foreach(byte IN LISTS bytes)
  if(byte STREQUAL "0a")
    math(EXPR lines "${lines} + 1")
    if(previous STREQUAL "0d")
      math(EXPR records "${records} + 1")
      if(beforePrevious STREQUAL "0d")
        message(FATAL_ERROR "the CSV has a record ending in CR CR LF (at byte ${at})")
      endif()
    endif()
  endif()
  set(beforePrevious "${previous}")
  set(previous "${byte}")
  math(EXPR at "${at} + 1")
endforeach()
if(lines LESS 2 OR NOT lines EQUAL records)
  message(FATAL_ERROR "expected records ending in CR LF, found ${lines} lines and ${records} CR LF")
endif()
message(STATUS "${records} records, each ending in CR LF")
