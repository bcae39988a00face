/* Preloaded into rdhtool by the interruption tests (LD_PRELOAD): kills the
 * process with SIGKILL, as a crash or a power cut would end it, just before
 * the n-th step that changes a file, n from RDHTOOL_TEST_STOP_AT. The steps
 * are writes to regular files, flushes, truncations, renames, links and
 * removals; without the variable (or with 0) nothing is stopped. With
 * RDHTOOL_TEST_FULL_AT=n the disk is full from the n-th write to a regular
 * file on: that write and every later one fail with ENOSPC. The tool is
 * single-threaded, so plain counters do. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

static long stopAt = -1;
static long steps = 0;

static void Step(void) {
  if (stopAt < 0) {
    const char* value = getenv("RDHTOOL_TEST_STOP_AT");
    stopAt = value != NULL ? atol(value) : 0;
  }
  if (stopAt > 0 && ++steps == stopAt) {
    kill(getpid(), SIGKILL);
  }
}

static long fullAt = -1;
static long writes = 0;

/* True when this write to a regular file finds the disk full. */
static int DiskFull(void) {
  if (fullAt < 0) {
    const char* value = getenv("RDHTOOL_TEST_FULL_AT");
    fullAt = value != NULL ? atol(value) : 0;
  }
  if (fullAt > 0 && ++writes >= fullAt) {
    errno = ENOSPC;
    return 1;
  }
  return 0;
}

static int IsRegularFile(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t write(int fd, const void* data, size_t n) {
  if (IsRegularFile(fd)) {
    Step();
    if (DiskFull()) return -1;
  }
  return NEXT(write)(fd, data, n);
}

ssize_t pwrite(int fd, const void* data, size_t n, off_t at) {
  Step();
  if (DiskFull()) return -1;
  return NEXT(pwrite)(fd, data, n, at);
}

ssize_t pwrite64(int fd, const void* data, size_t n, off64_t at) {
  Step();
  if (DiskFull()) return -1;
  return NEXT(pwrite64)(fd, data, n, at);
}

int fsync(int fd) {
  Step();
  return NEXT(fsync)(fd);
}

int fdatasync(int fd) {
  Step();
  return NEXT(fdatasync)(fd);
}

int ftruncate(int fd, off_t length) {
  Step();
  return NEXT(ftruncate)(fd, length);
}

int rename(const char* from, const char* to) {
  Step();
  return NEXT(rename)(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  Step();
  return NEXT(renameat)(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  Step();
  return NEXT(renameat2)(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) {
  Step();
  return NEXT(link)(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  Step();
  return NEXT(linkat)(fromDir, from, toDir, to, flags);
}

int unlink(const char* path) {
  Step();
  return NEXT(unlink)(path);
}

int unlinkat(int dir, const char* path, int flags) {
  Step();
  return NEXT(unlinkat)(dir, path, flags);
}
