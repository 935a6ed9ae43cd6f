# SPDX-License-Identifier: Apache-2.0
# The binary policies the SELinux unit tests ask: one source built twice, the second with a
# vendor's rule that lets the codec read the power-manager dumps.
find_program(OAL_CHECKPOLICY checkpolicy REQUIRED)
set(oal_selinux_dir ${CMAKE_CURRENT_BINARY_DIR}/selinux)
set(oal_selinux_policies)
foreach(variant base vendor)
  if(variant STREQUAL "vendor")
    set(OAL_VENDOR_RULES "allow mediacodec vendor_proc_ppm:file { open read };")
  else()
    set(OAL_VENDOR_RULES "")
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/selinux/policy.conf.in
                 ${oal_selinux_dir}/${variant}.conf @ONLY)
  # Android builds its policy as MLS at version 30.
  add_custom_command(OUTPUT ${oal_selinux_dir}/${variant}.policy
    COMMAND ${OAL_CHECKPOLICY} -M -c 30 -o ${oal_selinux_dir}/${variant}.policy
            ${oal_selinux_dir}/${variant}.conf
    DEPENDS ${oal_selinux_dir}/${variant}.conf VERBATIM)
  list(APPEND oal_selinux_policies ${oal_selinux_dir}/${variant}.policy)
endforeach()
add_custom_target(oal-selinux-policies DEPENDS ${oal_selinux_policies})
if(TARGET inspector_tests)
  add_dependencies(inspector_tests oal-selinux-policies)
  target_compile_definitions(inspector_tests PRIVATE
    OAL_TEST_SELINUX_POLICY="${oal_selinux_dir}/base.policy"
    OAL_TEST_SELINUX_VENDOR_POLICY="${oal_selinux_dir}/vendor.policy")
endif()
