// platform/process.h — the one way the engine ends its process before main returns ("quit", a
// fatal error). Going through here lets a test or the in-process fuzzer catch the end instead of
// losing the process.
#pragma once

// Flushes standard output and ends the process with the status, or hands the status to the
// installed handler, which must not return (it may throw or jump).
[[noreturn]] void EndProcess(int status);

// nullptr restores the real end.
using ProcessEndHandler = void (*)(int status);
void SetProcessEndHandler(ProcessEndHandler handler);
