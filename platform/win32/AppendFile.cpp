#include "platform/AppendFile.h"
#include "platform/win32/Internals.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace
{

// The reasons as the C library words them, as on Linux.
int ErrnoOf(DWORD Error)
{
    switch (Error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_INVALID_NAME:
        return EINVAL;
    default:
        return EIO;
    }
}

// The volume and the file's number on it: what names one file, whatever
// its name.
bool IdentityOf(HANDLE File, BY_HANDLE_FILE_INFORMATION& Info)
{
    return File != INVALID_HANDLE_VALUE && GetFileInformationByHandle(File, &Info) != 0;
}

bool IsRegularFile(int Handle)
{
    struct _stat64 status {
    };
    return _fstat64(Handle, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
}

} // namespace

TAppendFile::~TAppendFile()
{
    Close();
}

bool TAppendFile::Open(const std::string& Path, std::string& Reason)
{
    Close();
    if (Path == "-") {
        // Rows end in CRLF already; text mode would double the CR.
        _setmode(1, _O_BINARY);
        Handle = 1;
        OwnHandle = false;
        return true;
    }
    // Read and write: the first line of an existing record is checked. Others
    // may delete or rename the file while it is open (a log rotation); the
    // record then follows its name (IsAt).
    const HANDLE file = CreateFileW(Wide(Path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Reason = std::strerror(ErrnoOf(GetLastError()));
        return false;
    }
    Handle = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_APPEND);
    if (Handle < 0) {
        CloseHandle(file);
        Reason = std::strerror(EMFILE);
        return false;
    }
    OwnHandle = true;
    return true;
}

std::string TAppendFile::FirstBytes(std::size_t Count)
{
    if (!OwnHandle || !IsRegularFile(Handle) || _lseeki64(Handle, 0, SEEK_SET) != 0)
        return {};
    std::string bytes(Count, '\0');
    const int got = _read(Handle, bytes.data(), static_cast<unsigned>(Count));
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

bool TAppendFile::IsAt(const std::string& Path) const
{
    if (!OwnHandle)
        return true;
    BY_HANDLE_FILE_INFORMATION opened{}, named{};
    if (!IdentityOf(reinterpret_cast<HANDLE>(_get_osfhandle(Handle)), opened))
        return false;
    // Asks for no access to the contents: a file that is open anywhere can
    // be looked at. A file deleted while open cannot be opened until its
    // last handle is closed, or has lost its name at once.
    const HANDLE file = CreateFileW(Wide(Path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool found = IdentityOf(file, named);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return found && opened.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
           opened.nFileIndexHigh == named.nFileIndexHigh &&
           opened.nFileIndexLow == named.nFileIndexLow;
}

bool TAppendFile::IsEmpty() const
{
    struct _stat64 status {
    };
    return OwnHandle && IsRegularFile(Handle) && _fstat64(Handle, &status) == 0 &&
           status.st_size == 0;
}

bool TAppendFile::Write(const std::string& Bytes, std::string& Reason)
{
    const bool file = IsRegularFile(Handle);
    const int size = static_cast<int>(Bytes.size());
    const int written = _write(Handle, Bytes.data(), static_cast<unsigned>(size));
    if (written == size) {
        if (file && _commit(Handle) != 0) {
            Reason = std::strerror(errno);
            return false;
        }
        return true;
    }
    Reason = std::strerror(written < 0 ? errno : ENOSPC);
    // No half row stays behind.
    if (file && written > 0) {
        const long long end = _lseeki64(Handle, 0, SEEK_END);
        if (end >= written)
            _chsize_s(Handle, end - written);
    }
    return false;
}

void TAppendFile::Close()
{
    if (OwnHandle && Handle >= 0)
        _close(Handle);
    Handle = -1;
    OwnHandle = false;
}
