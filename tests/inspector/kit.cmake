# SPDX-License-Identifier: Apache-2.0
# The kit on every corpus device, without and with --assume, applied against the library; its
# options on a few.
set(oal_kit_cflags ${oal_sanitize_flags})
if(OAL_FUZZ)
  list(APPEND oal_kit_cflags -fsanitize=fuzzer-no-link)
endif()
list(JOIN oal_kit_cflags " " oal_kit_cflags)
set(oal_kit_args $<TARGET_FILE:jpeg-mirel-oal> $<TARGET_FILE:oal-probe> ${CMAKE_C_COMPILER}
                 -- ${CMAKE_CROSSCOMPILING_EMULATOR} -- ${oal_tool})
file(GLOB oal_kit_devices LIST_DIRECTORIES true ${oal_devices}/*)
foreach(dir IN LISTS oal_kit_devices)
  if(IS_DIRECTORY ${dir})
    get_filename_component(device ${dir} NAME)
    list(APPEND oal_kit_cases device.${device}=device:${device} assume.${device}=assume:${device}
                              guard.${device}=guard:${device})
  endif()
endforeach()
list(APPEND oal_kit_cases AppliesOnlyItsEntriesAndNothingTooLong=apply:nexus9
                          RefusesFoldersInstallDirsAndNames=usage:nexus9
                          RootsBelowARootThatJustFits=rootlength:nexus9
                          KeepsOutsideTextPlainInCommentsAndFences=hostile:synth-cortex-x)
foreach(case IN LISTS oal_kit_cases)
  string(REGEX MATCH "^([^=]*)=([^:]*):(.*)$" _ ${case})
  add_test(NAME OalCpuinfoKit.${CMAKE_MATCH_1}
           COMMAND ${CMAKE_COMMAND} -E env "KIT_CFLAGS=${oal_kit_cflags}"
                   bash ${CMAKE_CURRENT_LIST_DIR}/kit_test.sh ${CMAKE_MATCH_2} ${oal_devices}
                   ${CMAKE_MATCH_3} ${PROJECT_SOURCE_DIR} ${oal_kit_args})
endforeach()

# A refused file as a kit entry, and kit.json's selinux, under the policies of selinux.cmake.
add_test(NAME OalCpuinfoKit.HoldsWhatTheDomainMayNotReadInAFolderItMay
         COMMAND ${CMAKE_COMMAND} -E env "KIT_CFLAGS=${oal_kit_cflags}"
                 KIT_POLICIES=${oal_selinux_dir}
                 bash ${CMAKE_CURRENT_LIST_DIR}/kit_test.sh domain ${oal_devices} sample
                 ${PROJECT_SOURCE_DIR} ${oal_kit_args})

# The kit's own copy of a /proc/cpuinfo the domain may not read.
add_test(NAME OalCpuinfoKit.ChecksItsOwnCopyWhereTheDomainCannotRead
         COMMAND ${CMAKE_COMMAND} -E env "KIT_CFLAGS=${oal_kit_cflags}"
                 KIT_POLICIES=${oal_selinux_dir}
                 bash ${CMAKE_CURRENT_LIST_DIR}/kit_test.sh cpuinfocopy ${oal_devices}
                 xiaomi-redmi-note-3 ${PROJECT_SOURCE_DIR} ${oal_kit_args})

# Two phones' kits side by side, built by mini-soong with the library. Native builds only.
if(NOT CMAKE_CROSSCOMPILING AND NOT OAL_SANITIZE)
  add_test(NAME OalCpuinfoKit.TwoPhonesKitsBuildSideBySideWithSoong
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kit_test.sh soong ${oal_devices} synth-gki-x1
                   ${PROJECT_SOURCE_DIR} ${oal_kit_args})
endif()

# The probes as built and installed.
set(oal_probe_env CMAKE=${CMAKE_COMMAND} BUILD_DIR=${PROJECT_BINARY_DIR})
if(TARGET oal-probe-arm64-v8a-build)
  list(APPEND oal_probe_env ARM64_PROBE=$<TARGET_FILE_DIR:oal-probe>/oal-probe-arm64-v8a)
endif()
# A sanitized build is not what anyone installs.
if(NOT OAL_SANITIZE)
  list(APPEND oal_probe_env INSTALL=1)
endif()
add_test(NAME OalCpuinfoKit.ProbesRunOnArm64AndInstallBesideTheTool
         COMMAND ${CMAKE_COMMAND} -E env ${oal_probe_env}
                 bash ${CMAKE_CURRENT_LIST_DIR}/kit_test.sh probes ${oal_devices} sample
                 ${PROJECT_SOURCE_DIR} ${oal_kit_args})

# The guard's two readers of /proc/cpuinfo, the kit's C and the tool's C++, on one table.
add_executable(guard_shapes_c guard_shapes.c)
target_include_directories(guard_shapes_c PRIVATE ${PROJECT_SOURCE_DIR}/tools/oal-probe)
set_target_properties(guard_shapes_c PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
target_compile_options(guard_shapes_c PRIVATE -Wall -Wextra -pedantic)
add_executable(guard_shapes_cpp guard_shapes.cpp)
target_link_libraries(guard_shapes_cpp PRIVATE oal-cpuinfo-core)
target_compile_options(guard_shapes_cpp PRIVATE -Wall -Wextra)
add_test(NAME OalCpuinfoKit.GuardReadsEveryShapeAsTheToolDoes
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/guard_shapes.sh ${oal_devices}/../cpuinfo-shapes
                 $<TARGET_FILE:guard_shapes_c> $<TARGET_FILE:guard_shapes_cpp>
                 ${CMAKE_CROSSCOMPILING_EMULATOR})

# The kit's device-tree overlay, compiled and applied on a base made from the capture.
foreach(mode IN ITEMS corpus fragments hostile)
  add_test(NAME OalCpuinfoKit.Dtso.${mode}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kit_dtso_test.sh ${mode} ${oal_devices}
                   ${PROJECT_SOURCE_DIR} ${oal_tool})
  set_tests_properties(OalCpuinfoKit.Dtso.${mode} PROPERTIES SKIP_RETURN_CODE 77)
endforeach()
