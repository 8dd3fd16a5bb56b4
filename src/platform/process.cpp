/*
 * Flushes stdout before the handler runs, because a handler that throws or jumps never reaches
 * exit.
 */
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>

namespace {

ProcessEndHandler endHandler = nullptr;

} // namespace

void EndProcess(int status) {
    fflush(stdout);
    if (endHandler != nullptr) endHandler(status);
    exit(status);
}

void SetProcessEndHandler(ProcessEndHandler handler) {
    endHandler = handler;
}
