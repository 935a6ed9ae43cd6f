// SPDX-License-Identifier: Apache-2.0
// The frame of a phone session's answer: the words the script's shell prints after the marker
// and the ids of the items it asks for, the writer of a session's script and its items, and the
// reader of the answer, all from the same names.
#ifndef TOOLS_OAL_CPUINFO_PHONE_FRAME_H_
#define TOOLS_OAL_CPUINFO_PHONE_FRAME_H_

#include <stddef.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "phone/base64.h"

// The words after the marker: the script's first line, the encoding it chose, an item's begin
// (od's hex, or kFrameBegin and kFrameBase64 for base64), a folder, an item's end with its exit
// status and words, and the script's end.
inline constexpr char kFrameVersion[] = "v2";
inline constexpr char kFrameEncoding[] = "encoding";
inline constexpr char kFrameBegin[] = "b";
inline constexpr char kFrameBase64[] = "64";
inline constexpr char kFrameDirectory[] = "d";
inline constexpr char kFrameItemEnd[] = "e";
inline constexpr char kFrameEnd[] = "end";
inline constexpr char kEncodingBase64[] = "base64";
inline constexpr char kEncodingOd[] = "od";

// capture's items: each file of the list by its index, the policy, the SELinux commands (ls -Z,
// getenforce, id -Z, ps -Z, logcat), each identity field by its index, each CPU's device-tree
// node, and online, offline and present at the start and at the end.
inline constexpr char kItemFile[] = "f";
inline constexpr char kItemPolicy[] = "P";
inline constexpr char kItemLabels[] = "L";
inline constexpr char kItemEnforce[] = "E";
inline constexpr char kItemContext[] = "C";
inline constexpr char kItemProcesses[] = "S";
inline constexpr char kItemAvc[] = "A";
inline constexpr char kItemIdentity[] = "i";
inline constexpr char kItemNode[] = "n";
inline constexpr char kItemHotplugStart[] = "s";
inline constexpr char kItemHotplugEnd[] = "z";
// verify's: the phone's ABI and ABI list, the domain, the folder the probe runs from, and the
// probe's answer.
inline constexpr char kItemAbi[] = "a";
inline constexpr char kItemAbiList[] = "l";
inline constexpr char kItemDomain[] = "z";
inline constexpr char kItemFolder[] = "w";
inline constexpr char kItemProbe[] = "p";

// The id of the k-th item of a kind: "f3".
std::string itemId(const char* kind, size_t k);

// A session's body, item by item, and the ids of the items it asks for, in its order.
class FrameBody {
 public:
  // Shell that asks for no item.
  void shell(const std::string& text) { text_ += text; }
  // COMMAND's output and exit status.
  void run(const std::string& id, const std::string& command);
  // The same, only when the shell's condition holds.
  void runIf(const std::string& condition, const std::string& id, const std::string& command);
  // At most cap bytes of path (shell text, quoted as it needs), read under timeout seconds.
  void read(const std::string& id, size_t cap, int seconds, const std::string& path);
  // Each positional parameter read as kind and its index from 0, count of them.
  void readEach(const char* kind, size_t count, size_t cap, int seconds);
  // COMMAND's output in base64 and its exit status and words on standard error, under timeout
  // seconds; only where the phone has base64.
  void runTimedInBase64(const std::string& id, int seconds, const std::string& command);

  const std::string& text() const { return text_; }
  const std::vector<std::string>& items() const { return items_; }

 private:
  std::string text_;
  std::vector<std::string> items_;
};

struct PhoneScript {
  std::string text;
  std::string marker;              // computed by the phone's shell, so the script never holds it
  std::vector<std::string> items;  // the ids the body asks for, when built by a FrameBody
};

// A session's script: body runs inside one compound command, read whole before it runs (on a
// pty every echo of it comes first), after these shell functions:
//   oal_read ID CAP SECONDS PATH  a folder ("d"), or at most CAP bytes of PATH read under
//                                 toybox timeout SECONDS, with the read's exit status and words
//   oal_run ID COMMAND...         COMMAND's output and exit status
// The bytes go through toybox base64 where the phone has it, else od's hex. With readsInput
// the body may read what follows the script on standard input (mksh reads a script from a
// pipe no further than the command it runs, so the payload is left for the body, and the
// frame exits before the shell could read any rest as commands); without it, it reads nothing.
// factor1 and factor2 make the marker, and are best random and below 46340.
PhoneScript phoneSessionScript(const std::string& body, int factor1, int factor2, bool readsInput);
PhoneScript phoneSessionScript(const FrameBody& body, int factor1, int factor2, bool readsInput);

