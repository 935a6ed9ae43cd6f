# SPDX-License-Identifier: Apache-2.0
# verify over the stand-in phone; a case that the machine cannot set up exits 77.
add_executable(oal_probe_crashes misbehaving_probe.c)
target_compile_definitions(oal_probe_crashes PRIVATE PROBE_CRASHES)
add_executable(oal_probe_ends_the_session misbehaving_probe.c)
add_executable(oal_probe_answers misbehaving_probe.c)
target_compile_definitions(oal_probe_answers PRIVATE PROBE_ANSWERS)
# The stand-in phone has the tree's /proc, where a sanitizer's runtime cannot start or end.
foreach(probe oal_probe_crashes oal_probe_ends_the_session oal_probe_answers)
  target_compile_options(${probe} PRIVATE -fno-sanitize=all)
  target_link_options(${probe} PRIVATE -fno-sanitize=all)
endforeach()
set(oal_verify_cases
  GivesTheLibrarysOwnResultOnThePhone=plain
  GivesTheKitsExpectedRecordOnThePhone=kit
  SaysWhyAProbeOrAPhoneFailed=failures
  RefusesBadKitsAndProbes=usage)
foreach(case IN LISTS oal_verify_cases)
  string(REPLACE "=" ";" case ${case})
  list(GET case 0 name)
  list(GET case 1 mode)
  add_test(NAME OalCpuinfoVerify.${name}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/verify_test.sh ${mode} ${oal_devices}
                   ${PROJECT_SOURCE_DIR} $<TARGET_FILE:oal-probe>
                   $<TARGET_FILE:oal_probe_crashes> $<TARGET_FILE:oal_probe_ends_the_session>
                   $<TARGET_FILE:oal_probe_answers>
                   -- ${CMAKE_CROSSCOMPILING_EMULATOR}
                   -- ${oal_tool})
  set_tests_properties(OalCpuinfoVerify.${name} PROPERTIES SKIP_RETURN_CODE 77)
endforeach()
