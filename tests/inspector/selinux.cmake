# SPDX-License-Identifier: Apache-2.0
# The binary policies the SELinux tests ask, from one source: base as Android builds it (MLS,
# level s0), vendor with a vendor's rule that lets the codec read the power-manager dumps, and
# nomls built without MLS, as small test policies often are.
find_program(OAL_CHECKPOLICY checkpolicy REQUIRED)
set(oal_selinux_dir ${CMAKE_CURRENT_BINARY_DIR}/selinux)
set(oal_selinux_policies)
foreach(variant base vendor nomls)
  set(OAL_VENDOR_RULES "")
  if(variant STREQUAL "vendor")
    set(OAL_VENDOR_RULES "allow mediacodec vendor_proc_ppm:file { open read };")
  endif()
  if(variant STREQUAL "nomls")
    set(OAL_MLS_DECLARATIONS "")
    set(OAL_USER_RANGE "")
    set(OAL_LEVEL "")
    set(oal_mls_flag "")
  else()
    # A process at s0 reads no file that carries a category.
    set(OAL_MLS_DECLARATIONS "sensitivity s0;\ndominance { s0 }\ncategory c0;\nlevel s0:c0;\n\
mlsconstrain file { open read } (l1 dom l2);")
    set(OAL_USER_RANGE " level s0 range s0 - s0:c0")
    set(OAL_LEVEL ":s0")
    set(oal_mls_flag "-M")
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/selinux/policy.conf.in
                 ${oal_selinux_dir}/${variant}.conf @ONLY)
  # Android builds its policy at version 30.
  add_custom_command(OUTPUT ${oal_selinux_dir}/${variant}.policy
    COMMAND ${OAL_CHECKPOLICY} ${oal_mls_flag} -c 30 -o ${oal_selinux_dir}/${variant}.policy
            ${oal_selinux_dir}/${variant}.conf
    DEPENDS ${oal_selinux_dir}/${variant}.conf VERBATIM)
  list(APPEND oal_selinux_policies ${oal_selinux_dir}/${variant}.policy)
endforeach()
# A policy module, which a phone's policy file never is.
find_program(OAL_CHECKMODULE checkmodule REQUIRED)
add_custom_command(OUTPUT ${oal_selinux_dir}/oalmod.mod
  COMMAND ${OAL_CHECKMODULE} -m -o ${oal_selinux_dir}/oalmod.mod
          ${CMAKE_CURRENT_LIST_DIR}/selinux/oalmod.te
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/selinux/oalmod.te VERBATIM)
list(APPEND oal_selinux_policies ${oal_selinux_dir}/oalmod.mod)
add_custom_target(oal-selinux-policies DEPENDS ${oal_selinux_policies})
if(TARGET inspector_tests)
  add_dependencies(inspector_tests oal-selinux-policies)
  target_compile_definitions(inspector_tests PRIVATE
    OAL_TEST_SELINUX_POLICY="${oal_selinux_dir}/base.policy"
    OAL_TEST_SELINUX_VENDOR_POLICY="${oal_selinux_dir}/vendor.policy"
    OAL_TEST_SELINUX_NOMLS_POLICY="${oal_selinux_dir}/nomls.policy"
    OAL_TEST_SELINUX_MODULE="${oal_selinux_dir}/oalmod.mod")
  # Under an emulator the address-space limit binds the emulator, whose reservations differ.
  if(CMAKE_CROSSCOMPILING)
    target_compile_definitions(inspector_tests PRIVATE OAL_TEST_EMULATED=1)
  endif()
endif()

# A policy's read when poll fails: a program apart, whose poll() hides libc's.
add_executable(inspector_interpose_poll interpose_poll.cpp)
target_link_libraries(inspector_interpose_poll PRIVATE oal-cpuinfo-core oal-test-support
                                                       GTest::gtest_main ${CMAKE_DL_LIBS})
target_compile_options(inspector_interpose_poll PRIVATE -Wall -Wextra)
target_compile_definitions(inspector_interpose_poll PRIVATE
  OAL_TEST_SELINUX_POLICY="${oal_selinux_dir}/base.policy")
add_dependencies(inspector_interpose_poll oal-selinux-policies)
gtest_discover_tests(inspector_interpose_poll DISCOVERY_TIMEOUT 60)
