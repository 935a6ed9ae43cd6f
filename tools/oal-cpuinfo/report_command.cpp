// SPDX-License-Identifier: Apache-2.0
// show and explain.
#include <stdio.h>

#include <memory>

#include "capture_archive.h"
#include "commands.h"
#include "domain.h"
#include "explain.h"
#include "jpeg_oal.h"
#include "next_step.h"
#include "output.h"
#include "paths.h"
#include "query_at.h"
#include "scoped_paths.h"
#include "tree.h"

bool selinuxView(const std::string& root, const std::string& domain,
                 std::optional<SelinuxFacts>& facts, std::optional<Policy>& policy) {
  facts = readSelinuxFacts(root);
  if (domain.empty()) return true;
  std::string why;
  if (facts && facts->policy == "captured") policy = readPolicy(root, why);
  if (!policy) {
    fprintf(stderr, "oal-cpuinfo: --domain %s: %s holds no readable policy (%s)\n", domain.c_str(),
            root.empty() ? "/" : root.c_str(),
            !why.empty() ? why.c_str()
            : facts      ? facts->policy.c_str()
                         : "no SELinux facts");
    return false;
  }
  if (!policy->hasDomain(domain)) {
    fprintf(stderr, "oal-cpuinfo: --domain %s: the captured policy has no such domain\n",
            domain.c_str());
    return false;
  }
  return true;
}

int runReport(const std::string& root, bool json, bool explain, const std::string& domain) {
  // An archive is replayed from a private copy, which is then the root.
  const ReplayRoot replay(root);
  if (!replay.ok()) return 2;
  const std::string& tree = replay.dir();
  if (!tree.empty() && !rootIsSafe(tree, allPaths())) return 2;
  std::optional<SelinuxFacts> facts;
  std::optional<Policy> policy;
  if (explain && !selinuxView(tree, domain, facts, policy)) return 2;
  std::unique_ptr<ScopedPaths> rooted;
  if (!tree.empty()) rooted = std::make_unique<ScopedPaths>(tree);
  Report r = explainDevice(tree);
  if (facts) {
    addDomainView(r, *facts, policy ? &*policy : nullptr,
                  domain.empty() ? std::nullopt : std::optional(domain));
  }
  // As a codec does it: the log line goes through the table's slot 0.
  jpeg_oal_funcs oal;
  if (jpeg_queryOAL(JPEG_OAL_VERSION, JPEG_OAL_FUNCS_SIZE, &oal) == 0) {
    oal.oal_printlog("oal-cpuinfo: CPU query on %s returned %d\n",
                     root.empty() ? "/" : root.c_str(), r.result);
  }
  if (explain) r.next = nextStep(r, root);
  if (json) {
    printJson(stdout, r, explain);
  } else {
    printText(stdout, r, root, explain);
  }
  if (r.walk_mismatch) {
    fprintf(stderr,
            "oal-cpuinfo: WARNING: the stages one by one do not end as the query does: %s\n",
            r.walk_mismatch->c_str());
  }
  return r.result == 0 ? 0 : 1;
}
