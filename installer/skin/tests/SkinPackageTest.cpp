#include "InstallerResourceIds.h"
#include "ProgramSkin.h"
#include "SkinTree.h"

#include "SkinUI/GdiHandle.h"
#include "SkinUI/ImageDrawSpec.h"
#include "SkinUI/ImageEntry.h"
#include "SkinUI/ResourceTables.h"
#include "SkinUI/SkinArchive.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>

namespace {

using SkinPackageTest::SkinTree;
using SkinUI::SkinArchive;

class SkinPackage : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(SkinPackageTest::UseProgramSkinArchive()); }
};

// Archive names compare with "/" between folders and without letter case.
std::wstring Normalised(std::wstring name)
{
    for (wchar_t& c : name)
        c = c == L'\\' ? L'/' : static_cast<wchar_t>(std::towlower(c));
    return name;
}

bool EndsWith(const std::wstring& text, const std::wstring& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsTwiceAsLarge(const std::wstring& name)
{
    return EndsWith(Normalised(name), L"@2x.png");
}

SkinArchive OpenProgramArchive()
{
    std::size_t size = 0;
    const void* bytes = SkinPackageTest::ProgramResource(MAKEINTRESOURCEW(IDR_MELVANE_SKIN_ARCHIVE), L"ZIPRES", size);
    SkinArchive archive;
    EXPECT_NE(bytes, nullptr);
    if (bytes != nullptr) {
        EXPECT_TRUE(archive.Open(SkinArchive::Format::SevenZip, bytes, size));
    }
    return archive;
}

TEST_F(SkinPackage, ArchiveHoldsTheSixSkinsAndTheirPictures)
{
    const SkinArchive archive = OpenProgramArchive();
    std::set<std::wstring> skins;
    std::size_t pictures = 0;
    for (std::size_t i = 0; i < archive.GetEntryCount(); ++i) {
        const SkinArchive::Entry& entry = archive.GetEntry(i);
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(archive.Read(i, bytes)) << entry.name;
        if (EndsWith(entry.name, L".xml")) {
            skins.insert(entry.name);
        } else {
            EXPECT_EQ(entry.name.compare(0, 4, L"res/"), 0) << entry.name;
            EXPECT_TRUE(EndsWith(entry.name, L".png")) << entry.name;
            ++pictures;
        }
    }
    EXPECT_EQ(skins, (std::set<std::wstring>{L"mainWnd.xml", L"MessageBox1Wnd.xml", L"MessageBox2Wnd.xml",
                                             L"InstalledPathTipWnd.xml", L"NetworkTipWnd.xml", L"exitTipWnd.xml"}));
    EXPECT_GT(pictures, 26u);
    // The windows ask for every skin by a name whose case may differ.
    for (const wchar_t* file : SkinPackageTest::kSkinFiles)
        EXPECT_TRUE(archive.Find(file).has_value()) << file;
}

// The reader unpacks a whole solid block for the first file read from it: the
// first frame at 100% unpacks one block, of skin files and 100% pictures
// only; the frames of the installing page and the pictures for higher
// scales come in blocks of their own.
TEST_F(SkinPackage, ArchiveKeepsFramesAndScaledPicturesOutOfTheFirstBlock)
{
    const SkinArchive archive = OpenProgramArchive();
    const auto first = archive.Find(L"mainWnd.xml");
    ASSERT_TRUE(first.has_value());
    const std::uint32_t firstBlock = archive.GetEntry(*first).block;
    std::set<std::uint32_t> frameBlocks;
    std::set<std::uint32_t> variantBlocks;
    for (std::size_t i = 0; i < archive.GetEntryCount(); ++i) {
        const SkinArchive::Entry& entry = archive.GetEntry(i);
        const bool frame = entry.name.find(L"/installBtnAnimate/") != std::wstring::npos;
        const bool variant = IsTwiceAsLarge(entry.name);
        if (frame) frameBlocks.insert(entry.block);
        if (variant) variantBlocks.insert(entry.block);
        EXPECT_EQ(entry.block == firstBlock, !frame && !variant) << entry.name;
    }
    // At 200% the window unpacks the scaled pictures without the 100% frames.
    for (std::size_t i = 0; i < archive.GetEntryCount(); ++i) {
        const SkinArchive::Entry& entry = archive.GetEntry(i);
        if (entry.name.find(L"/installBtnAnimate/") != std::wstring::npos && !IsTwiceAsLarge(entry.name)) {
            EXPECT_EQ(variantBlocks.count(entry.block), 0u) << entry.name;
        }
    }
    EXPECT_FALSE(frameBlocks.empty());
    EXPECT_FALSE(variantBlocks.empty());
}

// The sizes the shell shows from 100% to 200% display scale, and the large one.
constexpr int kIconSizes[] = {16, 20, 24, 32, 40, 48, 64, 256};

TEST_F(SkinPackage, ProgramIconComesInTheUsualSizes)
{
    using IconHandle = std::unique_ptr<std::remove_pointer_t<HICON>, decltype(&::DestroyIcon)>;
    for (int size : kIconSizes) {
        IconHandle icon(static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr),
                                                        MAKEINTRESOURCEW(IDI_MELVANE_PROGRAM), IMAGE_ICON,
                                                        size, size, LR_DEFAULTCOLOR)),
                        &::DestroyIcon);
        ASSERT_TRUE(icon) << size;
        ICONINFO info{};
        ASSERT_TRUE(::GetIconInfo(icon.get(), &info)) << size;
        const SkinUI::GdiHandle<HBITMAP> colour(info.hbmColor);
        const SkinUI::GdiHandle<HBITMAP> mask(info.hbmMask);
        BITMAP bitmap{};
        ASSERT_TRUE(::GetObjectW(colour.Get(), sizeof(bitmap), &bitmap)) << size;
        EXPECT_EQ(bitmap.bmWidth, size);
        EXPECT_EQ(bitmap.bmHeight, size);
    }
}

