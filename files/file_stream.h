// Save streams on plain files. Both go through a buffer, so a save of many
// small fields makes few system calls. A stored file replaces its target
// only when the stream closes without a failure; until then the old file
// stays as it was.
#pragma once

#include "files/save_stream.h"
#include "platform/file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FileWriteStream final : public SaveStream {
public:
    explicit FileWriteStream(const std::string& path);

    // Creates the temporary file that Close renames over the target.
    bool Open() { return writer_.Open(); }

    uint32_t Seek(int64_t distance, SeekOrigin origin) override;
    uint32_t Size() const override;
    bool Close() override;

    // The CRC-32 of the bytes stored from position from to the end, read
    // back from the file in pieces; the stream keeps its place. False when
    // the file cannot be read back or the stream failed.
    bool ChecksumFrom(uint32_t from, uint32_t& crc);
    // Close drops the file, as after a failure.
    void Abandon() { failed_ = true; }
    // Why the file could not be created, written or replaced, naming it;
    // empty while nothing failed.
    std::string Error() const;
    // Where a failed Close leaves Error(), as the stream may be gone by
    // then; it must outlive the stream.
    void ReportErrorTo(std::string* sink) { errorSink_ = sink; }

protected:
    uint32_t TransferBeyondWindow(void* buffer, uint32_t count) override;

private:
    // Writes the buffered run to the file and starts an empty one at position.
    bool Flush(uint32_t position);
    void NoteRun() const;
    // Marks the stream failed, keeping the system's reason.
    void NoteWriteFailure();

    plat::AtomicFileWriter writer_;
    // One run of the file's bytes, starting at the window's position.
    std::vector<uint8_t> buffer_;
    // The bytes of the run stored so far.
    mutable uint32_t runLength_ = 0;
    // The end of the bytes stored, in the file or in the run.
    mutable uint32_t end_ = 0;
    bool failed_ = false;
    // The system's reason for the first write that failed.
    std::string writeError_;
    std::string* errorSink_ = nullptr;
};

// The CRC-32 of a file's bytes from a position to its end, folded in by a
// reading stream as it reads them, so that the file is read once.
struct StreamChecksum {
    // Bytes [from, next) are folded into crc.
    uint32_t from = 0;
    uint32_t next = 0;
    uint32_t crc = 0;
    // The file's size when the stream opened it.
    uint32_t size = 0;
    bool failed = false;
    // Every byte from from to the end was folded in.
    bool Complete() const { return !failed && next == size; }
};

class FileReadStream final : public SaveStream {
public:
    FileReadStream();

    // False when the file cannot be opened or is 4 GiB or larger.
    bool Open(const std::string& path);

    // Folds the bytes from sum's from on into it as they are read; those
    // that the reader passes over are read for it, and Close reads the
    // rest. sum must outlive the stream.
    void WatchChecksum(StreamChecksum* sum);

    uint32_t Seek(int64_t distance, SeekOrigin origin) override;
    uint32_t Size() const override { return size_; }
    bool Close() override;

protected:
    uint32_t TransferBeyondWindow(void* buffer, uint32_t count) override;

private:
    // Reads [position, position + count) of the file into out, folding
    // what it adds to the checksummed run.
    bool ReadAt(uint32_t position, uint8_t* out, uint32_t count);
    // Folds [position, position + count), now in memory at bytes, and
    // reads, to fold them first, the bytes between the run and position.
    void Fold(uint32_t position, const uint8_t* bytes, uint32_t count);

    plat::File file_;
    StreamChecksum* sum_ = nullptr;
    // Bytes of the file from the window's position on; filled_ of them read.
    std::vector<uint8_t> buffer_;
    uint32_t filled_ = 0;
    uint32_t size_ = 0;
    bool failed_ = false;
};

// None when the file cannot be opened or created.
std::unique_ptr<SaveStream> OpenFileReadStream(const std::string& path);
std::unique_ptr<SaveStream> OpenFileWriteStream(const std::string& path);
