// Removes the command's named temporary files when SIGINT, SIGTERM, SIGHUP or SIGPIPE ends it,
// then lets the signal end the process with its usual status. Nothing can be done about
// SIGKILL.
#pragma once

namespace sunburst_cli {

// Installs the handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE once per process; a signal that
// was ignored when the process started (nohup) stays ignored. Safe to call more than once.
void installInterruptCleanup();

// Registers a named temporary to be removed if one of those signals arrives; returns a ticket
// for forgetTemporary, or -1 when every slot is taken (the file is then not removed).
// Precondition: `path` stays valid and unchanged until forgetTemporary(ticket).
int rememberTemporary(const char *path);

// Forgets a ticket from rememberTemporary (a -1 ticket is ignored). Call it once the file has
// been renamed or removed, and before the path's storage goes away.
void forgetTemporary(int ticket);

} // namespace sunburst_cli
