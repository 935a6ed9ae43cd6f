// oal-cpuinfo: shows what the library's CPU description query sees on this device, or on a
// captured tree replayed with --root.
#include <android/log.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "jpeg_oal.h"
#include "support/scoped_paths.h"

namespace {

const char kUsage[] =
    "usage: oal-cpuinfo [--root DIR] [--log] [--version]\n"
    "  --root DIR  read every kernel file below DIR instead of /\n"
    "  --log       show the library's log lines (debug priority) on standard error\n"
    "  --version   print the library's banner\n";

const char* resultName(int32_t rc) {
  switch (rc) {
    case 0: return "ok";
    case VCODEC_CPUINFO_ERR_NO_RECORD: return "VCODEC_CPUINFO_ERR_NO_RECORD";
    case VCODEC_CPUINFO_ERR_TOPOLOGY: return "VCODEC_CPUINFO_ERR_TOPOLOGY";
    case VCODEC_CPUINFO_ERR_OPP_TABLE: return "VCODEC_CPUINFO_ERR_OPP_TABLE";
    case VCODEC_CPUINFO_ERR_CAPACITY: return "VCODEC_CPUINFO_ERR_CAPACITY";
    default: return "unknown result";
  }
}

const char* failedStage(int32_t rc) {
  switch (rc) {
    case VCODEC_CPUINFO_ERR_TOPOLOGY:
      return "the topology stage failed: cputopo/is_big_little, nr_clusters (1 to 4) and the "
             "cluster masks";
    case VCODEC_CPUINFO_ERR_OPP_TABLE:
      return "the operating-point stage failed: a power-manager dump is missing and a cluster's "
             "first CPU has no cpufreq list, or is missing from its own affected_cpus";
    case VCODEC_CPUINFO_ERR_CAPACITY:
      return "the capacity stage failed: a cluster has no CPU whose core model is known";
    default: return "";
  }
}

// "0-3,8" for the CPUs 0..31 of a mask, "none" for an empty one.
std::string cpuList(uint32_t mask) {
  std::string out;
  for (int cpu = 0; cpu < 32; ++cpu) {
    if (((mask >> cpu) & 1u) == 0) continue;
    int last = cpu;
    while (last + 1 < 32 && ((mask >> (last + 1)) & 1u) != 0) ++last;
    if (!out.empty()) out += ",";
    out += std::to_string(cpu);
    if (last > cpu) {
      out += '-';
      out += std::to_string(last);
    }
    cpu = last;
  }
  return out.empty() ? "none" : out;
}

// The model that the ranking uses: that of the cluster's first CPU that gives one.
std::string modelOf(uint32_t mask) {
  for (int32_t cpu = 0; cpu < 32; ++cpu) {
    if (((mask >> cpu) & 1u) == 0) continue;
    const int32_t model = getProcessor(cpu);
    if (model != -1)
      return "Cortex-A" + std::to_string(model) + " (CPU " + std::to_string(cpu) + ")";
  }
  return "unknown";
}

void printRecord(const VCodecCPUInfo& info, bool complete) {
  printf("clusters: %d\nbig.LITTLE flag: %d\n", info.nr_clusters, info.is_big_little);
  const int32_t shown = info.nr_clusters < 0                     ? 0
                        : info.nr_clusters > VCODEC_MAX_CLUSTERS ? VCODEC_MAX_CLUSTERS
                                                                 : info.nr_clusters;
  for (int32_t i = 0; i < shown; ++i) {
    printf("cluster %d:\n", i);
    printf("  CPUs:      %s (mask 0x%08x, %d CPUs)\n", cpuList(info.cpumask[i]).c_str(),
           info.cpumask[i], info.nr_cpus[i]);
    printf("  model:     %s\n", modelOf(info.cpumask[i]).c_str());
    printf("  capacity:  %d\n", info.capacity[i]);
    printf("  operating points (%d):", info.nr_opps[i]);
    const int32_t count = info.nr_opps[i] < 0                    ? 0
                          : info.nr_opps[i] > VCODEC_MAX_OPP_NUM ? VCODEC_MAX_OPP_NUM
                                                                 : info.nr_opps[i];
    for (int32_t j = 0; j < count; ++j) printf(" %d", info.opp_table[i][j]);
    printf("\n");
  }
  if (!complete) printf("(the record is only as far as the stages got)\n");
}

}  // namespace

int main(int argc, char** argv) {
  const char* root = nullptr;
  for (int k = 1; k < argc; ++k) {
    if (strcmp(argv[k], "--root") == 0 && k + 1 < argc) {
      root = argv[++k];
    } else if (strcmp(argv[k], "--log") == 0) {
      // liblog drops debug lines on a Linux host unless the process asks for them.
      __android_log_set_logger(__android_log_stderr_logger);
      __android_log_set_minimum_priority(ANDROID_LOG_DEBUG);
    } else if (strcmp(argv[k], "--version") == 0) {
      return version() >= 0 ? 0 : 1;
    } else if (strcmp(argv[k], "--help") == 0 || strcmp(argv[k], "-h") == 0) {
      fputs(kUsage, stdout);
      return 0;
    } else {
      fputs(kUsage, stderr);
      return 2;
    }
  }

  // A mistyped root would only look like a device without any kernel files.
  struct stat rootStat;
  if (root != nullptr && (stat(root, &rootStat) != 0 || !S_ISDIR(rootStat.st_mode))) {
    fprintf(stderr, "oal-cpuinfo: %s is not a directory\n", root);
    return 2;
  }
  std::unique_ptr<ScopedPaths> rooted;
  if (root != nullptr) rooted = std::make_unique<ScopedPaths>(root);
  printf("root: %s\n", root != nullptr ? root : "/");

  // As a codec does it: negotiate the table, then query and log through it.
  jpeg_oal_funcs oal;
  if (jpeg_queryOAL(JPEG_OAL_VERSION, JPEG_OAL_FUNCS_SIZE, &oal) != 0) {
    fputs("oal-cpuinfo: the library refused the service table\n", stderr);
    return 1;
  }
  VCodecCPUInfo info;
  const int32_t rc = oal.oal_query_cpu_info(&info);
  oal.oal_printlog("oal-cpuinfo: CPU query on %s returned %d\n", root != nullptr ? root : "/", rc);
  printf("result: %d %s\n", rc, resultName(rc));
  if (rc != 0) printf("%s\n", failedStage(rc));
  printRecord(info, rc == 0);
  return rc == 0 ? 0 : 1;
}
