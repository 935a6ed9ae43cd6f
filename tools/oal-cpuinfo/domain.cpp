// SPDX-License-Identifier: Apache-2.0
#include "domain.h"

#include "paths.h"

void addDomainView(Report& report, const SelinuxFacts& facts, const Policy* policy,
                   const std::optional<std::string>& domain) {
  report.selinux = facts;
  report.domain = domain;
  for (FileFact& f : report.files) {
    const auto label = facts.labels.find(f.path);
    if (label == facts.labels.end()) continue;
    f.label = label->second;
    if (policy == nullptr || !domain) continue;
    const Policy::Access access = policy->mayOpenAndRead(*domain, label->second);
    f.allowed = access.allowed;
    f.allow = access.allow;
  }
}

std::vector<AvcDenial> libraryDenials(const SelinuxFacts& facts) {
  std::vector<AvcDenial> out;
  const std::vector<std::string> paths = allPaths();
  for (const AvcDenial& d : facts.avc) {
    if (avcConcerning(d, paths)) out.push_back(d);
  }
  return out;
}
