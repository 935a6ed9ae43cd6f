// SPDX-License-Identifier: Apache-2.0
// Standard output checked at exit: a full disk or a closed descriptor is a failure, not an
// empty success.
#ifndef TOOLS_OAL_CPUINFO_PRINT_STANDARD_OUTPUT_H_
#define TOOLS_OAL_CPUINFO_PRINT_STANDARD_OUTPUT_H_

// Points stdout at a stream over descriptor 1 that keeps the errno of a failed write; stdio
// itself keeps only that one failed. main calls it once, before anything is printed.
void watchStandardOutput();

// status, unless something printed did not reach standard output: then 1, after saying why.
int flushedStandardOutput(int status);

#endif  // TOOLS_OAL_CPUINFO_PRINT_STANDARD_OUTPUT_H_
