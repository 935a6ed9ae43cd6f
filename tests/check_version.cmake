# SPDX-License-Identifier: Apache-2.0
# The newest version that CHANGELOG names is the project's VERSION, and the generated
# pkg-config file PC and CMake package version file CONFIG_VERSION say the same.
file(STRINGS ${CHANGELOG} headings REGEX "^## \\[[0-9]+\\.[0-9]+\\.[0-9]+\\]")
list(GET headings 0 newest)
string(REGEX REPLACE "^## \\[([0-9.]+)\\].*" "\\1" changelog "${newest}")
file(STRINGS ${PC} pc REGEX "^Version: ")
string(REGEX REPLACE "^Version: " "" pc "${pc}")
file(STRINGS ${CONFIG_VERSION} package REGEX "^set\\(PACKAGE_VERSION \"")
string(REGEX REPLACE "^set\\(PACKAGE_VERSION \"([^\"]*)\"\\)" "\\1" package "${package}")
if(NOT changelog STREQUAL VERSION OR NOT pc STREQUAL VERSION OR NOT package STREQUAL VERSION)
  message(FATAL_ERROR "versions differ: CMake ${VERSION}, CHANGELOG.md ${changelog}, "
                      "pkg-config ${pc}, CMake package ${package}")
endif()
message("version ${VERSION} everywhere")
