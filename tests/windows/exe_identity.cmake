# SPDX-License-Identifier: GPL-3.0-or-later
# The identity tarnvik.exe shows Windows: its version resource (UTF-16 texts)
# with the licence and the one wording of its makers, and its manifest
# (Windows 10/11, long paths, per-monitor DPI, no UTF-8 code page).
#
#   cmake -DEXE=<tarnvik.exe> -P exe_identity.cmake
file(STRINGS ${EXE} texts ENCODING UTF-16LE REGEX "Tarnvik|GPL|LegalCopyright")
foreach(expected "LegalCopyright" "GPL-3.0-or-later" "Tarnvik-Entwickler")
  string(FIND "${texts}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the version resource lacks \"${expected}\"")
  endif()
endforeach()
string(FIND "${texts}" "Tarnvik developers" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the version resource still says \"Tarnvik developers\"")
endif()
file(STRINGS ${EXE} manifest REGEX "supportedOS|longPathAware|dpiAwareness|activeCodePage")
foreach(expected "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" "<longPathAware[^>]*>true<"
                 "<dpiAwareness[^>]*>PerMonitorV2<")
  if(NOT "${manifest}" MATCHES "${expected}")
    message(FATAL_ERROR "the manifest lacks ${expected}")
  endif()
endforeach()
if("${manifest}" MATCHES "activeCodePage")
  message(FATAL_ERROR "the manifest sets the process code page")
endif()
