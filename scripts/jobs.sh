# shellcheck shell=bash
# SPDX-License-Identifier: Apache-2.0
# Sourced by the scripts that build or run in parallel: JOBS, every core unless set, as the -j
# of builds, CTest and side-by-side runs.
JOBS=${JOBS:-$(nproc)}
if ! [[ $JOBS =~ ^[1-9][0-9]*$ ]]; then
  echo "$(basename "$0"): JOBS must be a number of jobs, not '$JOBS'" >&2
  exit 2
fi
export JOBS
