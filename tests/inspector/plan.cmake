# SPDX-License-Identifier: Apache-2.0
# plan on every corpus device: its reviewed golden, and its overlay read back by the library;
# on the devices that carry the vendor's cputopo nodes, the clusters plan writes without them;
# with --assume, what each assumption adds; a capture of it plans as it does.
file(GLOB oal_plan_devices LIST_DIRECTORIES true ${oal_devices}/*)
foreach(dir IN LISTS oal_plan_devices)
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  get_filename_component(device ${dir} NAME)
  set(modes golden overlay assume capture)
  if(EXISTS ${dir}/sys/devices/system/cpu/possible AND NOT device MATCHES "^synth-")
    list(APPEND modes perturbed)
  endif()
  if(EXISTS ${dir}/sys/devices/system/cpu/cputopo/nr_clusters AND
     EXISTS ${dir}/sys/devices/system/cpu/possible AND NOT device MATCHES "^synth-")
    list(APPEND modes vendor)
  endif()
  foreach(mode IN LISTS modes)
    add_test(NAME OalCpuinfoPlan.${mode}.${device}
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/plan_test.sh ${mode} ${oal_devices} ${device}
                     -- ${oal_tool})
  endforeach()
endforeach()
# Stand-ins on today's phones, and the cores an engineer states.
foreach(case synth-gki-x1 synth-gki-x3 synth-gki-mixed synth-gki-x4 synth-gki-oryon synth-gki-ten
             synth-offline synth-offline:4-7:cortex-a57 synth-three-clusters)
  string(REPLACE ":" "." name ${case})
  add_test(NAME OalCpuinfoPlan.ranks.${name}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/plan_test.sh ranks ${oal_devices} ${case}
                   -- ${oal_tool})
endforeach()
add_test(NAME OalCpuinfoPlan.layout
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/plan_test.sh layout ${oal_devices} - -- ${oal_tool})
# Small trees, each shaped to show one rule.
foreach(fixture galaxy-s5 galaxy-s5-denied lone-prime four-clusters partial-cputopo cpu16
                foreign-list foreign-compatible cluster-mate partless-block full-overlay)
  add_test(NAME OalCpuinfoPlan.fixture.${fixture}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/plan_test.sh fixture ${fixture} -- ${oal_tool})
endforeach()
# Without bwrap, or a user namespace to run it in, the overlay on a small tmpfs is skipped.
set_tests_properties(OalCpuinfoPlan.fixture.full-overlay PROPERTIES SKIP_RETURN_CODE 77)
