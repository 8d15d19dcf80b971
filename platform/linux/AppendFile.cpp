/*
 * Appends rows to a file, or to standard output for the path "-", and reports failures as false
 * with a text in Reason. Open sets the descriptor and whether it is owned; the other methods go by
 * both, and a descriptor that is not owned is never closed.
 */
#include "platform/AppendFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

TAppendFile::~TAppendFile()
{
    Close();
}

bool TAppendFile::Open(const std::string& Path, std::string& Reason)
{
    // A second Open first lets go of the earlier file, so a failed one leaves nothing open.
    Close();
    if (Path == "-") {
        Handle = STDOUT_FILENO;
        OwnHandle = false;
        return true;
    }
    // Read and write: the first line of an existing record is checked.
    Handle = ::open(Path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (Handle < 0) {
        Reason = std::strerror(errno);
        return false;
    }
    OwnHandle = true;
    return true;
}

namespace
{

bool IsRegularFile(int Handle)
{
    struct stat status {
    };
    return fstat(Handle, &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

// Reads at offset 0 without moving the file position. A 12-byte file asked for 100 gives 12; a
// failed read, a pipe or standard output gives an empty string.
std::string TAppendFile::FirstBytes(std::size_t Count)
{
    if (!OwnHandle || !IsRegularFile(Handle))
        return {};
    std::string bytes(Count, '\0');
    const ssize_t got = pread(Handle, bytes.data(), Count, 0);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

bool TAppendFile::IsAt(const std::string& Path) const
{
    if (!OwnHandle)
        return true;
    struct stat opened {
    };
    struct stat named {
    };
    // Device and inode together identify a file, so this turns false once the path is renamed,
    // deleted or replaced while the old file is still open.
    return fstat(Handle, &opened) == 0 && stat(Path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool TAppendFile::IsEmpty() const
{
    struct stat status {
    };
    return OwnHandle && fstat(Handle, &status) == 0 && S_ISREG(status.st_mode) &&
           status.st_size == 0;
}

bool TAppendFile::Write(const std::string& Bytes, std::string& Reason)
{
    // Standard output redirected to a file counts as regular too; pipes and terminals can be
    // neither synced nor truncated.
    const bool file = IsRegularFile(Handle);
    const ssize_t size = static_cast<ssize_t>(Bytes.size());
    const ssize_t written = ::write(Handle, Bytes.data(), Bytes.size());
    const ssize_t rest = written >= 0 && written < size
                             ? ::write(Handle, Bytes.data() + written, size - written)
                             : 0;
    if (written >= 0 && written + rest == size) {
        if (file && fdatasync(Handle) != 0) {
            Reason = std::strerror(errno);
            return false;
        }
        return true;
    }
    if (written < 0) {
        Reason = std::strerror(errno);
        return false;
    }
    // Part of the row went out, most likely onto a disk now full; the second
    // try at the rest gave the reason. The part is taken back, so that no
    // half row stays behind.
    Reason = std::strerror(rest < 0 ? errno : EIO);
    if (file) {
        const off_t end = lseek(Handle, 0, SEEK_END);
        // A failed second try returns -1 and counts as nothing. With 60 and then 10 bytes of a
        // 100-byte row written, 70 are cut from the end.
        const off_t part = written + std::max<ssize_t>(rest, 0);
        if (end >= part && ftruncate(Handle, end - part) != 0)
            Reason += std::string("; ") + std::strerror(errno);
    }
    return false;
}

void TAppendFile::Close()
{
    if (OwnHandle && Handle >= 0)
        ::close(Handle);
    Handle = -1;
    OwnHandle = false;
}
