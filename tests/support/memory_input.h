// An input source for tests: the bytes arrive in the chunks given, one chunk per read, and the
// source counts as readable only while a chunk (or the end, once declared) is there.
#pragma once

#include <cstring>
#include <deque>
#include <string>

#include "platform/input.h"

class MemoryInput final : public InputSource {
  public:
    // Queues bytes for a later read.
    void Add(const std::string& chunk) { chunks_.push_back(chunk); }
    // After the queued chunks, reads report the end of input.
    void End() { ended_ = true; }

    ssize_t Read(char* buffer, size_t size) override {
        ++reads_;
        if (chunks_.empty()) return 0; // blocking on an empty source would never end: the end
        std::string& chunk = chunks_.front();
        const size_t n = chunk.size() < size ? chunk.size() : size;
        memcpy(buffer, chunk.data(), n);
        chunk.erase(0, n);
        if (chunk.empty()) chunks_.pop_front();
        return static_cast<ssize_t>(n);
    }
    bool Readable() override { return !chunks_.empty() || ended_; }
    int reads() const { return reads_; }

  private:
    std::deque<std::string> chunks_;
    bool ended_ = false;
    int reads_ = 0;
};
