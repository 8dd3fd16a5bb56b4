// The driver of a fuzz target in a build without libFuzzer: runs every file named on the command
// line, or every file of a directory named there, through the target once, in name order, and
// reports each. A fault aborts in the target, with its message on standard error.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "session.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path = std::filesystem::absolute(argv[i]);
        if (std::filesystem::is_directory(path)) {
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(path)) {
                if (entry.is_regular_file()) names.push_back(entry.path().string());
            }
            std::sort(names.begin(), names.end());
            paths.insert(paths.end(), names.begin(), names.end());
        } else {
            paths.push_back(path.string());
        }
    }
    // The target moves the process into a temporary directory: the paths are absolute by now.
    LLVMFuzzerInitialize(&argc, &argv);
    int failed = 0;
    for (const std::string& path : paths) {
        std::string bytes;
        if (!ReadFileBytes(path, &bytes)) {
            fprintf(stderr, "cannot read %s\n", path.c_str());
            ++failed;
            continue;
        }
        fprintf(stderr, "run  %s (%zu bytes)\n", path.c_str(), bytes.size());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    fprintf(stderr, "%zu passed, %d failed\n", paths.size() - failed, failed);
    return failed != 0 || paths.empty() ? 1 : 0;
}
