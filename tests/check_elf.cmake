# SPDX-License-Identifier: Apache-2.0
# Checks the built library's ELF interface. MODE is one of:
#   symbols  the dynamic symbols it defines are exactly those listed in EXPECTED
#   needed   its NEEDED entries are libc and liblog only
#   abi      abidiff finds no change against the baseline EXPECTED
#   load     nothing of the library's own runs at load or unload: .init_array and .fini_array
#            hold the C runtime's one entry each
# A sanitizer build (SANITIZE set) links runtimes of its own, so the checks skip there.
if(SANITIZE)
  message("skipped: sanitizer build")
  return()
endif()

if(MODE STREQUAL "symbols")
  execute_process(COMMAND ${NM} -D --defined-only --format=posix ${LIBRARY}
                  OUTPUT_VARIABLE out RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "nm failed")
  endif()
  string(REGEX MATCHALL "(^|\n)[^ \n]+" names "${out}")
  list(TRANSFORM names STRIP)
  list(SORT names)
  file(STRINGS ${EXPECTED} want)
  list(SORT want)
  if(NOT names STREQUAL want)
    message(FATAL_ERROR "exported symbols differ from ${EXPECTED}:\n  got:  ${names}\n  want: ${want}")
  endif()
elseif(MODE STREQUAL "needed")
  execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE out RESULT_VARIABLE code)
  string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${out}")
  foreach(entry IN LISTS needed)
    if(NOT entry MATCHES "\\[(libc\\.so(\\.[0-9]+)*|liblog\\.so(\\.[0-9]+)*)\\]")
      message(FATAL_ERROR "unexpected NEEDED entry: ${entry}")
    endif()
  endforeach()
  if(NOT needed MATCHES "libc\\.so" OR NOT needed MATCHES "liblog\\.so")
    message(FATAL_ERROR "NEEDED lacks libc or liblog: ${needed}")
  endif()
elseif(MODE STREQUAL "load")
  execute_process(COMMAND ${READELF} -SW ${LIBRARY} OUTPUT_VARIABLE out RESULT_VARIABLE code)
  foreach(section init_array fini_array)
    if(NOT out MATCHES "\\.${section} +[A-Z_]+ +[0-9a-f]+ +[0-9a-f]+ +([0-9a-f]+)")
      message(FATAL_ERROR "no .${section} section")
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL "000008")
      message(FATAL_ERROR ".${section} is 0x${CMAKE_MATCH_1} bytes: the library runs code of its own")
    endif()
  endforeach()
elseif(MODE STREQUAL "abi")
  # Two passes. The first compares everything but the insides of libc's objects, at abidiff's
  # usual level. The second also counts the changes abidiff deems harmless (a signedness flip,
  # a typedef swapped for another), in the library's own types.
  foreach(pass "${SUPPRESSIONS_DIR}/libc-internals.suppr"
               "--harmless;${SUPPRESSIONS_DIR}/libc-types.suppr")
    list(POP_BACK pass suppressions)
    execute_process(COMMAND ${ABIDIFF} ${pass} --suppressions ${suppressions} ${EXPECTED} ${LIBRARY}
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
    if(NOT code EQUAL 0 OR out MATCHES "[1-9][0-9]* (Removed|Changed|Added)")
      message(FATAL_ERROR "abidiff ${pass} against ${EXPECTED} (exit ${code}):\n${out}${err}")
    endif()
  endforeach()
else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
