/* A library given to the loader before the program's own (LD_PRELOAD): its
   start-up code copies the program's arguments, as the process shows them to
   any user at that moment, into the file STROVIX_ARGUMENT_COPY names. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void CopyArguments(void) {
  const char* copy = getenv("STROVIX_ARGUMENT_COPY");
  if (!copy) return;
  char buffer[65536];
  const int in = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  const ssize_t n = in >= 0 ? read(in, buffer, sizeof buffer) : -1;
  if (in >= 0) close(in);
  const int out = open(copy, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return;
  if (n > 0 && write(out, buffer, (size_t)n) != n) {
    /* a short copy shows in the test */
  }
  close(out);
}
