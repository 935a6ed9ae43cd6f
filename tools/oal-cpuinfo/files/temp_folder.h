// SPDX-License-Identifier: Apache-2.0
// A private folder for the tool's own use, removed with all below it when it goes or a signal
// comes.
#ifndef TOOLS_OAL_CPUINFO_FILES_TEMP_FOLDER_H_
#define TOOLS_OAL_CPUINFO_FILES_TEMP_FOLDER_H_

#include <memory>
#include <string>

class RemovedOnSignal;

// $TMPDIR/oal-cpuinfo-WHAT.XXXXXX (else under /tmp), mode 0700 as mkdtemp makes it.
class TempFolder {
 public:
  explicit TempFolder(const std::string& what);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // "" when it could not be made; errno says why.
  const std::string& path() const { return path_; }
  explicit operator bool() const { return !path_.empty(); }

 private:
  std::string path_;
  std::unique_ptr<RemovedOnSignal> held_;
};

#endif  // TOOLS_OAL_CPUINFO_FILES_TEMP_FOLDER_H_
