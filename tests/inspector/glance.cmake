# SPDX-License-Identifier: Apache-2.0
# The device at a glance: show's table and CSV against explain's facts on every corpus device,
# and the scenarios of glance_test.sh (columns, usage, summary, draw, the guide's outputs).
add_executable(table_facts ${CMAKE_CURRENT_LIST_DIR}/table_facts.cpp)
target_include_directories(table_facts PRIVATE ${OAL_JSON_INCLUDE_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_compile_options(table_facts PRIVATE -Wall -Wextra)

file(GLOB oal_table_devices LIST_DIRECTORIES true ${oal_devices}/*)
foreach(dir IN LISTS oal_table_devices)
  if(IS_DIRECTORY ${dir})
    get_filename_component(device ${dir} NAME)
    add_test(NAME OalCpuinfoTable.${device}
             COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:table_facts> ${dir} -- ${oal_tool})
  endif()
endforeach()

set(oal_glance_scenarios
  columns   ColumnsPickAndOrderInAnyCase
  usage     TableCsvColumnsAndDrawUsageExit2
  summary   SummaryIsOneLinePerRootWithTheWorstStatus
  draw      DrawWritesEachFormatSizedAndNamed
  ascii     DrawAsciiShowsClustersFailuresAndPlan
  guide     GuidesWorkedExampleIsWhatTheToolPrints)
while(oal_glance_scenarios)
  list(POP_FRONT oal_glance_scenarios scenario name)
  add_test(NAME OalCpuinfoGlance.${name}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/glance_test.sh ${scenario} ${PROJECT_SOURCE_DIR}
                   -- ${oal_tool})
  # A build without cairo skips what needs a picture.
  set_tests_properties(OalCpuinfoGlance.${name} PROPERTIES SKIP_RETURN_CODE 77)
endwhile()
add_test(NAME OalCpuinfoGlance.DrawMarksTheFilesADomainMayNotRead
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/glance_test.sh domain ${PROJECT_SOURCE_DIR}
                 ${CMAKE_CURRENT_BINARY_DIR}/selinux/base.policy -- ${oal_tool})
