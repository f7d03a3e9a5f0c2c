/* Preloaded by first_start_kills: the process kills itself with SIGKILL straight after the N-th
   removal of a rollback journal (a commit made durable), N taken from AWF_KILL_AFTER_UNLINK. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int removed_journals;

static int is_journal(const char* path) {
  static const char suffix[] = "-journal";
  const size_t length = strlen(path);
  return length >= sizeof suffix - 1 && strcmp(path + length - (sizeof suffix - 1), suffix) == 0;
}

int unlink(const char* path) {
  int (*real_unlink)(const char*) = NULL;
  *(void**)(&real_unlink) = dlsym(RTLD_NEXT, "unlink");
  const int result = real_unlink(path);
  const char* limit = getenv("AWF_KILL_AFTER_UNLINK");
  if (result == 0 && limit && is_journal(path) && ++removed_journals == atoi(limit)) raise(SIGKILL);
  return result;
}
