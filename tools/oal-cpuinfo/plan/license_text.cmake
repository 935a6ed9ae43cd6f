# SPDX-License-Identifier: Apache-2.0
# Turns the project's LICENSE (INPUT) into a C++ raw string literal in OUTPUT: a kit's files are
# the tool's output, under the project's licence, and the kit carries its text.
file(READ ${INPUT} text)
string(FIND "${text}" ")oal_license\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the literal's delimiter")
endif()
file(WRITE ${OUTPUT}.tmp "R\"oal_license(${text})oal_license\"\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
