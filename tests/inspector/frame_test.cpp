// SPDX-License-Identifier: Apache-2.0
#include "phone/frame.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "capture/capture.h"
#include "capture/capture_archive.h"
#include "facts/paths.h"
#include "facts/report.h"
#include "phone/verify.h"
#include "support/temp_tree.h"

namespace {

std::string everyByte() {
  std::string out;
  for (int i = 0; i < 256; ++i) out += char(i);
  return out;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The ids of an answer and of the items a script asked for, each once.
std::set<std::string> answered(const PhoneAnswer& answer) {
  std::set<std::string> ids;
  for (const auto& [id, item] : answer.items) ids.insert(id);
  return ids;
}
std::set<std::string> asked(const PhoneScript& script, bool& once) {
  std::set<std::string> ids(script.items.begin(), script.items.end());
  once = ids.size() == script.items.size();
  return ids;
}

// A session's own script on the stand-in phone (tools/standin-adb: mksh and toybox as
// /system/bin, the tree at /sys and /proc): every item the writer asked for is read back by its
// id, with its status and bytes, and no other.
class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (system("{ command -v mksh && command -v toybox; } >/dev/null 2>&1") != 0 ||
        system("bwrap --unshare-user --uid 2000 --gid 2000 --ro-bind / / true 2>/dev/null") != 0) {
      GTEST_SKIP() << "no mksh, toybox or user namespace for the stand-in phone";
    }
    path_ = getenv("PATH");
    setenv("PATH", (std::string(OAL_TEST_DATA_DIR) + "/../../tools/standin-adb:" + path_).c_str(),
           1);
    setenv("FAKE_ADB_ROOT", (tree_.root() + "/phone").c_str(), 1);
    setenv("FAKE_ADB_DATA", (tree_.root() + "/data").c_str(), 1);
    setenv("FAKE_ADB_ABI", "x86_64", 1);
    ASSERT_EQ(0, mkdir((tree_.root() + "/data").c_str(), 0755));
  }
  void TearDown() override {
    if (path_.empty()) return;
    setenv("PATH", path_.c_str(), 1);
    for (const char* name : {"FAKE_ADB_ROOT", "FAKE_ADB_DATA", "FAKE_ADB_ABI"}) unsetenv(name);
  }
  // A file of the phone, at its path on the phone.
  void phoneFile(const std::string& path, const std::string& bytes) {
    tree_.write("phone" + path, bytes);
  }
  std::string onPhone(const std::string& path) const { return tree_.root() + "/phone" + path; }

  TempTree tree_;
  std::string path_;
};