// The icon's directory: each size drawn rather than reduced by the shell,
// every one stored as PNG (a 0 in the directory means 256).
TEST_F(SkinPackage, ProgramIconHoldsAPictureOfEachSize)
{
#pragma pack(push, 2)
    struct GroupEntry {
        BYTE width, height, colours, reserved;
        WORD planes, bitCount;
        DWORD bytes;
        WORD id;
    };
#pragma pack(pop)
    std::size_t size = 0;
    const auto* group = static_cast<const BYTE*>(
        SkinPackageTest::ProgramResource(MAKEINTRESOURCEW(IDI_MELVANE_PROGRAM), RT_GROUP_ICON, size));
    ASSERT_NE(group, nullptr);
    ASSERT_GE(size, 6u);
    const WORD count = *reinterpret_cast<const WORD*>(group + 4);
    ASSERT_EQ(size, 6 + count * sizeof(GroupEntry));
    std::set<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        GroupEntry entry{};
        std::memcpy(&entry, group + 6 + i * sizeof(GroupEntry), sizeof(entry));
        const int side = entry.width == 0 ? 256 : entry.width;
        EXPECT_EQ(entry.width, entry.height);
        EXPECT_EQ(entry.bitCount, 32) << side;
        sizes.insert(side);
        std::size_t bytes = 0;
        const auto* picture =
            static_cast<const BYTE*>(SkinPackageTest::ProgramResource(MAKEINTRESOURCEW(entry.id), RT_ICON, bytes));
        ASSERT_NE(picture, nullptr) << side;
        const bool png = bytes >= 8 && std::memcmp(picture, "\x89PNG\r\n\x1a\n", 8) == 0;
        EXPECT_TRUE(png) << side;
    }
    EXPECT_EQ(sizes, std::set<int>(std::begin(kIconSizes), std::end(kIconSizes)));
}

TEST_F(SkinPackage, ManifestAsksForAdministratorRightsCommonControlsAndPerMonitorScale)
{
    std::size_t size = 0;
    const void* bytes = SkinPackageTest::ProgramResource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24), size);
    ASSERT_NE(bytes, nullptr);
    const std::string manifest(static_cast<const char*>(bytes), size);
    EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\" />"),
              std::string::npos);
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
    EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);
    EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos);
}

