#pragma once
// Standard output whose reader has gone (`sbase b.sdb dump ORDERS | head -1`). While the tool
// runs, the signal is ignored, so that a write to a closed pipe fails like any other and every
// command can report it; the commands that only read then end as `cat` does, by the signal.

// At the tool's start: writes to a closed pipe fail with EPIPE instead of ending the process.
void IgnoreClosedPipeSignal();
// Ends the process by SIGPIPE, with its default action (no message; 141 in a shell).
[[noreturn]] void EndByClosedPipe();
