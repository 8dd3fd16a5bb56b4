// Helpers for the UCI tests: the UCI front end's report and console sink in place for one test,
// and lines run through its loop with their output.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "search/report.h"
#include "support/test_support.h"
#include "uci/uci_loop.h"
#include "uci/uci_report.h"
#include "xboard/thinking_output.h"

class UciTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetUpEngine();
        SetSearchReport(&UciReport());
        SetConsoleSink(UciConsoleSink);
        uciDebug = false;
    }
    void TearDown() override {
        SetConsoleSink(nullptr);
        SetSearchReport(&XboardReport());
        uciDebug = false;
    }
};

// Runs the lines (each a whole command) through the UCI loop's line handler.
inline std::string RunUci(std::initializer_list<const char*> lines) {
    return CaptureOutput([&] {
        for (const char* line : lines)
            HandleUciLine(line);
    });
}