// Image attributes of the controls the skins use.
const wchar_t* const kImageAttributes[] = {
    L"bkimage", L"normalimage", L"hotimage", L"pushedimage", L"focusedimage", L"disabledimage",
    L"foreimage", L"hotforeimage", L"selectedimage", L"selectedhotimage",
};

// Disabled-state pictures the skins name but the package leaves out: the
// toolkit draws nothing for them.
const std::set<std::wstring> kLeftOut = {
    L"res/common/minbtn4.png", L"res/common/closebtn4.png", L"res/common/closebtnm_4.png",
};

// Sizes the windows were designed around, by the start of the picture's name.
const std::map<std::wstring, SIZE> kDesignSizes = {
    {L"res/mainwnd/bg", {600, 400}},
    {L"res/mainwnd/logo.png", {269, 62}},
    {L"res/mainwnd/installbtn1.png", {200, 46}},
    {L"res/mainwnd/installbtn2.png", {200, 46}},
    {L"res/mainwnd/installbtn3.png", {200, 46}},
    {L"res/mainwnd/finished.png", {80, 80}},
    {L"res/mainwnd/installbtnanimate/", {150, 150}},
    {L"res/common/", {24, 24}},
    {L"res/messageboxwnd/", {40, 40}},
};

int Number(const std::wstring& text)
{
    return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
}

// The size a control draws its pictures at: its fixed size, the size of its
// float position, or for the root the window's size.
bool ControlSize(const SkinTree& skin, const SkinTree::Control& control, SIZE& size)
{
    const std::wstring width = SkinTree::Attribute(control, L"width");
    const std::wstring height = SkinTree::Attribute(control, L"height");
    const std::wstring pos = SkinTree::Attribute(control, L"pos");
    const std::wstring& window = skin.Window().at(L"size");
    if (!width.empty() && !height.empty()) {
        size = {Number(width), Number(height)};
    } else if (!pos.empty()) {
        RECT r{};
        ::swscanf(pos.c_str(), L"%ld,%ld,%ld,%ld", &r.left, &r.top, &r.right, &r.bottom);
        size = {r.right - r.left, r.bottom - r.top};
    } else if (control.parent < 0) {
        ::swscanf(window.c_str(), L"%ld,%ld", &size.cx, &size.cy);
    } else {
        return false;
    }
    return true;
}

// Beside every picture "name.png" the archive holds "name@2x.png", the same
// picture drawn at twice its width and height for displays scaled above 100%.
std::wstring TwiceAsLargeName(const std::wstring& name)
{
    return name.substr(0, name.size() - 4) + L"@2x.png";
}

// Decodes a picture of the archive as the toolkit does; checks that
// name's variant is there at twice the size given.
void CheckTwiceAsLarge(const std::wstring& name, int width, int height, const std::wstring& where)
{
    const std::wstring variant = TwiceAsLargeName(name);
    const auto image = SkinUI::ImageEntry::Load(variant, L"", 0);
    ASSERT_TRUE(image) << where << L": no " << variant;
    EXPECT_EQ(image->width, 2 * width) << where << L" " << variant;
    EXPECT_EQ(image->height, 2 * height) << where << L" " << variant;
}

