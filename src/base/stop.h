// Stops asked for from outside: the break key and the signals SIGINT, SIGTERM, SIGHUP and
// SIGQUIT. The handlers only raise a flag; key waits and long work act on it.
#pragma once

// The key wait ended because of the break key (Ctrl-C) or a stop signal.
struct BreakKey {};

// Installed without SA_RESTART, so that a blocked key read returns at once.
void InstallStopHandlers();
// Long work calls this now and then: a stop requested ends the run (BreakKey) at once.
void ThrowIfStopRequested();
