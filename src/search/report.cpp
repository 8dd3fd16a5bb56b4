#include "search/report.h"

namespace {

// PollInput keeps its inherited false, so this report never stops a search.
class SilentReport final : public SearchReport {
  public:
    void Thinking(const ThinkingReport&) override {}
    void RootMoveStarted(const char*, int, int) override {}
    void IterationFinished(int64_t) override {}
    void TableFill(uint32_t) override {}
    void Note(SearchNote) override {}
    void NoMove(bool) override {}
    void Finished(const SearchStatistics&) override {}
};

SilentReport silentReport;
// Per thread: a helper thread of the parallel search never installs one, so it reports nothing.
thread_local constinit SearchReport* installedReport = &silentReport;

} // namespace

SearchReport& Report() {
    return *installedReport;
}

void SetSearchReport(SearchReport* report) {
    // Only the pointer is stored, so the report must outlive its installation.
    installedReport = report != nullptr ? report : &silentReport;
}
