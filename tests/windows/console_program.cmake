# SPDX-License-Identifier: GPL-3.0-or-later
# tarnvik.com, as cmd finds it for "tarnvik": it waits for the window program
# and hands back its exit code and its output (here through pipes, which it
# passes on byte for byte).
#
#   cmake -DWINE=… -DPROGRAM=<tarnvik.com> -DGAME=<demo game> -P console_program.cmake
function(run expected_rc pattern)
  execute_process(COMMAND ${WINE} ${PROGRAM} ${ARGN} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expected_rc)
    message(FATAL_ERROR "tarnvik.com ${ARGN} ended with ${rc}, not ${expected_rc}: ${out}${err}")
  endif()
  if(NOT "${out}${err}" MATCHES "${pattern}")
    message(FATAL_ERROR "tarnvik.com ${ARGN} printed no \"${pattern}\": ${out}${err}")
  endif()
endfunction()
run(0 "Tarnvik [0-9]" --version)
run(0 "Gesamt +8 +8 +3,?199,?177" --summary ${GAME})
run(1 "existiert nicht" --summary ${GAME}-fehlt)
run(2 "Unbekannte Option" --gibtsnicht)
