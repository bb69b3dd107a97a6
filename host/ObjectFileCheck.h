// A look at a plug-in file before the system loader maps it: a file that is not a complete
// shared object of this machine (a truncated copy, a library built for another architecture)
// would make the loader fail, or map pages past the end of the file and kill the process with
// SIGBUS when they are touched. Checked here, it is refused with a reason instead.
#pragma once

#include <string>

namespace kel {

// Whether the file at `path` is an ELF shared object of this machine's class, byte order and
// architecture whose program headers, and every segment's file range, lie inside the file.
// False with a one-line `reason` (without the path) otherwise, or when it cannot be read.
bool isCompleteSharedObject(const std::string &path, std::string &reason);

} // namespace kel
