#include "app/closed_pipe.h"

#include <signal.h>
#include <unistd.h>

void IgnoreClosedPipeSignal() { ::signal(SIGPIPE, SIG_IGN); }

void EndByClosedPipe() {
  ::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  ::sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
  ::raise(SIGPIPE);
  ::_exit(128 + SIGPIPE);  // not reached: the signal's default action ends the process
}
