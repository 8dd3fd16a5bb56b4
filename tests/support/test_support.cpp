#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform/input.h"
#include "position/hash_keys.h"
#include "position/init_engine.h"
#include "position/setup.h"
#include "search/ordering.h"
#include "tables/lines.h"
#include "support/memory_input.h"
#include "xboard/thinking_output.h"

namespace {

// The searches of the unit tests poll their input; they find none instead of the test
// process's own standard input.
MemoryInput noInput;

} // namespace

void EnterTempDirectory() {
    static bool entered = false;
    if (entered) return;
    char pattern[] = "/tmp/zorvani-test-XXXXXX";
    const char* dir = mkdtemp(pattern);
    ASSERT_NE(dir, nullptr);
    ASSERT_EQ(chdir(dir), 0);
    entered = true;
}

void SetUpEngine(const char* fen) {
    EnterTempDirectory();
    UseFixedKeySeed(20261222);
    // The tests read the search's reports as the xboard front end prints them.
    SetSearchReport(&XboardReport());
    SetInputSource(&noInput);
    CaptureOutput([] { InitEngine(); });
    if (fen != nullptr) {
        std::string error;
        ASSERT_TRUE(LoadFen(fen, &error)) << fen << ": " << error;
    }
    // What NewGame adds above the position: no history credit, no lines left over.
    ClearHistory();
    nrPathMoves = 0;
}

std::string CaptureOutput(const std::function<void()>& action) {
    fflush(stdout);
    testing::internal::CaptureStdout();
    action();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}
