// What Windows reads from talvek.exe before it runs it: the manifest, the
// version information and the icon.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace
{

// Maps the program as data, so none of its code runs. A failed load leaves Exe null, which the
// tests using it assert first and the destructor allows for.
struct ProgramFile : testing::Test {
    HMODULE Exe = LoadLibraryExW(TALVEK_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ~ProgramFile() override
    {
        if (Exe != nullptr)
            FreeLibrary(Exe);
    }
    // Copies the bytes with their explicit size, because a resource need not end in a zero. A
    // resource that is not found gives an empty string, in which the searches of the manifest test
    // fail.
    std::string Resource(LPCWSTR Type, int Id) const
    {
        HRSRC found = FindResourceW(Exe, MAKEINTRESOURCEW(Id), Type);
        if (found == nullptr)
            return {};
        const char* data = static_cast<const char*>(LockResource(LoadResource(Exe, found)));
        return {data, SizeofResource(Exe, found)};
    }
};

TEST_F(ProgramFile, ItsManifestAsksForNoElevationNamesTheSystemsAndLeavesScalingToWindows)
{
    ASSERT_NE(Exe, nullptr);
    // Type 24 is RT_MANIFEST.
    const std::string manifest = Resource(MAKEINTRESOURCEW(24), 1);
    for (const char* said :
         {R"(level="asInvoker")", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
          "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "<dpiAware", "<dpiAwareness"})
        EXPECT_NE(manifest.find(said), std::string::npos) << said;
}

TEST_F(ProgramFile, ItsVersionIsTheProjectVersion)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(TALVEK_EXE, &ignored);
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(TALVEK_EXE, 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // VerQueryValueW returns pointers into block, so block must outlive both fixed and product.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Each half of the two words is one part of the version: 0x00010002 and 0x00030000 give
    // "1.2.3". The fourth part, the low half of dwFileVersionLS, is not compared.
    const std::string version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(version, TALVEK_PROJECT_VERSION);
    wchar_t* product = nullptr;
    // 0409 is US English and 04B0 is code page 1200, Unicode.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\ProductName",
                               reinterpret_cast<void**>(&product), &length));
    EXPECT_STREQ(product, L"TALVEK Teslameter");
}

TEST_F(ProgramFile, ItsIconHasTheSizesOfTheShell)
{
    ASSERT_NE(Exe, nullptr);
    for (int size : {16, 32, 48, 256}) {
        HICON icon = static_cast<HICON>(
            LoadImageW(Exe, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO info{};
        GetIconInfo(icon, &info);
        BITMAP bitmap{};
        GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, size);
        // GetIconInfo makes new copies of both bitmaps, which the caller must delete besides the
        // icon itself.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

} // namespace
