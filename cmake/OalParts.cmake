# SPDX-License-Identifier: Apache-2.0
# The parts beyond the library, each ON, OFF or AUTO. AUTO builds a part when this is the
# top-level project and what it needs is here; ON fails the configure, naming the packages that
# are missing; one line says what was left out and why.

set(oal_left_out "")

# oal_decide(VAR WHAT [MISSING...]): VAR becomes ON or OFF from its ON, OFF or AUTO and the
# packages still MISSING for the part WHAT.
function(oal_decide var what)
  set(missing ${ARGN})
  if(${var} STREQUAL "AUTO")
    if(NOT PROJECT_IS_TOP_LEVEL)
      set(${var} OFF PARENT_SCOPE)
    elseif(missing)
      list(JOIN missing ", " words)
      set(${var} OFF PARENT_SCOPE)
      set(oal_left_out ${oal_left_out} "${what} (no ${words})" PARENT_SCOPE)
    else()
      set(${var} ON PARENT_SCOPE)
    endif()
  elseif(${var} AND missing)
    list(JOIN missing ", " words)
    message(FATAL_ERROR "${what} need ${words}: install the package")
  endif()
endfunction()

# oal_leave_out(WHY): a part left out for a reason of its own, said in the same line.
function(oal_leave_out why)
  set(oal_left_out ${oal_left_out} "${why}" PARENT_SCOPE)
endfunction()

# The one line, when anything was left out.
function(oal_report_left_out)
  if(oal_left_out)
    list(JOIN oal_left_out "; " words)
    message(STATUS "libjpeg-mirel-oal: left out ${words}")
  endif()
endfunction()
