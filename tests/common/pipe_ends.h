#pragma once
// An anonymous pipe for a test and the children it starts: both ends as C run-time descriptors
// (read, write and close them with the run-time's own calls), in binary mode, not inherited by
// a child unless handed to it as one of its streams (ChildStream::Fd).
#include <string>

struct PipeEnds {
  int Read = -1;
  int Write = -1;
};

// Throws std::runtime_error when the system refuses.
PipeEnds MakePipe();

// Closes one end (-1: nothing); the end is -1 afterwards.
void ClosePipeEnd(int& end);

// Writes all of text to the write end; false when the system refused a part of it.
bool WriteToPipe(int end, const std::string& text);

// Reads up to size bytes from the read end; the bytes read ("" at the end of the pipe).
std::string ReadFromPipe(int end, unsigned size);
