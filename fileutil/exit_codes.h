#pragma once
// The exit codes of both programs, kxconvert and sbase, stated once; README.md and
// docs/sbase.md say what each means to a user.

// kxconvert: a regular end. sbase: done.
inline constexpr int ExitDone = 0;
// kxconvert: an error ended the run, or nothing was converted (the source is missing), or the
// output could not be written. sbase: a command failed or was refused, or the output could not
// be written.
inline constexpr int ExitFailed = 1;
// kxconvert: the run ended, but something failed or was not read whole (engine operations, a
// check of the saved base, the reader's warnings, log lines that could not be written).
inline constexpr int ExitIncomplete = 2;
// sbase: a malformed batch line cancelled the batch.
inline constexpr int ExitMalformedBatch = 2;
// Both: the change was saved, but something after its point of no return failed (the folder's
// flush after the base was replaced) or the busy marker was left; the change must not be made
// again.
inline constexpr int ExitSavedWithTrouble = 2;
// Both: a wrong command line (BSD's EX_USAGE).
inline constexpr int ExitUsage = 64;
