// SPDX-License-Identifier: Apache-2.0
// One `adb shell` session: a script (and any files after it) on the shell's standard input, the
// answer framed by a marker that only the phone's shell computes, parsed as it streams, each
// item kept up to its cap, and adb's failures told in one line with adb's own words. The
// session ends at its end marker, or when adb stops or passes a limit of what is in flight (the
// first answer, the open item, the silence between items) or the overall deadline; adb is then
// killed with its process group and reaped.
#ifndef TOOLS_OAL_CPUINFO_PHONE_PHONE_SESSION_H_
#define TOOLS_OAL_CPUINFO_PHONE_PHONE_SESSION_H_

#include <stddef.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

struct PhoneScript {
  std::string text;
  std::string marker;  // computed by the phone's shell, so the script never holds it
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
  size_t base64Bytes(const char* data, size_t size, char* bytes);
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
  unsigned group_ = 0;   // base64 sextets of the open item not yet bytes
  int sextets_ = 0;
  bool padded_ = false;
  int pads_ = 0;  // '=' still to come
  size_t total_ = 0;
};

// The whole answer at once, as a session parses it.
PhoneAnswer readPhoneAnswer(const std::string& output, const std::string& marker,
                            const PhoneLimits& limits = {});

// The input after the script, a piece at a time, so that a large one is never held whole:
// each call fills piece with the next bytes, or returns false at the end.
using PhoneInput = std::function<bool(std::string& piece)>;

// Runs `adb [-s serial] shell` with script.text and then payload on its standard input; the
// stream's form takes the payload a piece at a time as adb reads it.
PhoneAnswer runPhoneSession(const std::optional<std::string>& serial, const PhoneScript& script,
                            const std::string& payload, const PhoneLimits& limits);
PhoneAnswer streamPhoneSession(const std::optional<std::string>& serial, const PhoneScript& script,
                               const PhoneInput& payload, const PhoneLimits& limits);

#endif  // TOOLS_OAL_CPUINFO_PHONE_PHONE_SESSION_H_
