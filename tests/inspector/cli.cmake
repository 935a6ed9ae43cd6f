# SPDX-License-Identifier: Apache-2.0
# The inspector's command line, one test per scenario of cli_test.sh; the tool runs through the
# emulator in a cross build.
set(oal_cli_scenarios
  version                  VersionAndVPrintTheBanner
  log                      LogWorksBeforeAndAfterTheVerb
  no-verb                  NoVerbMeansShow
  help                     HelpOfEveryVerbListsItsOptionsStatusesAndExamples
  not-taken                OptionAVerbDoesNotTakeExits2
  unknown                  UnknownOptionOrVerbExits2InPlainWords
  refused-root             EmptyOrUnusableRootExits2
  capture-usage            CaptureUsageErrorsExit2
  empty-values             AnEmptyValueIsWrongUsage
  last-wins                AnOptionGivenTwiceKeepsItsLastValue
  grammar                  TextCountsCpusRightAndNamesNoJsonKey
  agree                    HelpCompletionAndManPageAgree
  man                      ManPageRendersWithoutWarnings
  completion               CompletionOffersVerbsOptionsAndFolders
  hostile-bytes            OutputIsSafeOnControlAndStrayBytes
  planted-link             WritersNeverFollowALinkBesideTheirDestination
  full-stdout              AFullStandardOutputExits1InOneLine)
# A sanitized build is not what anyone installs.
if(NOT OAL_SANITIZE)
  list(APPEND oal_cli_scenarios install InstallPutsManPageAndCompletionInPlace)
endif()

while(oal_cli_scenarios)
  list(POP_FRONT oal_cli_scenarios scenario name)
  add_test(NAME OalCpuinfoCli.${name}
           COMMAND ${CMAKE_COMMAND} -E env CMAKE=${CMAKE_COMMAND}
                   bash ${CMAKE_CURRENT_SOURCE_DIR}/cli_test.sh ${scenario} ${PROJECT_SOURCE_DIR}
                   ${PROJECT_BINARY_DIR} -- ${CMAKE_CROSSCOMPILING_EMULATOR}
                   $<TARGET_FILE:oal-cpuinfo>)
endwhile()
