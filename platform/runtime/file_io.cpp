#include "file_io.h"

#include "exceptions.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

int InOutErrorCode(int err, FileStep step) {
    // errno to the Windows system error codes the messages are numbered by.
    switch (err) {
    case ENOENT:
        return step == FileStep::OpenToRead ? 2 : 3; // ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND
    case ENOTDIR:
        return 3; // ERROR_PATH_NOT_FOUND
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return 5; // ERROR_ACCESS_DENIED
    case EMFILE:
    case ENFILE:
        return 4; // ERROR_TOO_MANY_OPEN_FILES
    case ENOSPC:
    case EDQUOT:
        return 101; // the file layer's "Disk full", as for a short write
    case ENAMETOOLONG:
        return 206; // ERROR_FILENAME_EXCED_RANGE
    case ELOOP:
        return 1921; // ERROR_CANT_RESOLVE_FILENAME
    case EEXIST:
        return 80; // ERROR_FILE_EXISTS
    case EBUSY:
        return 32; // ERROR_SHARING_VIOLATION
    case EINVAL:
        return 87; // ERROR_INVALID_PARAMETER
    case EFBIG:
        return 223; // ERROR_FILE_TOO_LARGE
    case ENOMEM:
        return 8; // ERROR_NOT_ENOUGH_MEMORY
    case EBADF:
        return 6; // ERROR_INVALID_HANDLE
    case ENXIO:
    case ENODEV:
        return 21; // ERROR_NOT_READY
    case EIO:
        return 1117; // ERROR_IO_DEVICE
    case EPIPE:
        return BrokenPipeCode;
    default:
        return 31; // ERROR_GEN_FAILURE
    }
}

