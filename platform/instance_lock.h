// The single-instance guard: an exclusive lock on a file that the kernel
// drops when the process ends, however it ends, so a crash never locks the
// player out. A second lock from the same process fails too.
#pragma once

#include <string>

namespace plat {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    enum class Result { Acquired, HeldElsewhere, Failed };
    // Creates the file when missing and takes the lock without waiting.
    // Failed (the folder cannot be written, say) sets Error().
    Result Acquire(const std::string& path);
    void Release();
    bool Held() const { return fd_ >= 0; }
    const std::string& Error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

} // namespace plat
