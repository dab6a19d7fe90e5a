// Ending a program by a signal without leaving a half-written document behind.
#pragma once

namespace quorvel {

// For every signal that ends a program and can be caught (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE, SIGPWR, SIGIO, SIGTRAP, SIGSYS, the real-time
// signals and the rest; each unless it is ignored, as SIGHUP is under nohup,
// or already has a handler, as SIGPROF has under a profiler): the document
// being written to a file is removed, then the signal ends the program as it
// would have (a shell sees 130, 143 or 129 for the first three). SIGXFSZ is
// ignored, so a file over the size limit is an ordinary write failure. Call
// once, at the start of the program.
void handleInterruptions();

}  // namespace quorvel
