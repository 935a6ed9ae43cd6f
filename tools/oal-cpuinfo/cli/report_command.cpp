// SPDX-License-Identifier: Apache-2.0
// show and explain.
#include <stdio.h>

#include <memory>

#include "cli/commands.h"
#include "cli/query_at.h"
#include "facts/explain.h"
#include "facts/next_step.h"
#include "files/printable.h"
#include "jpeg_oal.h"
#include "plan/overlay_list.h"
#include "print/output.h"
#include "scoped_paths.h"
#include "selinux/domain.h"

// The capture's SELinux facts, and the policy to ask: the one given, else with a domain the
// capture's. False (after saying why, naming the root as the user gave it) when the domain
// cannot be asked about.
bool selinuxView(const std::string& tree, const std::string& shown, const std::string& domain,
                 const std::string& given, std::optional<SelinuxFacts>& facts,
                 std::optional<Policy>& policy) {
  facts = readSelinuxFacts(tree);
  if (!given.empty()) {
    if (!facts) facts = SelinuxFacts{};
    facts->policy = "given";
  }
  if (domain.empty() && given.empty()) return true;
  std::string message;
  policy = policyFor(tree, shown, domain, given, message);
  if (!message.empty()) fprintf(stderr, "oal-cpuinfo: %s\n", printable(message).c_str());
  return message.empty();
}

namespace {

// The same query again, as the domain would run it: the files its policy refuses fail.
void addDomainRun(Report& r, const std::string& tree, const SelinuxFacts& facts,
                  const Policy& policy, const std::string& domain) {
  Report run = explainDevice(tree, refusedTo(facts, policy, domain));
  markOverlay(run, tree);
  addDomainView(run, facts, &policy, domain, tree);
  r.as_domain = std::make_shared<const DomainRun>(domainRun(domain, std::move(run), r));
}

// A run whose stages one by one do not end as the query does, said on standard error.
void warnOfMismatches(const Report& r) {
  for (const Report* run :
       {static_cast<const Report*>(&r), r.as_domain ? &r.as_domain->report : nullptr}) {
    if (run == nullptr || !run->walk_mismatch) continue;
    fprintf(stderr,
            "oal-cpuinfo: WARNING: the stages one by one do not end as the query does: %s\n",
            run->walk_mismatch->c_str());
  }
}

// show or explain on tree, made ready from root; the verb's exit status.
int reportOn(const std::string& tree, const std::string& root, bool json, bool explain,
             const std::string& domain, const std::string& policyFile) {
  std::optional<SelinuxFacts> facts;
  std::optional<Policy> policy;
  if (explain && !selinuxView(tree, root, domain, policyFile, facts, policy)) return 2;
  const std::optional<std::string> asked = domain.empty() ? std::nullopt : std::optional(domain);
  std::unique_ptr<ScopedPaths> rooted;
  if (!tree.empty()) rooted = std::make_unique<ScopedPaths>(tree);
  Report r = explainDevice(tree);
  markOverlay(r, tree);
  if (facts) addDomainView(r, *facts, policy ? &*policy : nullptr, asked, tree);
  if (policy && asked) addDomainRun(r, tree, *facts, *policy, domain);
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
  warnOfMismatches(r);

  // With a domain, the answer is the query as that domain runs it.
  const int32_t result = r.as_domain ? r.as_domain->report.result : r.result;
  return result == 0 ? 0 : 1;
}

}  // namespace

int runReport(const std::string& root, bool json, bool explain, const std::string& domain,
              const std::string& policyFile) {
  return atRoot(root, [&](const std::string& tree) {
    return reportOn(tree, root, json, explain, domain, policyFile);
  });
}
