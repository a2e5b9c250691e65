#include "TempFolder.h"
#include "Utils/FileSystem.h"
#include "Utils/UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <string>

namespace {

// The mount-point form of a reparse buffer (REPARSE_DATA_BUFFER is a
// driver-kit type).
struct MountPointReparseBuffer {
    DWORD ReparseTag;
    WORD ReparseDataLength;
    WORD Reserved;
    WORD SubstituteNameOffset;
    WORD SubstituteNameLength;
    WORD PrintNameOffset;
    WORD PrintNameLength;
    WCHAR PathBuffer[MAX_PATH * 2 + 8];
};

// Makes link a directory junction to target, the way the system's "mklink /J"
// does. false when the file system cannot hold one.
bool MakeJunction(const std::wstring& link, const std::wstring& target)
{
    if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
    Utils::UniqueHandle folder(::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const std::wstring substitute = L"\\??\\" + target;
    MountPointReparseBuffer buffer{};
    buffer.ReparseTag = IO_REPARSE_TAG_MOUNT_POINT;
    buffer.SubstituteNameLength = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
    buffer.PrintNameOffset = static_cast<WORD>((substitute.size() + 1) * sizeof(WCHAR));
    buffer.PrintNameLength = static_cast<WORD>(target.size() * sizeof(WCHAR));
    std::memcpy(buffer.PathBuffer, substitute.c_str(), buffer.SubstituteNameLength);
    std::memcpy(buffer.PathBuffer + substitute.size() + 1, target.c_str(), buffer.PrintNameLength);
    buffer.ReparseDataLength = static_cast<WORD>(4 * sizeof(WORD) + buffer.PrintNameOffset + buffer.PrintNameLength +
                                                 sizeof(WCHAR));
    DWORD returned = 0;
    const bool made = folder && ::DeviceIoControl(folder.Get(), FSCTL_SET_REPARSE_POINT, &buffer,
                                                  8 + buffer.ReparseDataLength, nullptr, 0, &returned, nullptr);
    folder.Reset();
    if (!made) ::RemoveDirectoryW(link.c_str());
    return made;
}

void WriteFile(const std::wstring& path)
{
    Utils::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file.Get(), "keep", 4, &written, nullptr));
}

// A folder outside the tree, tree\sub\file and tree\link pointing at the
// outside folder: made here with real Win32 calls, or, where the file system
// cannot make junctions, the same layout with a link the test run made
// beforehand (named by MELVANE_LINK_TREE).
struct LinkLayout {
    std::wstring outside;
    std::wstring tree;
    std::wstring link;
    bool madeHere = false;
};

bool MakeLayout(const TempFolder& root, LinkLayout& layout)
{
    layout.outside = root.File(L"outside");
    layout.tree = root.File(L"tree");
    layout.link = layout.tree + L"\\link";
    if (!Utils::CreateDirectories(layout.outside) || !Utils::CreateDirectories(layout.tree + L"\\sub")) return false;
    WriteFile(layout.outside + L"\\keep.txt");
    WriteFile(layout.tree + L"\\sub\\file.txt");
    layout.madeHere = MakeJunction(layout.link, layout.outside);
    if (layout.madeHere) return true;

    wchar_t prepared[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"MELVANE_LINK_TREE", prepared, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    layout.outside = std::wstring(prepared) + L"\\outside";
    layout.tree = std::wstring(prepared) + L"\\tree";
    layout.link = layout.tree + L"\\link";
    return Utils::DirectoryExists(layout.link) && Utils::FileExists(layout.outside + L"\\keep.txt");
}

TEST(RemoveDirectoryTree, RemovesDirectoryLinksButNeverWhatTheyPointTo)
{
    TempFolder root(L"links");
    LinkLayout layout;
    ASSERT_TRUE(MakeLayout(root, layout)) << "neither a junction nor a prepared link";
    const DWORD linkAttributes = ::GetFileAttributesW(layout.link.c_str());
    ASSERT_NE(linkAttributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    ASSERT_TRUE(Utils::FileExists(layout.link + L"\\keep.txt"));

    // The link given itself, then the tree holding it.
    for (const std::wstring& path : {layout.link, layout.tree}) {
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        const bool removed = Utils::RemoveDirectoryTree(path);
        EXPECT_TRUE(Utils::FileExists(layout.outside + L"\\keep.txt"));
        EXPECT_EQ(removed, !Utils::DirectoryExists(path));
        if (layout.madeHere) {
            EXPECT_TRUE(removed);
        }
    }
    EXPECT_FALSE(Utils::DirectoryExists(layout.tree + L"\\sub"));
}

} // namespace
