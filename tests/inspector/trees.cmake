# SPDX-License-Identifier: Apache-2.0
# The program on trees and folders that are bad input, one test a case of inspector_test.sh
# (its header says what each one checks). A case that the machine cannot set up exits 77.
set(oal_tree_cases
  RefusesBadRoots=bad-roots
  RefusesACaptureFolderThatIsNotEmptyOrAnArchiveThatExists=refused-dir
  CapturesIntoAnEmptyFolder=empty-dir
  ListsFolderAndNullEntries=folder-entries
  ReportsAdbFailuresInAdbsWords=adb-failures
  ListsAFileThePhoneDenies=adb-denial
  GivesTheSameFilesOverAPtyAndCrLf=adb-line-ends
  CapsAPhonesFilesButNotItsPolicy=adb-cap
  ListsABlockingFileAsTimedOut=adb-fifo
  GathersThePhonesSelinuxFacts=adb-selinux
  RecordsWhatThePhoneSaysItIsWhateverItSays=adb-identity
  ListsAHotplugDuringTheCapture=adb-hotplug
  EndsAMisbehavingAdbSessionWithinItsLimits=adb-misbehaving
  CutsSelinuxFilesAtALineToReplaysCap=adb-selinux-cap
  RefusesALinkToNothingAsTheDestination=dest-links
  ListsAPathThroughAFileAsMissing=enotdir
  RefusesHostileArchives=hostile-archive
  PlanChecksItsDestinationsAndWrites=plan-destinations
  PathsListsEveryFileOnce=paths
  RefusesAFifoInTheTree=fifo
  RefusesADeviceInTheTree=device
  NeverFollowsALinkOutOfTheTree=links-out
  FollowsLinksInsideTheTree=links-inside
  LeavesOutAFileOverTheCap=sizes
  ListsDenialsAsAUserWithoutPrivileges=unprivileged
  ReplaysFilesDeniedAtCaptureAsDenied=refused-replay
  ExplainsALargeCpuinfo=large-cpuinfo)
foreach(case IN LISTS oal_tree_cases)
  string(REPLACE "=" ";" case ${case})
  list(GET case 0 name)
  list(GET case 1 mode)
  add_test(NAME OalCpuinfo.${name}
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/inspector_test.sh ${mode} ${oal_devices}
                   -- ${oal_tool})
  set_tests_properties(OalCpuinfo.${name} PROPERTIES SKIP_RETURN_CODE 77)
endforeach()

# One table: each writing verb at the root, inside it, around it, at a link to nothing and at a
# fine place.
add_test(NAME OalCpuinfo.EveryVerbRefusesItsDestinationByOneRule
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/destination_test.sh ${oal_devices} -- ${oal_tool})
