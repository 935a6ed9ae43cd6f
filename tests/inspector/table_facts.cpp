// SPDX-License-Identifier: Apache-2.0
// Checks show --csv and show --table of a tree against explain --json of the same tree: one row
// per CPU that explain describes, each cell the fact explain gives (the cluster and rank from
// the record, the policy from related_cpus, the rest from cpus[] and the kernel's view), and
// cpus[]'s own online, cluster, policy, max_freq, capacity and rank keys the same facts.
//   table_facts TREE -- TOOL...
// Prints the first difference and exits 1; 0 when every cell agrees.
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_output.h"

namespace {

using Json = nlohmann::json;

// getline drops the line feed, and one at the very end adds no empty line: "a\nb\n" gives two. The
// row counts in check() depend on this.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Starts with one empty field, so empty fields are kept: "a,,b" gives three and "" gives one. It
// knows nothing of CSV quotes; a quoted cell with a comma would come apart and show up as a
// difference.
std::vector<std::string> split(const std::string& line, char by) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == by) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// Runs of blanks count as one separator, which removes the table's padding. This works as long as
// a cell is one word, and absent facts are "-" rather than blank.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Strings are taken with get, since dump would put quotes around them; numbers are dumped as they
// are.
std::string orDash(const Json& v) {
  if (v.is_null()) return "-";
  if (v.is_boolean()) return v.get<bool>() ? "yes" : "no";
  return v.is_string() ? v.get<std::string>() : v.dump();
}

// The lowest CPU of a list such as "4 5 6 7" or "0-3".
Json lowest(const Json& list) {
  if (list.is_null()) return nullptr;
  std::string text = list.get<std::string>();
  // The ends of a range are enough to find the minimum: "4-7" becomes "4 7", whose lowest is 4.
  // Without this step the "-7" would be read as a negative number.
  std::replace(text.begin(), text.end(), '-', ' ');
  std::replace(text.begin(), text.end(), ',', ' ');
  std::vector<int> cpus;
  std::istringstream in(text);
  for (int cpu; in >> cpu;) cpus.push_back(cpu);
  // A list without numbers counts as no policy, and orDash then gives "-".
  if (cpus.empty()) return nullptr;
  return *std::min_element(cpus.begin(), cpus.end());
}

bool listed(const std::string& list, int cpu) {
  for (const std::string& item : split(list, ',')) {
    int first = 0;
    int last = 0;
    // The range form is tried first, because "%d" alone would also match the start of "0-1" and
    // take it for CPU 0 only. A single "3" fills one number and falls to the second test.
    if (sscanf(item.c_str(), "%d-%d", &first, &last) == 2) {
      if (cpu >= first && cpu <= last) return true;
    } else if (sscanf(item.c_str(), "%d", &first) == 1 && first == cpu) {
      return true;
    }
  }
  return false;
}

// What each column must say for one CPU, from explain's facts alone.
std::vector<std::string> expected(const Json& report, const Json& c) {
  const int cpu = c["cpu"];
  const Json& clusters = report["record"]["clusters"];
  Json cluster = nullptr;
  Json rank = nullptr;
  // The first cluster whose mask has the CPU wins, and a CPU in none leaves both cluster and rank
  // null.
  for (size_t i = 0; i < clusters.size() && cluster.is_null(); ++i) {
    // The mask has 32 bits, and shifting it by 32 or more is undefined, so the bound is tested
    // first. For CPU 17, 0x30000 >> 17 is 1, so the CPU belongs.
    if (cpu < 32 && ((clusters[i]["cpumask"].get<uint32_t>() >> cpu) & 1u) != 0) {
      cluster = i;
      // A capacity of 0 in the record means not ranked, so the rank stays null and the cell is
      // "-".
      if (clusters[i]["capacity"] != 0) rank = clusters[i]["capacity"];
    }
  }
  Json online = nullptr;
  // No list from the kernel leaves online null, which is "-"; a list that lacks the CPU gives
  // false, which is "no".
  if (!report["kernel"]["online"].is_null()) {
    online = listed(report["kernel"]["online"].get<std::string>(), cpu);
  }
  Json policy = nullptr;
  Json maxFreq = nullptr;
  Json capacity = nullptr;
  for (const Json& k : report["kernel"]["cpus"]) {
    if (k["cpu"] != cpu) continue;
    policy = lowest(k["related_cpus"]);
    maxFreq = k["cpuinfo_max_freq"];
    capacity = k["cpu_capacity"];
  }
  // "Arm Cortex-A55": the vendor's word, then the core's name.
  std::string core = "-";
  if (c["part_name"].is_string()) {
    const std::string name = c["part_name"];
    // For a name without a blank, find gives npos, and npos + 1 wraps to 0, so the whole name is
    // kept.
    core = name.substr(name.find(' ') + 1);
  }
  const int model = c["model"];
  // The order is that of the header in check(), which also picks facts out of this list by index.
  return {std::to_string(cpu),
          orDash(online),
          orDash(cluster),
          orDash(policy),
          orDash(c["part"]),
          core,
          model == -1 ? "-" : std::to_string(model),
          orDash(c["model_from"]),
          orDash(maxFreq),
          orDash(capacity),
          orDash(rank)};
}

