// Ending the program by a signal without leaving a half-written document behind.
#pragma once

namespace quorvel {

// For SIGINT, SIGTERM and SIGHUP (each unless it is ignored, as under nohup):
// the document being written is removed, then the signal ends the program as
// it would have (a shell sees 130, 143 or 129). SIGXFSZ is ignored, so a file
// over the size limit is an ordinary write failure. Call once, at the start.
void handleInterruptions();

// The file a signal must remove, until `forgetPending`. One at a time; the
// path is copied into memory kept for the purpose, as a signal handler may
// not allocate. False when it is too long to keep (it is then not removed).
bool setPending(const char* path);
void forgetPending();

}  // namespace quorvel
