// What a user sees of a file besides its bytes: owner, group, permission
// bits, ACLs and other extended attributes. A file that is replaced by a
// rename must be given all of them, or it is not the same file to its user.
#pragma once

#include <sys/stat.h>

namespace tarvex {

// Gives the new, empty file open as `file` the owner, group, permission bits
// and extended attributes (ACLs among them, as system.posix_acl_access) of
// the existing file `existing`, whose status is `info`, and removes any it
// got that the existing one lacks (an ACL inherited from the folder).
// Returns false when anything of it cannot be given - another owner or a
// group this process is not in, an attribute it may not set - so that the
// existing file must be written in place instead.
bool CopyFileIdentity(const char* existing, const struct stat& info, int file);

} // namespace tarvex
