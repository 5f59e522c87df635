/*
 * Moves saved data between files and the memory window of SaveStream, which copies small fields
 * itself and calls TransferBeyondWindow when the window runs out. The write stream gathers a run
 * of bytes in its buffer, flushes it to a temporary file, and replaces the target only when Close
 * commits. The read stream refills its buffer from the file and can keep a checksum going over the
 * bytes as they pass. In both, fields of at least the buffer's size bypass the buffer, and a
 * failure sticks until the end.
 */
#include "files/file_stream.h"

#include "files/crc32.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr uint32_t kBufferSize = 256 * 1024;

} // namespace

FileWriteStream::FileWriteStream(const std::string& path)
    : SaveStream(kStreamStore), writer_(path), buffer_(kBufferSize) {
    SetWindow(buffer_.data(), buffer_.data() + buffer_.size(), 0);
}

// The run is the part of the buffer holding written bytes. The maximum matters after a seek back:
// with 100 bytes written, a seek to 20 and 10 more, the cursor is at 30 but the run stays 100.
void FileWriteStream::NoteRun() const {
    runLength_ = std::max(runLength_, CursorOffset());
    end_ = std::max(end_, WindowPosition() + runLength_);
}

// Writes the run at its place in the file, then starts an empty window at the given position. The
// run is dropped even after a failure, so the buffer can be reused.
bool FileWriteStream::Flush(uint32_t position) {
    NoteRun();
    plat::File& file = writer_.Stream();
    if (!failed_ && runLength_ > 0 &&
        (!file.Seek(WindowPosition()) || !file.WriteExact(buffer_.data(), runLength_)))
        NoteWriteFailure();
    runLength_ = 0;
    SetWindow(buffer_.data(), buffer_.data() + buffer_.size(), position);
    return !failed_;
}

uint32_t FileWriteStream::TransferBeyondWindow(void* buffer, uint32_t count) {
    if (count == 0)
        return 0;
    // Positions have 32 bits, so a field that would carry the position past UINT32_MAX fails
    // before any of it is written.
    if (failed_ || count > UINT32_MAX - Position()) {
        failed_ = true;
        return 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        // Flushing first keeps the file in step before a direct write, and otherwise leaves a
        // whole empty buffer for the Transfer below.
        if (!Flush(Position()))
            return done;
        uint32_t left = count - done;
        if (left >= kBufferSize) {
            // A big field goes straight to the file.
            uint32_t position = Position();
            plat::File& file = writer_.Stream();
            if (!file.Seek(position) || !file.WriteExact(bytes + done, left)) {
                NoteWriteFailure();
                return done;
            }
            end_ = std::max(end_, position + left);
            SetWindow(buffer_.data(), buffer_.data() + buffer_.size(), position + left);
            return count;
        }
        done += Transfer(const_cast<uint8_t*>(bytes + done), std::min(left, kBufferSize));
    }
    return done;
}

uint32_t FileWriteStream::Seek(int64_t distance, SeekOrigin origin) {
    NoteRun();
    int64_t target = SeekTarget(distance, origin, Position(), end_);
    if (target < 0 || target > int64_t(UINT32_MAX)) {
        failed_ = true;
        return Position();
    }
    int64_t offset = target - WindowPosition();
    // Within the run only the cursor moves and nothing is written. Beyond the run the buffer holds
    // no valid bytes, so such a target takes the longer way.
    if (offset >= 0 && offset <= int64_t(runLength_)) {
        SetWindow(buffer_.data(), buffer_.data() + buffer_.size(), WindowPosition(), uint32_t(offset));
        return Position();
    }
    // A target past the end first goes to the end, and zeros fill the rest: from an end of 100 to
    // 5000 they go in as 4096 and then 804 bytes.
    if (!Flush(uint32_t(std::min<int64_t>(target, end_))))
        return Position();
    uint8_t zeros[4096] = {};
    while (Position() < target && !failed_)
        Transfer(zeros, uint32_t(std::min<int64_t>(target - Position(), sizeof zeros)));
    return Position();
}

uint32_t FileWriteStream::Size() const {
    NoteRun();
    return end_;
}

bool FileWriteStream::ChecksumFrom(uint32_t from, uint32_t& crc) {
    const uint32_t position = Position();
    // The bytes are read back through a second handle on the temporary file, so the buffered run
    // has to be written out first. The write position stays as it was.
    if (!Flush(position))
        return false;
    plat::File file;
    if (!file.Open(writer_.TemporaryPath(), plat::File::Mode::Read) || !file.Seek(from))
        return false;
    // With from at or past the end the piece is empty, the loop does not run and the checksum is
    // 0.
    std::vector<uint8_t> piece(std::min<uint32_t>(kBufferSize, end_ > from ? end_ - from : 0));
    crc = 0;
    for (uint32_t at = from; at < end_;) {
        const uint32_t n = std::min<uint32_t>(uint32_t(piece.size()), end_ - at);
        if (!file.ReadExact(piece.data(), n))
            return false;
        crc = Crc32(std::span<const uint8_t>(piece.data(), n), crc);
        at += n;
    }
    return true;
}

// Call this directly after the failed operation, while errno still belongs to it. Only the first
// failure's text is kept.
void FileWriteStream::NoteWriteFailure() {
    if (!failed_ && writeError_.empty())
        writeError_ = writer_.TargetPath() + ": " + std::strerror(errno);
    failed_ = true;
    if (errorSink_)
        *errorSink_ = Error();
}