// Two random factors for a marker.
std::pair<int, int> phoneMarkerFactors();

struct PhoneItem {
  bool directory = false;
  bool garbled = false;    // a line of its bytes was not the encoding's
  bool too_large = false;  // more than its cap came: bytes holds the cap's first bytes
  int status = -1;         // the exit status of its read, or of the command
  std::string error;       // the read's error text, on one line
  std::string bytes;
};

enum class PhoneStop {
  kNone,          // the script ran to its end
  kUnreachable,   // the script never ran: adb cannot reach the phone
  kStoppedEarly,  // the script ran but stopped before its end
  kTimedOut,      // past the overall deadline
  kNoAnswer,      // no framed line from the phone within the wait of the start
  kItemTimedOut,  // an item open past its own timeout and the wait after its begin word
  kNoProgress,    // nothing sent or received for the wait, between items
  kMalformed,     // an answer that no shell gives
};

struct PhoneAnswer {
  bool ended = false;    // the script ran to its end
  std::string encoding;  // "base64" or "od", as the phone's shell chose; "" when not said
  std::map<std::string, PhoneItem> items;  // by the script's ids
  PhoneStop stop = PhoneStop::kNone;
  std::string reason;  // one line, adb's words escaped, when the session did not end
};

struct PhoneLimits {
  double deadline_seconds = 900;  // the whole session, whatever comes
  // How long the session waits for the phone's first framed line, for anything between items,
  // and past an item's own timeout, however its bytes trickle.
  double wait_seconds = 30;
  double item_seconds = 30;                // an item's own timeout, unless timeouts names it
  std::map<std::string, double> timeouts;  // by item id, over item_seconds
  size_t default_cap = size_t{1} << 20;
  std::map<std::string, size_t> caps;    // by item id, over default_cap
  size_t total_cap = size_t{160} << 20;  // all items together
  size_t stderr_cap = 16384;

  // limits, with OAL_CPUINFO_ADB_DEADLINE (the deadline) and OAL_CPUINFO_ADB_IDLE (the wait),
  // in seconds, over them.
  static PhoneLimits fromEnvironment(PhoneLimits limits);
  static PhoneLimits fromEnvironment();  // over the defaults
  size_t capOf(const std::string& id) const;
  double timeoutOf(const std::string& id) const;
};

// The answer from adb's standard output, fed as it comes.
class PhoneAnswerParser {
 public:
  PhoneAnswerParser(std::string marker, const PhoneLimits& limits);
  void feed(const char* data, size_t size);
  // Whether the script's first line came on standard output (a pty merges standard error).
  bool ran() const { return ran_; }
  // Whether any framed line came.
  bool answered() const { return answered_; }
  // The begin words so far, and the item still open after the last of them, if any.
  unsigned begins() const { return begins_; }
  const std::string* openItem() const { return open_ == nullptr ? nullptr : &openId_; }
  // Whether the answer is one no shell gives; the session then stops.
  bool failed() const { return answer_.stop != PhoneStop::kNone; }
  // Ends a last line without LF, and gives the answer.
  PhoneAnswer finish();

 private:
  void line(const char* data, size_t size, bool overlong);
  void marked(const std::string& rest);
  void begin(const std::string& kind, const std::string& id);
  void end(const std::string& id, const std::string& tail);
  size_t hexBytes(const char* data, size_t size, char* bytes);
  void keep(const char* data, size_t size);
  void endItem();

  std::string marker_;
  const PhoneLimits& limits_;
  PhoneAnswer answer_;
  std::string pending_;  // a line not yet ended, at most a line's bound
  bool overlong_ = false;
  bool ran_ = false;
  bool answered_ = false;
  unsigned begins_ = 0;
  PhoneItem* open_ = nullptr;
  std::string openId_;
  bool base64_ = false;  // the open item's encoding
  Base64Decoder decoder_;
  size_t total_ = 0;
};

// The whole answer at once, as a session parses it.
PhoneAnswer readPhoneAnswer(const std::string& output, const std::string& marker,
                            const PhoneLimits& limits = {});

#endif  // TOOLS_OAL_CPUINFO_PHONE_FRAME_H_
