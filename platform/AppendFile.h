// A file that whole rows are appended to: a record that outlives the
// program, whatever ends it.
#pragma once

#include <cstddef>
#include <string>

class TAppendFile
{
public:
    TAppendFile() = default;
    ~TAppendFile();
    TAppendFile(const TAppendFile&) = delete;
    TAppendFile& operator=(const TAppendFile&) = delete;

    // Opens Path (UTF-8) for appending, creating the file where it is
    // missing; "-" is standard output. False, with the system's reason,
    // when it cannot be opened.
    bool Open(const std::string& Path, std::string& Reason);
    bool IsOpen() const { return Handle >= 0; }
    // The first bytes of the file, up to Count; empty for a new or empty
    // file, and for what is not a file (standard output, a device).
    std::string FirstBytes(std::size_t Count);
    // Whether Path still names the open file: false once the file was
    // deleted, renamed or replaced (a log rotation), when rows appended
    // would no longer reach anyone. Standard output always is.
    bool IsAt(const std::string& Path) const;
    // Whether the file holds nothing now, as after another program cut it
    // short; false for what is not a file.
    bool IsEmpty() const;
    // Bytes go out in one write and reach the disk before it returns, so an
    // end of the program at any moment leaves whole rows only. False, with
    // the reason, when they could not all be written; a part that was
    // written is taken back.
    bool Write(const std::string& Bytes, std::string& Reason);
    void Close();

private:
    int Handle = -1;
    bool OwnHandle = false; // standard output is left open
};
