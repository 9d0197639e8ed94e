#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The file layer: this system's errors become the numbered I/O errors of EInOutError.

// The number an errno stands for. Opening to create names a missing folder "path not found" (3);
// the same errno while opening to read is "file not found" (2).
enum class FileStep { OpenToCreate, OpenToRead, Write, Close };
int InOutErrorCode(int err, FileStep step);

// Files written through a batch are flushed to the disk together, by Flush(), instead of each
// before its writer returns: one syncfs per file system costs far less than a flush of every file
// and folder. Until Flush() returns, a power cut may lose any of them, and a file replaced through
// the batch may be left empty where a journal does not order its bytes before its new name.
class TSyncBatch {
public:
    TSyncBatch() = default;
    // Flushes what is still pending; its failures have nowhere to go from here.
    ~TSyncBatch();
    TSyncBatch(const TSyncBatch&) = delete;
    TSyncBatch& operator=(const TSyncBatch&) = delete;

    struct TFailure {
        std::string Name;
        int ErrorCode; // as EInOutError numbers it
    };
    // Flushes every file written through the batch since the last Flush, and their folders. Returns
    // the files that may not be on the disk (none when all went well).
    std::vector<TFailure> Flush();
    // A regular file the writers wrote, to flush with the rest.
    void Add(const std::string& name) { files_.push_back(name); }

private:
    std::vector<std::string> files_;
};

// Creates or truncates `name` (the name exactly as given), writes `bytes` in a few large writes
// and closes it. Any failure raises EInOutError; the file is closed first and keeps what was
// written so far. The bytes, and the name in its folder, are on the disk when it returns, or,
// with a batch, once the batch is flushed.
void WriteFileBytes(const std::string& name, std::span<const std::uint8_t> bytes,
                    TSyncBatch* batch = nullptr);

// A seekable source of bytes that pictures are read from.
class TStream {
public:
    virtual ~TStream() = default;
    virtual std::int64_t Size() = 0;
    virtual std::int64_t Position() = 0;
    virtual void Seek(std::int64_t position) = 0; // clamped to 0..Size()
    // Reads up to count bytes; fewer only at the end of the data.
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    // Reads exactly count bytes or raises EReadError ("Stream read error").
    void ReadBuffer(void* buffer, std::size_t count);
};

// A file opened for reading; a failure to open raises EFOpenError with the system's words.
class TFileStream final : public TStream {
public:
    explicit TFileStream(const std::string& name);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::int64_t Size() override { return size_; }
    std::int64_t Position() override { return position_; }
    void Seek(std::int64_t position) override;
    std::size_t Read(void* buffer, std::size_t count) override;

private:
    int fd_ = -1;
    std::int64_t size_ = 0;
    std::int64_t position_ = 0;
};

// Bytes already in memory (tests and fuzzing read pictures through this).
class TMemoryStream final : public TStream {
public:
    explicit TMemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    TMemoryStream(const void* data, std::size_t size)
        : bytes_(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size) {}

    std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.size()); }
    std::int64_t Position() override { return position_; }
    void Seek(std::int64_t position) override;
    std::size_t Read(void* buffer, std::size_t count) override;

private:
    std::vector<std::uint8_t> bytes_;
    std::int64_t position_ = 0;
};

// Writes `bytes` to a new file beside `name`, flushes it to the disk and renames it over `name`,
// then flushes the folder, so that the name holds either what it held before or all of the new
// bytes, even across a power cut, and holds them for good once this returns. A symbolic link is
// followed to its file, and an existing file keeps its mode; a target that is not a regular file
// (/dev/null, a pipe, a terminal) is opened for writing only and written in place, so that a pipe
// whose reader has gone fails with a broken pipe instead of filling up. Failures raise EInOutError
// with the numbers WriteFileBytes gives, and leave no temporary file; an existing read-only file is
// refused as WriteFileBytes refuses it. With a batch both flushes wait for the batch's. Signals are
// held back only while the new file is renamed into place (see RemoveTemporaryFileOnSignals).
void ReplaceFileBytes(const std::string& name, std::span<const std::uint8_t> bytes,
                      TSyncBatch* batch = nullptr);

// Writes all of `bytes` to the open descriptor `fd` (standard output), with no temporary file and
// no flush: what it leads to (a pipe, a terminal, a file the shell opened) is the caller's.
// Failures raise EInOutError; a pipe whose reader has gone is BrokenPipeCode.
void WriteDescriptorBytes(int fd, std::span<const std::uint8_t> bytes);

// The number of a write to a pipe that nobody reads any more (ERROR_BROKEN_PIPE).
inline constexpr int BrokenPipeCode = 109;

// From now on an interrupt, a termination, a hang-up or a quit removes the temporary file that
// ReplaceFileBytes is writing, if any, and then ends the process as the signal would have. For a
// program without handlers of its own (the command line); a signal that is ignored stays ignored.
void RemoveTemporaryFileOnSignals();
