// What a reader or a loader gives back: done, or refused with the reason,
// which the caller logs, shows or puts in front of its own. Every layer's
// readers fail this one way; none keeps a last error for later.
#pragma once

#include <string>
#include <string_view>
#include <utility>

class LoadResult {
public:
    // Done.
    LoadResult() = default;
    // Refused; an empty reason still refuses.
    static LoadResult Refused(std::string reason) {
        LoadResult result;
        result.refused_ = true;
        result.reason_ = std::move(reason);
        return result;
    }

    bool Ok() const { return !refused_; }
    explicit operator bool() const { return !refused_; }
    // Why it was refused; empty when done.
    const std::string& Reason() const { return reason_; }

    // The same result with head put in front of the reason ("map refused: "
    // and the map reader's reason); done stays done.
    LoadResult Under(std::string_view head) const {
        return refused_ ? Refused(std::string(head) + reason_) : LoadResult();
    }

private:
    bool refused_ = false;
    std::string reason_;
};