TEST_F(FrameTest, ReadsBackEveryItemOfACapture) {
  const std::vector<std::string> paths = allPaths();
  ASSERT_GE(paths.size(), 3u);
  phoneFile(kCpuRoot + "online", "0-3\n");
  phoneFile(kCpuRoot + "present", "0-7\n");
  phoneFile(kCpuRoot + "offline", "");
  phoneFile("/proc/cpuinfo", "processor\t: 0\n");
  phoneFile(kPolicyPath, everyByte());
  phoneFile(paths[0], everyByte() + "\n");
  phoneFile(paths[1] + "/inner", "a folder where a file was\n");
  phoneFile("/sys/firmware/devicetree/base/cpus/cpu@0/reg", "");
  const std::string node = "../../../../firmware/devicetree/base/cpus/cpu@0";
  phoneFile(kCpuRoot + "cpu0/x", "");
  ASSERT_EQ(0, symlink(node.c_str(), onPhone(kCpuRoot + "cpu0/of_node").c_str()));

  const PhoneScript script = phoneScript(paths, 12345, 6789);
  PhoneLimits limits;
  limits.default_cap = size_t{64} << 20;
  const PhoneAnswer a = runPhoneSession(std::nullopt, script, "", limits);
  ASSERT_TRUE(a.ended) << a.reason;
  EXPECT_EQ(kEncodingBase64, a.encoding);
  bool once = false;
  EXPECT_EQ(asked(script, once), answered(a));
  EXPECT_TRUE(once);
  const size_t commands = 5 + std::size(kIdentityFields) + VCODEC_MAX_CPUS;
  EXPECT_EQ(paths.size() + 1 + 6 + commands, script.items.size());

  // Each read, by what the phone holds at its path.
  std::map<std::string, std::string> reads{{kItemPolicy, kPolicyPath}};
  for (size_t k = 0; k < paths.size(); ++k) reads[itemId(kItemFile, k)] = paths[k];
  const char* const hotplug[] = {"online", "offline", "present"};
  for (size_t k = 0; k < 3; ++k) {
    reads[itemId(kItemHotplugStart, k)] = kCpuRoot + hotplug[k];
    reads[itemId(kItemHotplugEnd, k)] = kCpuRoot + hotplug[k];
  }
  for (const auto& [id, path] : reads) {
    SCOPED_TRACE(path);
    SCOPED_TRACE(id);
    const auto found = a.items.find(id);
    ASSERT_NE(a.items.end(), found);
    const PhoneItem& item = found->second;
    EXPECT_FALSE(item.garbled);
    struct stat st;
    // Only /sys and /proc are the tree's; elsewhere the phone has what it has.
    const bool ours = path.rfind("/sys/", 0) == 0 || path.rfind("/proc/", 0) == 0;
    if (!ours) {
      EXPECT_TRUE(item.directory || item.status >= 0);
    } else if (stat(onPhone(path).c_str(), &st) != 0) {
      EXPECT_NE(0, item.status);
      EXPECT_NE(std::string::npos, item.error.find("No such file")) << item.error;
    } else if (S_ISDIR(st.st_mode)) {
      EXPECT_TRUE(item.directory);
    } else {
      EXPECT_EQ(0, item.status) << item.error;
      EXPECT_EQ(fileText(onPhone(path)), item.bytes);
    }
  }
  EXPECT_EQ(everyByte(), a.items.at(kItemPolicy).bytes);
  EXPECT_TRUE(a.items.at(itemId(kItemFile, 1)).directory);

  // Each command, by what the stand-in phone answers.
  EXPECT_EQ("Enforcing\n", a.items.at(kItemEnforce).bytes);
  EXPECT_EQ("u:r:shell:s0\n", a.items.at(kItemContext).bytes);
  EXPECT_EQ("Pixel 8\n", a.items.at(itemId(kItemIdentity, 0)).bytes);
  EXPECT_EQ(node + "\n", a.items.at(itemId(kItemNode, 0)).bytes);
  EXPECT_EQ(0, a.items.at(itemId(kItemNode, 0)).status);
  EXPECT_NE(0, a.items.at(itemId(kItemNode, 1)).status);
  for (const char* id : {kItemEnforce, kItemContext, kItemProcesses, kItemAvc}) {
    EXPECT_EQ(0, a.items.at(id).status) << id;
  }
  // ls -Z fails for the paths the phone lacks, and labels the rest.
  EXPECT_EQ(1, a.items.at(kItemLabels).status);
  EXPECT_NE(std::string::npos, a.items.at(kItemLabels).bytes.find(" " + kCpuRoot + "online\n"))
      << a.items.at(kItemLabels).bytes;
}

TEST_F(FrameTest, ReadsBackEveryItemOfAVerify) {
  // A probe that gives the kit's file back, says why on standard error and fails.
  tree_.write("probe", "#!/system/bin/sh\ncat \"$2/proc/cpuinfo\"\necho no record >&2\nexit 3\n");
  VerifyKit kit;
  kit.files = {{"/proc/cpuinfo", everyByte()}};
  const int fd = open((tree_.root() + "/probe").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const PhoneScript script =
      phoneSessionScript(verifyScriptBody({"/proc/cpuinfo"}, {"x86_64"}), 12345, 6789, true);
  const PhoneAnswer a = streamPhoneSession(std::nullopt, script, verifyPayload(fd, &kit), {});
  close(fd);
  ASSERT_TRUE(a.ended) << a.reason;
  bool once = false;
  EXPECT_EQ(asked(script, once), answered(a));
  EXPECT_TRUE(once);
  EXPECT_EQ((std::set<std::string>{kItemAbi, kItemAbiList, kItemDomain, kItemFolder, kItemProbe}),
            answered(a));
  EXPECT_EQ("x86_64\n", a.items.at(kItemAbi).bytes);
  EXPECT_EQ("arm64-v8a,armeabi-v7a,armeabi\n", a.items.at(kItemAbiList).bytes);
  EXPECT_EQ("u:r:shell:s0\n", a.items.at(kItemDomain).bytes);
  EXPECT_EQ(0, a.items.at(kItemFolder).bytes.rfind("/data/local/tmp/oal-verify.", 0));
  const PhoneItem& probe = a.items.at(kItemProbe);
  EXPECT_EQ(everyByte(), probe.bytes);
  EXPECT_EQ(3, probe.status);
  EXPECT_EQ("no record", probe.error);
  for (const auto& [id, item] : a.items) {
    EXPECT_FALSE(item.garbled) << id;
    if (id != kItemProbe) {
      EXPECT_EQ(0, item.status) << id;
    }
  }
  // The folder it ran from is gone with the session.
  EXPECT_EQ(0, rmdir((tree_.root() + "/data").c_str())) << "the phone kept its folder";
}

}  // namespace
