// Fuzz target: the xboard conversation. An input is everything the GUI sends in one session,
// with "#wait N" markers for lines that arrive while the engine searches (session.h).
#include <cstddef>
#include <cstdint>

#include "session.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    PrepareFuzzProcess(argc, argv);
    SilenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunSession(data, size);
    return 0;
}
