#pragma once
// Another, unprivileged user for a child process of a test: where root may do anything (read
// every file, remove from every folder), what a user may not do is shown as that user.
#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

// The user and group "nobody", who owns nothing of the test's.
inline constexpr uid_t UnprivilegedUser = 65534;
inline constexpr gid_t UnprivilegedGroup = 65534;

// Whether this process may become another user (it runs as root).
inline bool CanBecomeUnprivileged() { return ::geteuid() == 0; }

// In a child process: becomes "nobody" for good, its other groups dropped; false when that
// cannot be done. Everything the child touches afterwards must be reachable by that user (the
// test's folder is 0700 as mkdtemp makes it).
inline bool BecomeUnprivileged() {
  return ::setgroups(0, nullptr) == 0 &&
         ::setresgid(UnprivilegedGroup, UnprivilegedGroup, UnprivilegedGroup) == 0 &&
         ::setresuid(UnprivilegedUser, UnprivilegedUser, UnprivilegedUser) == 0;
}