// Gives the exit status 1, so that a caller can report and stop in one return statement.
int differ(const std::string& tree, const std::string& what) {
  fprintf(stderr, "FAIL: %s: %s\n", tree.c_str(), what.c_str());
  return 1;
}

std::string joined(const std::vector<std::string>& cells, char by) {
  std::string out;
  for (const std::string& c : cells) out += (out.empty() ? "" : std::string(1, by)) + c;
  return out;
}

// Runs the tool three times on the same tree and compares the outputs. Gives 0 when they agree, 1
// at the first difference and 2 for wrong arguments.
int check(int argc, char** argv) {
  // At least four arguments are needed: the program, the tree, "--" and one word of the tool. The
  // count is tested first, so argv[2] exists when it is read.
  if (argc < 4 || std::string(argv[2]) != "--") {
    fprintf(stderr, "usage: table_facts TREE -- TOOL...\n");
    return 2;
  }
  const std::string tree = argv[1];
  const std::vector<std::string> tool(argv + 3, argv + argc);
  auto with = [&](std::vector<std::string> args) {
    std::vector<std::string> all = tool;
    all.insert(all.end(), args.begin(), args.end());
    return programOutput(all);
  };
  // parse throws on text that is not JSON; main turns that into a failure with exit status 1.
  const Json report = Json::parse(with({"explain", "--json", "--root", tree}));
  const std::vector<std::string> csv = lines(with({"show", "--csv", "--root", tree}));
  const std::vector<std::string> table = lines(with({"show", "--table", "--root", tree}));
  const std::string header =
      "CPU,ONLINE,CLUSTER,POLICY,PART,CORE,MODEL,MODEL_FROM,MAXFREQ,CAPACITY,RANK";
  if (csv.empty() || csv[0] != header) return differ(tree, "the CSV's header is not " + header);
  if (table.empty() || joined(words(table[0]), ',') != header) {
    return differ(tree, "the table's header is not " + header);
  }
  const Json& cpus = report["cpus"];
  // The extra line is the header. The loop below indexes row i + 1 of both outputs without a
  // check, so the counts must agree before it runs.
  if (csv.size() != cpus.size() + 1 || table.size() != cpus.size() + 1) {
    return differ(tree, "not one row per CPU that explain describes");
  }
  // With no CPUs the loop would compare nothing and the tree would pass.
  if (cpus.empty()) return differ(tree, "explain describes no CPU");
  for (size_t i = 0; i < cpus.size(); ++i) {
    const std::vector<std::string> want = expected(report, cpus[i]);
    if (split(csv[i + 1], ',') != want) {
      return differ(
          tree, "CSV row \"" + csv[i + 1] + "\", explain's facts \"" + joined(want, ',') + "\"");
    }
    if (words(table[i + 1]) != want) {
      return differ(tree, "table row \"" + table[i + 1] + "\", explain's facts \"" +
                              joined(want, ' ') + "\"");
    }
    const std::vector<std::string> keys = {orDash(cpus[i]["online"]),   orDash(cpus[i]["cluster"]),
                                           orDash(cpus[i]["policy"]),   orDash(cpus[i]["max_freq"]),
                                           orDash(cpus[i]["capacity"]), orDash(cpus[i]["rank"])};
    // Positions in expected()'s list: 1 online, 2 cluster, 3 policy, 8 maximum frequency, 9
    // capacity, 10 rank. They must follow any change of the columns, in the same order as keys.
    const std::vector<std::string> facts = {want[1], want[2], want[3], want[8], want[9], want[10]};
    if (keys != facts) {
      return differ(tree, "cpus[" + std::to_string(i) + "]'s keys say " + joined(keys, ',') +
                              ", the facts " + joined(facts, ','));
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return check(argc, argv);
  } catch (const std::exception& e) {
    // Output that is not JSON, or a key of another type.
    fprintf(stderr, "FAIL: %s: %s\n", argc > 1 ? argv[1] : "", e.what());
    return 1;
  }
}
