// A capture of a log's lines: while it lives, it collects on its thread the
// lines the log of its channel writes, for a tool that shows them, a loader
// that names the last one in its own refusal, or a test that checks them.
// Captures nest: each one alive on the thread receives every line. The log
// itself keeps nothing.
#pragma once

#include <string>
#include <vector>

template <class Channel>
class LogCapture {
public:
    LogCapture() : outer_(innermost_) { innermost_ = this; }
    ~LogCapture() { innermost_ = outer_; }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& Lines() const { return lines_; }
    // The latest line, or empty when none came since the capture began or
    // was cleared.
    std::string Last() const { return lines_.empty() ? std::string() : lines_.back(); }
    void Clear() { lines_.clear(); }

    // The log's side: hands a line to every capture alive on this thread.
    static void Deliver(const std::string& line) {
        for (LogCapture* capture = innermost_; capture; capture = capture->outer_)
            capture->lines_.push_back(line);
    }

private:
    static inline thread_local LogCapture* innermost_ = nullptr;
    std::vector<std::string> lines_;
    LogCapture* outer_;
};