std::string FileWriteStream::Error() const {
    return writeError_.empty() ? writer_.Error() : writeError_;
}

bool FileWriteStream::Close() {
    // A failed flush skips the commit, and either failure abandons the temporary file.
    const bool ok = Flush(Position()) && writer_.Commit();
    if (!ok) {
        writer_.Abandon();
        if (errorSink_)
            *errorSink_ = Error();
    }
    return ok;
}

FileReadStream::FileReadStream() : SaveStream(kStreamLoad) {}

bool FileReadStream::Open(const std::string& path) {
    if (!file_.Open(path, plat::File::Mode::Read))
        return false;
    uint64_t size = file_.Size();
    if (size >= UINT32_MAX) {
        file_.Close();
        return false;
    }
    size_ = uint32_t(size);
    buffer_.resize(std::min(kBufferSize, size_));
    // The window starts empty, so the first read goes through TransferBeyondWindow and fills the
    // buffer.
    SetWindow(buffer_.data(), buffer_.data(), 0);
    return true;
}

void FileReadStream::WatchChecksum(StreamChecksum* sum) {
    sum_ = sum;
    if (sum_) {
        sum_->next = std::min(sum_->from, size_);
        sum_->crc = 0;
        sum_->size = size_;
        sum_->failed = sum_->from > size_;
    }
}

// Folds bytes into the checksum in file order, each once, whatever order the reader takes. With
// next at 100, a block covering 50 to 149 adds only its last 50 bytes, while a block at 300 first
// has bytes 100 to 299 read from the file.
void FileReadStream::Fold(uint32_t position, const uint8_t* bytes, uint32_t count) {
    if (!sum_ || sum_->failed || position + count <= sum_->next)
        return;
    if (position > sum_->next) {
        // Bytes the reader passed over: read through a piece of their own.
        std::vector<uint8_t> gap(std::min(kBufferSize, position - sum_->next));
        while (sum_->next < position) {
            const uint32_t n = std::min<uint32_t>(uint32_t(gap.size()), position - sum_->next);
            if (!file_.Seek(sum_->next) || !file_.ReadExact(gap.data(), n)) {
                sum_->failed = true;
                return;
            }
            sum_->crc = Crc32(std::span<const uint8_t>(gap.data(), n), sum_->crc);
            sum_->next += n;
        }
    }
    const uint32_t skip = sum_->next - position;
    sum_->crc = Crc32(std::span<const uint8_t>(bytes + skip, count - skip), sum_->crc);
    sum_->next = position + count;
}

bool FileReadStream::ReadAt(uint32_t position, uint8_t* out, uint32_t count) {
    // With a count of 0 this folds just the passed-over bytes. It moves the file position, so the
    // seek for the wanted bytes comes after it.
    if (sum_ && !sum_->failed && position > sum_->next)
        Fold(position, out, 0);
    if (!file_.Seek(position) || !file_.ReadExact(out, count))
        return false;
    Fold(position, out, count);
    return true;
}

uint32_t FileReadStream::TransferBeyondWindow(void* buffer, uint32_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    count = std::min(count, size_ - Position());
    uint32_t done = 0;
    while (done < count && !failed_) {
        uint32_t left = count - done;
        if (WindowLeft() > 0) {
            done += Transfer(out + done, std::min(left, WindowLeft()));
            continue;
        }
        uint32_t position = Position();
        if (left >= kBufferSize) {
            // A big field comes straight from the file.
            failed_ = !ReadAt(position, out + done, left);
            // The buffer no longer matches the position after a direct read, so the window is left
            // empty; on failure it stays at the old position.
            filled_ = 0;
            SetWindow(buffer_.data(), buffer_.data(), failed_ ? position : position + left);
            if (!failed_)
                done = count;
            continue;
        }
        filled_ = std::min<uint32_t>(uint32_t(buffer_.size()), size_ - position);
        if (!ReadAt(position, buffer_.data(), filled_)) {
            failed_ = true;
            filled_ = 0;
        }
        SetWindow(buffer_.data(), buffer_.data() + filled_, position);
    }
    return done;
}

uint32_t FileReadStream::Seek(int64_t distance, SeekOrigin origin) {
    uint32_t target =
        uint32_t(std::clamp<int64_t>(SeekTarget(distance, origin, Position(), size_), 0, size_));
    // A target inside the filled part, its end included, reuses the buffer; any other empties the
    // window, and the file is not touched until the next read.
    if (target >= WindowPosition() && target - WindowPosition() <= filled_) {
        SetWindow(buffer_.data(), buffer_.data() + filled_, WindowPosition(), target - WindowPosition());
    } else {
        filled_ = 0;
        SetWindow(buffer_.data(), buffer_.data(), target);
    }
    return target;
}

bool FileReadStream::Close() {
    // The bytes after the last one read finish the checksum.
    if (sum_ && !sum_->failed && sum_->next < size_)
        Fold(size_, nullptr, 0);
    file_.Close();
    // A checksum that could not be completed shows in its own failed field, not in this answer.
    return !failed_;
}

std::unique_ptr<SaveStream> OpenFileReadStream(const std::string& path) {
    auto stream = std::make_unique<FileReadStream>();
    // Open sets the size and the buffer that reading relies on, so a stream is handed out only
    // after it succeeds.
    if (!stream->Open(path))
        return nullptr;
    return stream;
}

std::unique_ptr<SaveStream> OpenFileWriteStream(const std::string& path) {
    auto stream = std::make_unique<FileWriteStream>(path);
    if (!stream->Open())
        return nullptr;
    return stream;
}