namespace {

int OpenRetrying(const char* name, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(name, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Writes all of `bytes` in as few writes as the system takes; 0 when done, else the failure's number.
int WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return InOutErrorCode(errno, FileStep::Write);
        }
        if (n == 0)
            return 101; // stored nothing of what it was handed
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Flushes an open file or folder to the disk: 0 when done, else the failure's number.
int SyncDescriptor(int fd) {
    int result;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    // Devices and pipes that keep nothing (/dev/null) cannot be flushed, and need not be.
    if (result == 0 || errno == EINVAL || errno == EROFS)
        return 0;
    return InOutErrorCode(errno, FileStep::Write);
}

// The folder a name lies in, as a name that can be opened.
std::string FolderOf(const std::string& name) {
    const auto slash = name.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

// Flushes a whole file system through `fd`: 0 when done, else the failure's number.
int SyncFileSystem(int fd) {
    return ::syncfs(fd) == 0 ? 0 : InOutErrorCode(errno, FileStep::Write);
}

// Flushes the folder entry of `name`, so that the name survives a power cut: 0, else the failure's
// number.
int SyncFolderOf(const std::string& name) {
    int fd = OpenRetrying(FolderOf(name).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        const int code = SyncDescriptor(fd);
        ::close(fd);
        return code;
    }
    // A folder one may write to but not list (a drop box): flush its file system through the file.
    fd = OpenRetrying(name.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        ::sync();
        return 0;
    }
    const int code = SyncFileSystem(fd);
    ::close(fd);
    return code;
}

bool IsRegular(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

void WriteFileBytes(const std::string& name, std::span<const std::uint8_t> bytes, TSyncBatch* batch) {
    // 0666 before the umask: the "normal attributes" of a new file.
    int fd = OpenRetrying(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
    if (fd < 0)
        throw EInOutError(InOutErrorCode(errno, FileStep::OpenToCreate));

    // Closing before raising: a failed save must not keep the file open for the rest of the run.
    auto fail = [fd](int code) {
        ::close(fd);
        throw EInOutError(code);
    };
    if (const int code = WriteAll(fd, bytes))
        fail(code);
    const bool regular = IsRegular(fd);
    if (!(batch && regular))
        if (const int code = SyncDescriptor(fd))
            fail(code);
    if (::close(fd) != 0)
        throw EInOutError(1);
    if (!regular)
        return;
    if (batch)
        batch->Add(name);
    else if (const int code = SyncFolderOf(name)) // a new file's name lives in its folder
        throw EInOutError(code);
}

void TStream::ReadBuffer(void* buffer, std::size_t count) {
    if (Read(buffer, count) != count)
        throw EReadError();
}

TFileStream::TFileStream(const std::string& name) {
    // Non-blocking open so that a FIFO named like a picture cannot hang the program.
    fd_ = OpenRetrying(name.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd_ < 0)
        throw EFOpenError(name, std::strerror(errno), errno);
    struct stat st {};
    int err = 0;
    if (::fstat(fd_, &st) != 0)
        err = errno;
    else if (S_ISDIR(st.st_mode))
        err = EISDIR;
    else if (!S_ISREG(st.st_mode))
        err = ENODEV; // devices and pipes have no picture size to seek in
    if (err != 0) {
        ::close(fd_);
        throw EFOpenError(name, std::strerror(err), err);
    }
    size_ = st.st_size;
}

TFileStream::~TFileStream() {
    ::close(fd_);
}

void TFileStream::Seek(std::int64_t position) {
    position_ = std::clamp<std::int64_t>(position, 0, size_);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, count - done, position_);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // end of file, or an error that shows as data cut short
        done += static_cast<std::size_t>(n);
        position_ += n;
    }
    return done;
}

void TMemoryStream::Seek(std::int64_t position) {
    position_ = std::clamp<std::int64_t>(position, 0, Size());
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
    std::size_t n = std::min<std::size_t>(count, static_cast<std::size_t>(Size() - position_));
    if (n > 0)
        std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += static_cast<std::int64_t>(n);
    return n;
}

namespace {

// A name in `folder` (empty or ending in "/") for a new file beside `base`, hidden and not yet taken.
std::string TemporaryName(const std::string& folder, const std::string& base, std::random_device& random) {
    constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(8, ' ');
    for (char& c : suffix)
        c = Letters[random() % (sizeof Letters - 1)];
    // Short enough for any file system whatever the name's length.
    return folder + "." + base.substr(0, 200) + "." + suffix + ".tmp";
}

// The temporary file being written, for a signal handler to remove: a handler may only read memory
// that a signal cannot find half written, so it lives here, set and cleared with signals held.
char temporaryBeingWritten[PATH_MAX];
volatile std::sig_atomic_t temporaryPending = 0;

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// While it lives, the ending signals wait; one that came is taken when it goes.
class TSignalsHeld {
public:
    TSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : EndingSignals)
            sigaddset(&held, signal);
        ::sigprocmask(SIG_BLOCK, &held, &before_);
    }
    ~TSignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
    TSignalsHeld(const TSignalsHeld&) = delete;
    TSignalsHeld& operator=(const TSignalsHeld&) = delete;

private:
    sigset_t before_;
};

void RemoveTemporaryAndEnd(int signal) {
    if (temporaryPending)
        ::unlink(temporaryBeingWritten);
    std::signal(signal, SIG_DFL);
    std::raise(signal); // taken as the handler returns: the process ends as the signal says
}

// Opens the new file and notes its name in one step, as far as a signal can tell.
int CreateTemporary(const std::string& name) {
    const TSignalsHeld held;
    const int fd = OpenRetrying(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd >= 0 && name.size() < sizeof temporaryBeingWritten) {
        std::memcpy(temporaryBeingWritten, name.c_str(), name.size() + 1);
        temporaryPending = 1;
    }
    return fd;
}

// A device, a pipe or a terminal: written only, so that a pipe whose reader has gone says so (a
// descriptor that could also read would keep the pipe open and block once it is full), and never
// flushed.
void WriteInPlace(const std::string& name, std::span<const std::uint8_t> bytes) {
    const int fd = OpenRetrying(name.c_str(), O_WRONLY);
    if (fd < 0)
        throw EInOutError(InOutErrorCode(errno, FileStep::OpenToCreate));
    const int code = WriteAll(fd, bytes);
    const int closed = ::close(fd);
    if (code != 0)
        throw EInOutError(code);
    if (closed != 0)
        throw EInOutError(1);
}

} // namespace

void RemoveTemporaryFileOnSignals() {
    for (int signal : EndingSignals) {
        struct sigaction action {
        }, before{};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        action.sa_handler = RemoveTemporaryAndEnd;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

void WriteDescriptorBytes(int fd, std::span<const std::uint8_t> bytes) {
    if (const int code = WriteAll(fd, bytes))
        throw EInOutError(code);
}

void ReplaceFileBytes(const std::string& givenName, std::span<const std::uint8_t> bytes, TSyncBatch* batch) {
    std::string name = givenName;
    struct stat st {};
    bool exists = ::stat(name.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        // A device or a pipe cannot be replaced, only written to.
        WriteInPlace(name, bytes);
        return;
    }
    if (exists && S_ISDIR(st.st_mode))
        throw EInOutError(InOutErrorCode(EISDIR, FileStep::OpenToCreate));
    struct stat link {};
    if (exists && ::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // Replace the file the link names, not the link.
        if (char* resolved = ::realpath(name.c_str(), nullptr)) {
            name = resolved;
            std::free(resolved);
        }
    }
    if (exists && ::access(name.c_str(), W_OK) != 0)
        throw EInOutError(InOutErrorCode(errno, FileStep::OpenToCreate));

    const auto slash = name.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.empty())
        throw EInOutError(InOutErrorCode(EISDIR, FileStep::OpenToCreate));

    std::random_device random;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = TemporaryName(folder, base, random);
        fd = CreateTemporary(temporary);
        if (fd < 0 && (errno != EEXIST || attempt == 100))
            throw EInOutError(InOutErrorCode(errno, FileStep::OpenToCreate));
    }
    auto fail = [&](int code) {
        if (fd >= 0)
            ::close(fd);
        const TSignalsHeld held;
        ::unlink(temporary.c_str());
        temporaryPending = 0;
        throw EInOutError(code);
    };
    // Signals are taken while the bytes are written and flushed: a handler removes the temporary
    // file, so that Ctrl-C ends even a write to a slow disk at once.
    if (const int code = WriteAll(fd, bytes))
        fail(code);
    if (exists && ::fchmod(fd, st.st_mode & 07777) != 0)
        fail(InOutErrorCode(errno, FileStep::Write));
    // The bytes reach the disk before the name does: a power cut then leaves the old file or the new.
    if (!batch)
        if (const int code = SyncDescriptor(fd))
            fail(code);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        fail(1);
    {
        // Putting the file in place: a signal now waits until the name holds the new file.
        const TSignalsHeld held;
        if (::rename(temporary.c_str(), name.c_str()) != 0)
            fail(InOutErrorCode(errno, FileStep::OpenToCreate));
        temporaryPending = 0;
    }
    if (batch)
        batch->Add(name);
    else if (const int code = SyncFolderOf(name))
        throw EInOutError(code); // the new bytes are in place, but may not outlive a power cut
}

TSyncBatch::~TSyncBatch() {
    if (!files_.empty())
        Flush();
}

std::vector<TSyncBatch::TFailure> TSyncBatch::Flush() {
    std::vector<std::string> files;
    files.swap(files_);
    std::vector<TFailure> failures;

    // One descriptor on each file system the files lie on, through their folders (or the file
    // itself where its folder may not be listed).
    std::map<dev_t, int> systems;
    std::map<std::string, dev_t> folders;
    std::vector<std::pair<const std::string*, dev_t>> placed;
    for (const std::string& file : files) {
        const std::string folder = FolderOf(file);
        if (auto known = folders.find(folder); known != folders.end()) {
            placed.emplace_back(&file, known->second);
            continue;
        }
        int fd = OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY);
        const bool isFolder = fd >= 0;
        if (!isFolder)
            fd = OpenRetrying(file.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) {
            if (errno != ENOENT) // a file removed since has nothing left to flush
                failures.push_back({file, InOutErrorCode(errno, FileStep::Write)});
            continue;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            failures.push_back({file, InOutErrorCode(errno, FileStep::Write)});
            ::close(fd);
            continue;
        }
        if (isFolder)
            folders.emplace(folder, st.st_dev);
        placed.emplace_back(&file, st.st_dev);
        if (!systems.emplace(st.st_dev, fd).second)
            ::close(fd);
    }

    for (const auto& [device, fd] : systems) {
        const int code = SyncFileSystem(fd);
        ::close(fd);
        if (code == 0)
            continue;
        // Which files it was: each flushed on its own, the one that fails is the one to name. When
        // none does, none of them can be called safe.
        const std::size_t before = failures.size();
        for (const auto& [file, where] : placed) {
            if (where != device)
                continue;
            const int own = OpenRetrying(file->c_str(), O_RDONLY | O_NONBLOCK);
            const int fileCode = own < 0 ? (errno == ENOENT ? 0 : InOutErrorCode(errno, FileStep::Write))
                                         : SyncDescriptor(own);
            if (own >= 0)
                ::close(own);
            if (fileCode != 0)
                failures.push_back({*file, fileCode});
        }
        if (failures.size() == before)
            for (const auto& [file, where] : placed)
                if (where == device)
                    failures.push_back({*file, code});
    }
    return failures;
}
