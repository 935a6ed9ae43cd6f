# SPDX-License-Identifier: Apache-2.0
# The part-list converter SCRIPT on small lists in WORK: good rows become initialisers, and each
# kind of bad row stops it with a message naming the fault.
set(header "# comment\nimplementer\tpart\tvendor\tcore\tclass\tcortex\tbase\tsource\n")
set(good "0x41\t0xd05\tArm\tCortex-A55\tlittle\t55\t-\tLinux cputype.h, Arm TRM\n")

# Converts header and rows (newline-ended); result in rc, messages in err, initialisers in inc.
function(convert name rows)
  file(WRITE ${WORK}/${name}.tsv "${header}${rows}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DINPUT=${WORK}/${name}.tsv
                          -DOUTPUT=${WORK}/${name}.inc -P ${SCRIPT}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  set(inc "")
  if(EXISTS ${WORK}/${name}.inc)
    file(READ ${WORK}/${name}.inc inc)
  endif()
  # CMake wraps its messages.
  string(REGEX REPLACE "[ \n]+" " " err "${err}")
  set(rc "${rc}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
  set(inc "${inc}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# A semicolon in the source column must not shift the fields after it.
convert(good "${good}0x51\t0x804\tQualcomm\tKryo-4XX-Gold\tbig\t-\t76\tLinux; TF-A\n")
string(CONCAT want "    {0x41, 0xd05, \"Arm\", \"Cortex-A55\", CoreClass::kLittle, 55, 0},\n"
                   "    {0x51, 0x804, \"Qualcomm\", \"Kryo-4XX-Gold\", CoreClass::kBig, 0, 76},\n")
if(NOT rc EQUAL 0 OR NOT inc STREQUAL want)
  message(FATAL_ERROR "good rows: rc ${rc}, ${err}, got:\n${inc}")
endif()

# name|row|words the message must hold
set(bad_cases
  "missing-field|0x41\t0xd05\tArm\tCortex-A55\tlittle\t55\tsource\n|7 fields, not 8"
  "extra-field|0x41\t0xd05\tArm\tCortex-A55\tlittle\t55\t-\tsource\textra\n|9 fields, not 8"
  "unknown-class|0x41\t0xd05\tArm\tCortex-A55\tmiddle\t55\t-\tsource\n|class 'middle'"
  "class-case|0x41\t0xd05\tArm\tCortex-A55\tLittle\t55\t-\tsource\n|class 'Little'"
  "bare-part|0x41\td05\tArm\tCortex-A55\tlittle\t55\t-\tsource\n|part 'd05'"
  "word-cortex|0x41\t0xd05\tArm\tCortex-A55\tlittle\tA55\t-\tsource\n|cortex 'A55'"
  "space-in-core|0x41\t0xd05\tArm\tCortex A55\tlittle\t55\t-\tsource\n|core 'Cortex A55'"
  "empty-core|0x41\t0xd05\tArm\t\tlittle\t55\t-\tsource\n|core ''"
  "twice|${good}${good}|listed twice")
foreach(case IN LISTS bad_cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 rows)
  list(GET fields 2 words)
  convert(${name} "${rows}")
  string(FIND "${err}" "${words}" at)
  if(rc EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "${name}: rc ${rc}, want a failure saying \"${words}\", got: ${err}")
  endif()
endforeach()
