// Symbolic links followed as the kernel's protected_symlinks rule follows them, whatever the
// system's own setting: a link in a sticky folder that every user may write (such as /tmp) is
// followed only when it is this user's or the folder owner's. So another user cannot point a
// name there at a file of this user's for the program to create, read or write.
#pragma once

#include <string>

namespace pom {

// The path the name leads to, every link on the way followed; the last one's target need not
// exist yet. False with errno set where the rule refuses a link (EACCES, as the kernel answers),
// a chain goes on too long (ELOOP), or a folder on the way is missing (ENOENT) or is none (ENOTDIR).
bool FollowLinksAsTheKernelAllows(const std::string& name, std::string* path);

}  // namespace pom
