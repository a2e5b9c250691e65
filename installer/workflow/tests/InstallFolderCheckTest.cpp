// The install folder check on its own: what a typed or pasted folder comes
// to, and the problems found by looking at the path and the disk.
#include "InstallFolderCheck.h"
#include "TempFolder.h"
#include "TestFiles.h"

#include "Utils/Text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

using Problem = InstallFolderCheck::Problem;

TEST(InstallFolderCheck, CleansPastedFolders)
{
    // Each row pairs typed text with what Clean must return: surrounding whitespace and quotes go,
    // slashes become backslashes, doubled separators collapse except the UNC prefix, and a
    // trailing separator is dropped except after a drive root such as "C:\\".
    const struct {
        const wchar_t* typed;
        const wchar_t* clean;
    } cases[] = {
        {L"  \"C:\\Program Files\\\"  ", L"C:\\Program Files"},
        {L"\tD:/Apps/Tools//\r\n", L"D:\\Apps\\Tools"},
        {L"C:\\", L"C:\\"},
        {L"\"\"", L""},
        {L"   ", L""},
        {L"\\\\server\\\\share\\dir\\", L"\\\\server\\share\\dir"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InstallFolderCheck::Clean(c.typed), c.clean) << Utils::ToNarrow(c.typed, CP_UTF8);
    }
}

TEST(InstallFolderCheck, NamesWhatIsWrongWithoutMakingAnything)
{
    TempFolder folder(L"FolderCheck");
    // base ends in a separator, so rows append bare names to it.
    const std::wstring base = folder.Path() + L"\\";
    // The only entry the folder should still hold at the end, and the file the FileInTheWay rows
    // run into.
    ASSERT_TRUE(WriteFileBytes(base + L"file.txt", "a file"));
    // A prefixed "\\\\?\\" path and a bare server name both count as Relative here, and "com0" and
    // "console" are accepted as names.
    const struct {
        std::wstring folder;
        Problem problem;
    } cases[] = {
        {L"", Problem::Empty},
        {L"Apps\\Melvane", Problem::Relative},
        {L"\\Melvane", Problem::Relative},
        {L"C:Apps\\Melvane", Problem::Relative},
        {L"\\\\?\\C:\\Apps", Problem::Relative},
        {L"\\\\server", Problem::Relative},
        {base + L"a*b\\Melvane", Problem::InvalidCharacters},
        {base + L"a:b", Problem::InvalidCharacters},
        {base + L"trailing \\Melvane", Problem::InvalidCharacters},
        {base + L"..\\Melvane", Problem::InvalidCharacters},
        {base + L"nul\\Melvane", Problem::ReservedName},
        {base + L"Lpt1.log", Problem::ReservedName},
        {base + L"conout$", Problem::ReservedName},
        {base + std::wstring(MAX_PATH, L'x'), Problem::TooLong},
        {base + L"file.txt\\Melvane", Problem::FileInTheWay},
        {base + L"file.txt", Problem::FileInTheWay},
        {base + L"com0\\console\\Melvane", Problem::None},
        {base + L"Melvane", Problem::None},
        {L"C:\\", Problem::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utils::ToNarrow(c.folder, CP_UTF8));
        EXPECT_EQ(InstallFolderCheck::Check(c.folder), c.problem);
        // A message exists exactly for the problems; None has an empty one.
        EXPECT_EQ(InstallFolderCheck::Message(c.problem).empty(), c.problem == Problem::None);
    }
    // Nothing was made, and the write probe is gone.
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((base + L"*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    int entries = 0;
    do {
        if (std::wstring(found.cFileName) != L"." && std::wstring(found.cFileName) != L"..") ++entries;
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    // Only file.txt may remain: Check made none of the folders it was given, and the write probe
    // is gone.
    EXPECT_EQ(entries, 1);

    // A drive letter nothing is mapped to.
    for (wchar_t letter = L'Y'; letter > L'D'; --letter) {
        // Bit (letter - 'A') of the mask stands for that drive; Y, for example, is bit 24.
        if ((::GetLogicalDrives() & (1u << (letter - L'A'))) != 0) continue;
        EXPECT_EQ(InstallFolderCheck::Check(std::wstring(1, letter) + L":\\Apps"), Problem::NoDrive);
        break;
    }
}

} // namespace
