// SPDX-License-Identifier: Apache-2.0
// The frame of a phone session: its script and items written, and its answer read.
#include "phone/frame.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>

#include "files/printable.h"

namespace {

// od's lines are 48 bytes and base64's 76; a marker line holds an id and a read's words.
constexpr size_t kLineCap = 65536;
// More items than any script asks for is an answer no shell gives.
constexpr size_t kItemCap = 100000;
constexpr size_t kIdCap = 64;

// The shell's command that prints words after the marker.
std::string echoed(const std::string& words) { return "echo \"$N " + words + "\""; }

// An item's begin word, in the encoding the shell chose; id is shell text.
std::string beginLine(const std::string& id) {
  return echoed(std::string(kFrameBegin) + "$oal_b " + id) + "\n";
}

// An item's end word with the status that oal_e ends with after the marker, and before it,
// the words on standard error.
std::string endLineWithWords(const std::string& id) {
  return "print -r -- \"$N " + std::string(kFrameItemEnd) + " " + id +
         " ${oal_e##*\"$N\"}\" ${oal_e%\"$N\"*}\n";
}

// The same without the words.
std::string endLine(const std::string& id) {
  return echoed(std::string(kFrameItemEnd) + " " + id + " ${oal_e##*\"$N\"}") + "\n";
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A shell's exit status, 0 to 255; -1 for no number, -2 for a number no shell gives.
int exitStatus(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  if (text.size() > 3) return -2;
  int value = 0;
  for (const char c : text) value = value * 10 + (c - '0');
  return value > 255 ? -2 : value;
}

}  // namespace

std::string itemId(const char* kind, size_t k) { return kind + std::to_string(k); }

void FrameBody::run(const std::string& id, const std::string& command) {
  text_ += "oal_run " + id + " " + command + "\n";
  items_.push_back(id);
}

void FrameBody::runIf(const std::string& condition, const std::string& id,
                      const std::string& command) {
  text_ += "if " + condition + "; then oal_run " + id + " " + command + "; fi\n";
  items_.push_back(id);
}

void FrameBody::read(const std::string& id, size_t cap, int seconds, const std::string& path) {
  text_ += "oal_read " + id + " " + std::to_string(cap) + " " + std::to_string(seconds) + " " +
           path + "\n";
  items_.push_back(id);
}

void FrameBody::readEach(const char* kind, size_t count, size_t cap, int seconds) {
  text_ += "oal_k=0\nfor oal_p\ndo\noal_read " + std::string(kind) + "$oal_k " +
           std::to_string(cap) + " " + std::to_string(seconds) +
           " \"$oal_p\"\noal_k=$((oal_k+1))\ndone\n";
  for (size_t k = 0; k < count; ++k) items_.push_back(itemId(kind, k));
}

void FrameBody::runTimedInBase64(const std::string& id, int seconds, const std::string& command) {
  text_ += beginLine(id) + "oal_e=$( { { $oal_t ${oal_t:+" + std::to_string(seconds) + "} " +
           command + " 2>&4; echo \"$N$?\" >&4; } | base64 >&3; } 4>&1 )\n" + endLineWithWords(id);
  items_.push_back(id);
}

PhoneScript phoneSessionScript(const std::string& body, int factor1, int factor2, bool readsInput) {
  PhoneScript script;
  script.marker = "@" + std::to_string(int64_t{factor1} * factor2);
  const std::string encoding = std::string(kFrameEncoding) + " ";
  // Names are the script's own, clear of the aliases of Android's mkshrc.
  script.text =
      "{\n"
      "set -f\n"
      "N=@$((" +
      std::to_string(factor1) + "*" + std::to_string(factor2) +
      "))\n"
      "exec 3>&1\n" +
      echoed(kFrameVersion) +
      " >&2\n"
      "oal_t=\n"
      "if command -v timeout >/dev/null 2>&1; then oal_t=timeout; fi\n"
      // toybox 0.8.9's timeout puts its command in a process group of its own, and when the
      // command ends before fork returns there, waits on its own group, finds no child and
      // exits 127 without a word. With --foreground both stay in one group.
      "if [ -n \"$oal_t\" ] && timeout --foreground 10 true >/dev/null 2>&1; then\n"
      "oal_t='timeout --foreground'\n"
      "fi\n"
      "oal_b=\n"
      "if command -v base64 >/dev/null 2>&1 && command -v head >/dev/null 2>&1; then oal_b=" +
      kFrameBase64 +
      "; fi\n"
      "if [ -n \"$oal_b\" ]; then " +
      echoed(encoding + kEncodingBase64) + "; else " + echoed(encoding + kEncodingOd) +
      "; fi\n"
      "oal_code() {\n"
      "if [ -n \"$oal_b\" ]; then base64; else od -An -v -tx1; fi\n"
      "}\n"
      // The read alone is timed and its status and words kept; base64 only spells what came.
      "oal_read() {\n"
      "if [ -d \"$4\" ]; then " +
      echoed(std::string(kFrameDirectory) + " $1") + "; return; fi\n" + beginLine("$1") +
      "if [ -n \"$oal_b\" ]; then\n"
      // One process fewer than a group before the pipe: mksh keeps each element's status.
      "oal_e=$( { $oal_t ${oal_t:+$3} head -c $2 \"$4\" 2>&4 | base64 >&3; "
      "echo \"$N${PIPESTATUS[0]}\"; } 4>&1 )\n"
      "else\n"
      "oal_e=$( { $oal_t ${oal_t:+$3} od -An -v -tx1 -N $2 \"$4\" >&3; echo \"$N$?\"; } 2>&1 )\n"
      "fi\n" +
      endLineWithWords("$1") +
      "}\n"
      "oal_run() {\n" +
      beginLine("$1") +
      "oal_e=$( { { shift; \"$@\" 2>/dev/null; echo \"$N$?\" >&4; } | oal_code >&3; } 4>&1 )\n" +
      endLine("$1") + "}\n" + body + echoed(kFrameEnd) +
      "\n"
      "exit 0\n"
      "}" +
      (readsInput ? "\n" : " </dev/null\n");
  return script;
}

PhoneScript phoneSessionScript(const FrameBody& body, int factor1, int factor2, bool readsInput) {
  PhoneScript script = phoneSessionScript(body.text(), factor1, factor2, readsInput);
  script.items = body.items();
  return script;
}

std::pair<int, int> phoneMarkerFactors() {
  std::random_device random;
  std::uniform_int_distribution<int> factor(10000, 46000);
  return {factor(random), factor(random)};
}

PhoneLimits PhoneLimits::fromEnvironment(PhoneLimits limits) {
  for (const auto& [name, value] : {std::pair{"OAL_CPUINFO_ADB_DEADLINE", &limits.deadline_seconds},
                                    std::pair{"OAL_CPUINFO_ADB_IDLE", &limits.wait_seconds}}) {
    const char* text = getenv(name);
    if (text == nullptr || *text == '\0') continue;
    char* end = nullptr;
    const double parsed = strtod(text, &end);
    if (*end == '\0' && isfinite(parsed) && parsed > 0) *value = parsed;
  }
  return limits;
}

PhoneLimits PhoneLimits::fromEnvironment() { return fromEnvironment(PhoneLimits{}); }

size_t PhoneLimits::capOf(const std::string& id) const {
  const auto it = caps.find(id);
  return it == caps.end() ? default_cap : it->second;
}

double PhoneLimits::timeoutOf(const std::string& id) const {
  const auto it = timeouts.find(id);
  return it == timeouts.end() ? item_seconds : it->second;
}

PhoneAnswerParser::PhoneAnswerParser(std::string marker, const PhoneLimits& limits)
    : marker_(std::move(marker) + " "), limits_(limits) {}

void PhoneAnswerParser::feed(const char* data, size_t size) {
  while (size > 0) {
    const char* newline = static_cast<const char*>(memchr(data, '\n', size));
    const size_t part = newline == nullptr ? size : size_t(newline - data);
    // A whole line in data is parsed where it lies; a piece waits in pending_, up to the bound.
    if (newline != nullptr && pending_.empty() && !overlong_) {
      line(data, part, false);
    } else {
      const size_t room = kLineCap - pending_.size();
      pending_.append(data, std::min(part, room));
      if (part > room) overlong_ = true;
      if (newline != nullptr) {
        line(pending_.data(), pending_.size(), overlong_);
        pending_.clear();
        overlong_ = false;
      }
    }
    if (newline == nullptr) return;
    data += part + 1;
    size -= part + 1;
  }
}

PhoneAnswer PhoneAnswerParser::finish() {
  if (!pending_.empty() || overlong_) line(pending_.data(), pending_.size(), overlong_);
  pending_.clear();
  overlong_ = false;
  return std::move(answer_);
}

void PhoneAnswerParser::line(const char* data, size_t size, bool overlong) {
  if (answer_.stop != PhoneStop::kNone) return;
  // Old adb over a pty ends each line with CR LF (a line editor may add more CRs); no CR is
  // part of what the phone said.
  while (size > 0 && data[size - 1] == '\r') --size;
  // A pty echoes the payload as it arrives, so its echo may lead the phone's line; neither
  // the payload's base64 nor the script's text holds the marker.
  const char* at =
      overlong ? nullptr
               : static_cast<const char*>(memmem(data, size, marker_.data(), marker_.size()));
  if (at != nullptr) {
    answered_ = true;
    const size_t skip = size_t(at - data) + marker_.size();
    marked(std::string(data + skip, size - skip));
    return;
  }
  // Between b and e only the encoding's text; elsewhere echo, prompts and the like.
  if (open_ == nullptr) return;
  if (overlong) {
    open_->garbled = true;
    return;
  }
  // Base64 gives at most 3 bytes for 4 characters, hex 1 for 2.
  char bytes[kLineCap / 4 * 3 + 3];
  size_t count = 0;
  if (base64_) {
    count = decoder_.decode(data, size, bytes);
    if (decoder_.garbled()) open_->garbled = true;
  } else {
    count = hexBytes(data, size, bytes);
  }
  keep(bytes, count);
}

// od's hex, " 7f 45 4c"; a line with anything else garbles the item and gives nothing.
size_t PhoneAnswerParser::hexBytes(const char* data, size_t size, char* bytes) {
  size_t count = 0;
  size_t k = 0;
  while (k < size) {
    if (data[k] == ' ') {
      ++k;
      continue;
    }
    const int high = k + 1 < size ? hexDigit(data[k]) : -1;
    const int low = high >= 0 ? hexDigit(data[k + 1]) : -1;
    if (low < 0 || (k + 2 < size && data[k + 2] != ' ')) {
      open_->garbled = true;
      return 0;
    }
    bytes[count++] = char(high * 16 + low);
    k += 2;
  }
  return count;
}

void PhoneAnswerParser::keep(const char* data, size_t size) {
  if (open_->too_large || size == 0) return;
  const size_t cap =
      std::min(limits_.capOf(openId_), open_->bytes.size() + (limits_.total_cap - total_));
  const size_t take = std::min(size, cap - std::min(cap, open_->bytes.size()));
  open_->bytes.append(data, take);
  total_ += take;
  if (take < size) open_->too_large = true;
}

void PhoneAnswerParser::endItem() {
  if (open_ != nullptr && base64_ && decoder_.partial()) open_->garbled = true;
  open_ = nullptr;
  decoder_.reset();
}

void PhoneAnswerParser::marked(const std::string& rest) {
  if (rest == kFrameVersion) {
    ran_ = true;
    return;
  }
  if (rest == kFrameEnd) {
    endItem();
    answer_.ended = true;
    return;
  }
  const size_t space = rest.find(' ');
  if (space == std::string::npos) return;
  const std::string kind = rest.substr(0, space);
  std::string id = rest.substr(space + 1);
  std::string tail;
  if (const size_t more = id.find(' '); more != std::string::npos) {
    tail = id.substr(more + 1);
    id.resize(more);
  }
  if (kind == kFrameEncoding) {
    answer_.encoding = id;
  } else if (kind == kFrameDirectory || kind == kFrameBegin ||
             kind == std::string(kFrameBegin) + kFrameBase64) {
    begin(kind, id);
  } else if (kind == kFrameItemEnd && open_ != nullptr && id == openId_) {
    end(id, tail);
  }
}

void PhoneAnswerParser::begin(const std::string& kind, const std::string& id) {
  endItem();
  auto found = answer_.items.find(id);
  if (found == answer_.items.end()) {
    if (answer_.items.size() >= kItemCap || id.size() > kIdCap) {
      answer_.stop = PhoneStop::kMalformed;
      answer_.reason = "the phone's answer holds more items than the script asks for";
      return;
    }
    found = answer_.items.emplace(id, PhoneItem{}).first;
  }
  total_ -= found->second.bytes.size();
  found->second = PhoneItem{};
  if (kind == kFrameDirectory) {
    found->second.directory = true;
    return;
  }
  open_ = &found->second;
  openId_ = id;
  ++begins_;
  base64_ = kind != kFrameBegin;
}

void PhoneAnswerParser::end(const std::string& id, const std::string& tail) {
  const size_t space = tail.find(' ');
  const std::string number = tail.substr(0, space);
  const int status = exitStatus(number);
  if (status == -2) {
    answer_.stop = PhoneStop::kMalformed;
    answer_.reason = "the phone's answer gives " + printable(id.substr(0, 64)) +
                     " an exit status no shell gives: " + printable(number.substr(0, 64));
    return;
  }
  open_->status = status;
  open_->error = space == std::string::npos ? std::string() : tail.substr(space + 1);
  endItem();
}

PhoneAnswer readPhoneAnswer(const std::string& output, const std::string& marker,
                            const PhoneLimits& limits) {
  PhoneAnswerParser parser(marker, limits);
  parser.feed(output.data(), output.size());
  return parser.finish();
}
