// Fuzz target: the UCI conversation. The input follows a first line "uci", which switches the
// session to UCI, so that no input is spent on the xboard loop; "#wait N" markers hold lines
// back until the search has polled (session.h).
#include <cstddef>
#include <cstdint>
#include <string>

#include "session.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    PrepareFuzzProcess(argc, argv);
    SilenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input = "uci\n";
    input.append(reinterpret_cast<const char*>(data), size);
    RunSession(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    return 0;
}
