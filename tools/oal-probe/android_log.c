/* SPDX-License-Identifier: Apache-2.0 */
/* The Android log calls the library makes, for a probe linked statically: Debian has no static
 * log library, and a phone's own is shared. Each line goes to standard error, as
 * "D/tag: message". */
#include <android/log.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

static int priority_letter(int priority) {
  static const char letters[] = "??VDIWEF";
  return priority >= 0 && priority < (int)sizeof letters - 1 ? letters[priority] : '?';
}

int __android_log_write(int prio, const char *tag, const char *text) {
  const size_t length = text != NULL ? strlen(text) : 0;
  const int ends_line = length > 0 && text[length - 1] == '\n';
  return fprintf(stderr, "%c/%s: %s%s", priority_letter(prio), tag != NULL ? tag : "",
                 text != NULL ? text : "", ends_line ? "" : "\n");
}

int __android_log_vprint(int prio, const char *tag, const char *fmt, va_list ap) {
  char text[1024];
  vsnprintf(text, sizeof text, fmt, ap);
  return __android_log_write(prio, tag, text);
}

int __android_log_print(int prio, const char *tag, const char *fmt, ...) {
  int result;
  va_list ap;
  va_start(ap, fmt);
  result = __android_log_vprint(prio, tag, fmt, ap);
  va_end(ap);
  return result;
}
