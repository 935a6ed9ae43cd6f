# SPDX-License-Identifier: Apache-2.0
# Turns cpuinfo_guard.h (INPUT), from the line after its include guard's #define to before its
# last #endif, into a C++ raw string literal in OUTPUT.
file(READ ${INPUT} text)
string(FIND "${text}" "#define TOOLS_OAL_PROBE_CPUINFO_GUARD_H_\n" start)
string(FIND "${text}" "#endif /* TOOLS_OAL_PROBE_CPUINFO_GUARD_H_ */" end REVERSE)
if(start EQUAL -1 OR end EQUAL -1)
  message(FATAL_ERROR "${INPUT} has no include guard to cut at")
endif()
string(LENGTH "#define TOOLS_OAL_PROBE_CPUINFO_GUARD_H_\n" skip)
math(EXPR start "${start} + ${skip}")
math(EXPR length "${end} - ${start}")
string(SUBSTRING "${text}" ${start} ${length} body)
file(WRITE ${OUTPUT}.tmp "R\"oal_guard(${body})oal_guard\"\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
