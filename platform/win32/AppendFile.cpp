#include "platform/AppendFile.h"
#include "platform/win32/Internals.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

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
    // Read and write: the first line of an existing record is checked.
    Handle = _wopen(Wide(Path).c_str(), _O_RDWR | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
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
    struct _stat64 status {
    };
    return _fstat64(Handle, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
}

} // namespace

std::string TAppendFile::FirstBytes(std::size_t Count)
{
    if (!OwnHandle || !IsRegularFile(Handle) || _lseeki64(Handle, 0, SEEK_SET) != 0)
        return {};
    std::string bytes(Count, '\0');
    const int got = _read(Handle, bytes.data(), static_cast<unsigned>(Count));
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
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
