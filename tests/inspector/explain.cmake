# SPDX-License-Identifier: Apache-2.0
# explain against the library itself: every corpus device and generated trees through an oracle
# that reads the same files the library's way; the text on two devices; facts on small trees.
add_executable(facts_oracle ${CMAKE_CURRENT_LIST_DIR}/facts_oracle.cpp)
target_include_directories(facts_oracle PRIVATE ${OAL_JSON_INCLUDE_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(facts_oracle PRIVATE oal-scoped-paths jpeg-mirel-oal ${CMAKE_DL_LIBS})
target_compile_options(facts_oracle PRIVATE -Wall -Wextra)
set(oal_oracle ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:facts_oracle>)

file(GLOB oal_fact_devices LIST_DIRECTORIES true ${oal_devices}/*)
foreach(dir IN LISTS oal_fact_devices)
  if(IS_DIRECTORY ${dir})
    get_filename_component(device ${dir} NAME)
    add_test(NAME OalCpuinfoFacts.${device} COMMAND ${oal_oracle} ${dir} -- ${oal_tool})
  endif()
endforeach()
add_test(NAME OalCpuinfoFacts.GeneratedTrees
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/explain_test.sh generated -- ${oal_oracle} -- ${oal_tool})
add_test(NAME OalCpuinfoFacts.DecidingScansPastTheFirstOnes
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/explain_test.sh late-scans -- ${oal_oracle} -- ${oal_tool})
add_test(NAME OalCpuinfoFacts.GeneratedTreesAsAnUnprivilegedUser
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/explain_test.sh unprivileged -- ${oal_oracle} -- ${oal_tool})
set_tests_properties(OalCpuinfoFacts.GeneratedTreesAsAnUnprivilegedUser PROPERTIES SKIP_RETURN_CODE 77)

# explain's text, reviewed like the JSON goldens.
foreach(device meizu-pro-6 synth-no-freq-list)
  add_test(NAME OalCpuinfo.ExplainText.${device}
           COMMAND ${CMAKE_COMMAND} "-DCOMMAND=${oal_tool};explain;--root;${device}"
             -DEXIT_CODE=1
             -DEXPECTED=${PROJECT_SOURCE_DIR}/tests/data/expected/oal-cpuinfo-explain-${device}.txt
             -P ${PROJECT_SOURCE_DIR}/tests/expect_output.cmake
           WORKING_DIRECTORY ${oal_devices})
endforeach()

set(oal_explain_cases
  ShowJsonCarriesNoFiles=show-json
  DeniedFileAsAnUnprivilegedUser=denied
  CputopoFolderOfTheTreeNotTheHost=cputopo-folder
  FirstCpuPastTheTables=cpu16)
foreach(case IN LISTS oal_explain_cases)
  string(REPLACE "=" ";" case ${case})
  list(GET case 0 name)
  list(GET case 1 mode)
  add_test(NAME OalCpuinfo.${name}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/explain_test.sh ${mode} -- ${oal_tool})
  set_tests_properties(OalCpuinfo.${name} PROPERTIES SKIP_RETURN_CODE 77)
endforeach()

# A query that fills the record otherwise than the stages, with the same result: the self-check
# compares all 1080 bytes. A preload passes neither qemu nor a sanitizer's runtime.
if(NOT CMAKE_CROSSCOMPILING AND NOT OAL_SANITIZE)
  add_library(query_record_shim SHARED ${CMAKE_CURRENT_LIST_DIR}/query_record_shim.c)
  target_include_directories(query_record_shim PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(query_record_shim PRIVATE ${CMAKE_DL_LIBS})
  add_test(NAME OalCpuinfo.SelfCheckComparesTheRecords
           COMMAND ${CMAKE_COMMAND} -E env LD_PRELOAD=$<TARGET_FILE:query_record_shim>
                   $<TARGET_FILE:oal-cpuinfo> explain --root ${oal_devices}/sample)
  set_tests_properties(OalCpuinfo.SelfCheckComparesTheRecords PROPERTIES
    PASS_REGULAR_EXPRESSION "WARNING: the stages one by one do not end as the query does: the query's record differs from the one the stages left")
endif()

# Captures with SELinux facts and policies compiled by checkpolicy in the build.
add_test(NAME OalCpuinfo.ExplainsFilesAsTheCodecsDomainSeesThem
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/selinux_explain_test.sh ${oal_devices}
                 ${CMAKE_CURRENT_BINARY_DIR}/selinux -- ${oal_tool})
# A sanitizer's allocator ends the policy's child its own way when a count lies, and under an
# emulator the memory limit binds the emulator, not the policy's reader.
set_tests_properties(OalCpuinfo.ExplainsFilesAsTheCodecsDomainSeesThem PROPERTIES
  ENVIRONMENT "OAL_SANITIZE=${OAL_SANITIZE};OAL_EMULATED=${CMAKE_CROSSCOMPILING}")