// Loads one picture through the toolkit and checks it is drawn unscaled:
// at the size of its destination, else at the control's size (nullptr when
// the control has none of its own); and at 200% its variant.
void CheckPicture(SkinUI::CResourceTables& tables, const std::wstring& attribute, const SIZE* controlSize,
                  const std::wstring& where, std::set<std::wstring>& used)
{
    SkinUI::ImageDrawSpec spec;
    spec.SetAttribute(attribute);
    spec.Load(tables);
    const std::wstring name = Normalised(spec.name);
    used.insert(name);
    if (kLeftOut.count(name) != 0) {
        EXPECT_FALSE(spec.image) << where;
        return;
    }
    ASSERT_TRUE(spec.image) << where;
    SIZE drawn{};
    if (spec.dest.right != 0 || spec.dest.bottom != 0) {
        drawn = {spec.dest.right - spec.dest.left, spec.dest.bottom - spec.dest.top};
    } else {
        ASSERT_NE(controlSize, nullptr) << where << L": no size to draw at";
        drawn = *controlSize;
    }
    EXPECT_EQ(spec.image->width, drawn.cx) << where;
    EXPECT_EQ(spec.image->height, drawn.cy) << where;
    CheckTwiceAsLarge(spec.name, drawn.cx, drawn.cy, where);
    used.insert(Normalised(TwiceAsLargeName(spec.name)));
    for (const auto& [start, size] : kDesignSizes) {
        if (name.compare(0, start.size(), start) == 0) {
            EXPECT_EQ(spec.image->width, size.cx) << where;
            EXPECT_EQ(spec.image->height, size.cy) << where;
        }
    }
}

TEST_F(SkinPackage, EveryPictureIsInTheArchiveAtTheSizeItIsDrawn)
{
    std::set<std::wstring> used;
    for (const wchar_t* file : SkinPackageTest::kSkinFiles) {
        SkinTree skin;
        std::wstring error;
        ASSERT_TRUE(skin.Load(file, error)) << file << L": " << error;
        SkinUI::CResourceTables tables;
        for (const SkinTree::Control& control : skin.Controls()) {
            const std::wstring where = std::wstring(file) + L" " + control.element + L" "
                                       + SkinTree::Attribute(control, L"name");
            SIZE size{};
            const SIZE* drawn = ControlSize(skin, control, size) ? &size : nullptr;
            for (const wchar_t* attribute : kImageAttributes) {
                const std::wstring value = SkinTree::Attribute(control, attribute);
                if (value.empty())
                    continue;
                CheckPicture(tables, value, drawn, where + L" " + attribute, used);
            }
            const std::wstring pattern = SkinTree::Attribute(control, L"sequencebkimage");
            for (int frame = 0; frame < Number(SkinTree::Attribute(control, L"sequencecount")); ++frame) {
                wchar_t name[260];
                std::swprintf(name, 260, pattern.c_str(), frame);
                CheckPicture(tables, name, drawn, where + L" " + name, used);
            }
        }
    }

    // The main window puts the other page backgrounds on its root itself.
    SkinUI::CResourceTables tables;
    const SIZE window = {600, 400};
    for (const wchar_t* background : {L"res\\mainWnd\\bg2.png", L"res\\mainWnd\\bg3.png", L"res\\mainWnd\\bg4.png"})
        CheckPicture(tables, background, &window, background, used);

    // Every picture of the archive is used, at 100% or 200%.
    const SkinArchive archive = OpenProgramArchive();
    for (std::size_t i = 0; i < archive.GetEntryCount(); ++i) {
        const std::wstring name = Normalised(archive.GetEntry(i).name);
        if (EndsWith(name, L".png")) {
            EXPECT_EQ(used.count(name), 1u) << name;
        }
    }
}

TEST_F(SkinPackage, EveryPictureHasItsVariantAtTwiceItsSize)
{
    const SkinArchive archive = OpenProgramArchive();
    std::size_t pictures = 0;
    for (std::size_t i = 0; i < archive.GetEntryCount(); ++i) {
        const std::wstring& name = archive.GetEntry(i).name;
        if (!EndsWith(name, L".png"))
            continue;
        if (IsTwiceAsLarge(name)) {
            const std::wstring original = name.substr(0, name.size() - 7) + L".png";
            EXPECT_TRUE(archive.Find(original).has_value()) << name << L" without " << original;
            continue;
        }
        ++pictures;
        const auto image = SkinUI::ImageEntry::Load(name, L"", 0);
        ASSERT_TRUE(image) << name;
        CheckTwiceAsLarge(name, image->width, image->height, name);
    }
    EXPECT_GT(pictures, 26u);
}

} // namespace
