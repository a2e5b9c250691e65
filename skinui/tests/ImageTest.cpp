/*
 * Tests how images are decoded, cached and prefetched. ImageEntry turns skin files, colour
 * strings, module resources and plain file paths into premultiplied 32-bit top-down pixels,
 * optionally resized to a display percent. ImageDrawSpec parses an image string into a name, a
 * request and rectangles, and loads through a window's CResourceTables. The tables cache entries
 * by name per scale, privately or shared, and take over images decoded ahead by CImagePrefetch.
 * Each test that reads the skin calls UseSkinArchive first, since the resource settings are set
 * through the class.
 */
#include "Fixtures.h"

#include "SkinUI/ImageDrawSpec.h"
#include "SkinUI/ImageEntry.h"
#include "SkinUI/ImagePrefetch.h"
#include "SkinUI/ResourceSettings.h"
#include "SkinUI/ResourceTables.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

using SkinUI::CResourceSettings;
using SkinUI::CResourceTables;
using SkinUI::ImageDrawSpec;
using SkinUI::ImageEntry;
using SkinUI::ImageLoad;

using Bgra = std::array<int, 4>;

// Returns the four bytes of pixel (x,y) in memory order blue, green, red, alpha. Rows are width
// pixels apart, and the size_t cast keeps the offset from overflowing int.
Bgra PixelAt(const ImageEntry& image, int x, int y)
{
    const std::uint8_t* p = image.pixels + (static_cast<std::size_t>(y) * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Points the class-wide resource settings at skin.7z in the fixture folder.
void UseSkinArchive()
{
    CResourceSettings::SetUse7z(true);
    CResourceSettings::SetResourcePath(SkinUITest::FixtureFolder());
    CResourceSettings::SetArchiveName(L"skin.7z", true);
}

TEST(ImageEntry, PixelsArePremultipliedBlueGreenRedAlphaTopDown)
{
    UseSkinArchive();
    const auto half = ImageEntry::Load(L"half.png", L"", 0);
    ASSERT_TRUE(half);
    // Pure red with alpha 128.
    EXPECT_EQ(PixelAt(*half, 0, 0), (Bgra{0, 0, 128, 128}));
    EXPECT_TRUE(half->hasAlpha);

    // bg1.png is opaque, so hasAlpha is false.
    const auto bg = ImageEntry::Load(L"res\\mainWnd\\bg1.png", L"", 0);
    ASSERT_TRUE(bg);
    EXPECT_EQ(bg->width, 4);
    EXPECT_EQ(bg->height, 2);
    EXPECT_FALSE(bg->hasAlpha);
    // (1,0) and (0,1) tell the first row from the second, confirming that row 0 is the top.
    EXPECT_EQ(PixelAt(*bg, 1, 0), (Bgra{60, 50, 40, 255}));
    EXPECT_EQ(PixelAt(*bg, 0, 1), (Bgra{3, 2, 1, 255}));

    DIBSECTION section{};
    // The bitmap is a 32-bit DIB section whose bits are the pixels buffer itself, so drawing and
    // pixel reads share memory.
    ASSERT_EQ(::GetObjectW(bg->bitmap.Get(), sizeof(section), &section), static_cast<int>(sizeof(section)));
    EXPECT_EQ(section.dsBmih.biBitCount, 32);
    EXPECT_EQ(section.dsBm.bmBits, bg->pixels);
}

TEST(ImageEntry, MaskComparesTheWholePixelValue)
{
    UseSkinArchive();
    // Opaque red is 0xFFFF0000: a mask without alpha matches none of it.
    const auto kept = ImageEntry::Load(L"red.png", L"", 0x00FF0000);
    ASSERT_TRUE(kept);
    EXPECT_EQ(PixelAt(*kept, 2, 2), (Bgra{0, 0, 255, 255}));
    EXPECT_FALSE(kept->hasAlpha);

    // With alpha, the mask equals each red pixel, which becomes all zero; the entry then reports
    // alpha and keeps its mask.
    const auto masked = ImageEntry::Load(L"red.png", L"", 0xFFFF0000);
    ASSERT_TRUE(masked);
    EXPECT_EQ(PixelAt(*masked, 2, 2), (Bgra{0, 0, 0, 0}));
    EXPECT_TRUE(masked->hasAlpha);
    EXPECT_EQ(masked->mask, 0xFFFF0000u);
}

TEST(ImageEntry, LoadsColoursResourcesAndPlainFiles)
{
    UseSkinArchive();
    // Type *COLOR* reads the name as a colour and makes a 1-pixel image: red at alpha 0x80,
    // premultiplied to 128.
    const auto color = ImageEntry::Load(L"#80FF0000", L"*COLOR*", 0);
    ASSERT_TRUE(color);
    EXPECT_EQ(color->width, 1);
    EXPECT_EQ(PixelAt(*color, 0, 0), (Bgra{0, 0, 128, 128}));

    // Resources are looked up in this test executable, by numeric id or by name.
    CResourceSettings::SetInstance(::GetModuleHandleW(nullptr));
    const auto byId = ImageEntry::Load(L"201", L"PNG", 0);
    ASSERT_TRUE(byId);
    EXPECT_EQ(byId->width, 4);
    EXPECT_EQ(PixelAt(*byId, 0, 0), (Bgra{0, 0, 255, 255}));
    const auto byName = ImageEntry::Load(L"HALF", L"PNG", 0);
    ASSERT_TRUE(byName);
    EXPECT_EQ(PixelAt(*byName, 0, 0), (Bgra{0, 0, 128, 128}));
    // An absent id fails, and a skin file name asked for as a PNG resource is not looked for in
    // the skin.
    EXPECT_FALSE(ImageEntry::Load(L"202", L"PNG", 0));
    EXPECT_FALSE(ImageEntry::Load(L"red.png", L"PNG", 0));

    // Not in the skin: opened as a file path as written.
    const auto outside = ImageEntry::Load(SkinUITest::SkinFolder() + L"halves.png", L"", 0);
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->width, 2);
    ::SetCurrentDirectoryW(SkinUITest::SkinFolder().c_str());
    EXPECT_TRUE(ImageEntry::Load(L"res\\mainWnd\\Cb1.png", L"", 0));

    // notimage.png, a missing name and an empty name all give null.
    EXPECT_FALSE(ImageEntry::Load(L"notimage.png", L"", 0));
    EXPECT_FALSE(ImageEntry::Load(L"closebtn4.png", L"", 0));
    EXPECT_FALSE(ImageEntry::Load(L"", L"", 0));
}

// The parsed fields that differ from a cleared draw description.
std::wstring Describe(const ImageDrawSpec& spec, const ImageDrawSpec::Request& request)
{
    // Fields are appended only when they differ from the cleared defaults (zero rects, zero mask,
    // fade 255, flags off), so each expected string lists just what its image string set.
    std::wstring out = L"name=" + spec.name;
    if (!request.type.empty()) out += L" type=" + request.type;
    const auto rect = [&out](const wchar_t* key, const RECT& r) {
        if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) return;
        out += std::wstring(L" ") + key + L"=" + std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L"," +
               std::to_wstring(r.right) + L"," + std::to_wstring(r.bottom);
    };
    rect(L"dest", spec.dest);
    rect(L"source", spec.source);
    rect(L"corner", spec.corner);
    if (request.mask != 0) {
        wchar_t mask[16];
        // The mask prints as eight hex digits, so the alpha byte shows even when it is zero.
        swprintf(mask, 16, L" mask=%08lX", request.mask);
        out += mask;
    }
    if (spec.fade != 255) out += L" fade=" + std::to_wstring(spec.fade);
    if (spec.hole) out += L" hole";
    if (spec.xtiled) out += L" xtiled";
    if (spec.ytiled) out += L" ytiled";
    if (request.useHsl) out += L" hsl";
    return out;
}

// Above 100 percent the variant drawn at twice the size is taken and
// averaged down to the scale; without one the picture is interpolated up.
TEST(ImageEntry, ScaledPicturesComeFromTheirVariantOrAreResampled)
{
    UseSkinArchive();
    struct Case {
        const wchar_t* name;
        int percent;
        int width;
        int height;
    };
    // Sizes are the 4x2 picture times the percent: 125% gives 5 by 2.5, with 2.5 becoming 3.
    // halves.png at 200% grows from 2x1 to 4x2.
    for (const Case& c : {Case{L"scaled.png", 100, 4, 2}, Case{L"scaled.png", 125, 5, 3},
                          Case{L"scaled.png", 150, 6, 3}, Case{L"scaled.png", 200, 8, 4},
                          Case{L"scaled.png", 250, 10, 5}, Case{L"halves.png", 200, 4, 2}}) {
        SCOPED_TRACE(testing::Message() << c.percent);
        const auto image = ImageEntry::LoadAt(c.name, L"", 0, c.percent);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_EQ(image->percent, c.percent);
        // Pixel checks apply to scaled.png only; halves.png is checked after the loop.
        if (std::wcscmp(c.name, L"scaled.png") != 0) continue;
        if (c.percent == 100) {
            EXPECT_EQ(PixelAt(*image, 1, 1), (Bgra{0, 0, 255, 255}));
        } else if (c.percent == 200) {
            // At 200% the variant's own pixels appear: white, then black.
            EXPECT_EQ(PixelAt(*image, 0, 0), (Bgra{255, 255, 255, 255}));
            EXPECT_EQ(PixelAt(*image, 1, 0), (Bgra{0, 0, 0, 255}));
        } else if (c.percent < 200) {
            // Every pixel averages white and black squares: grey, never red.
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    const Bgra p = PixelAt(*image, x, y);
                    // Blue equals red and green stays between 40 and 215, so no pixel is pure
                    // white, pure black or red.
                    EXPECT_EQ(p[0], p[2]);
                    EXPECT_GT(p[1], 40);
                    EXPECT_LT(p[1], 215);
                    EXPECT_EQ(p[3], 255);
                }
            }
        }
    }
    // Interpolated up: the outer pixels keep their colours, the inner ones mix.
    const auto halves = ImageEntry::LoadAt(L"halves.png", L"", 0, 200);
    ASSERT_TRUE(halves);
    // (1,0) lies nearer the red pixel, so it holds more red than blue.
    EXPECT_EQ(PixelAt(*halves, 0, 0), (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(PixelAt(*halves, 3, 1), (Bgra{255, 0, 0, 255}));
    const Bgra mixed = PixelAt(*halves, 1, 0);
    EXPECT_GT(mixed[0], 0);
    EXPECT_GT(mixed[2], mixed[0]);
}

// A window's tables make images and the rectangles of an image string at
// their scale, and keep each scale's images apart.
TEST(ImageDrawSpec, RectanglesAndImagesFollowTheTablesScale)
{
    UseSkinArchive();
    CResourceTables tables;
    // At 150% every rectangle is multiplied by 1.5: source 2x2 becomes 3x3, dest 4x2 becomes 6x3
    // and the corner 1 becomes 2.
    tables.SetScale(SkinUI::CDisplayScale(150));
    ImageDrawSpec spec;
    spec.SetAttribute(L"file='scaled.png' source='0,0,2,2' corner='1,1,1,1' dest='0,0,4,2'");
    spec.Load(tables);
    ASSERT_TRUE(spec.image);
    EXPECT_EQ(spec.image->width, 6);
    EXPECT_TRUE(spec.IsCurrent(tables));
    const auto sides = [](const RECT& r) { return std::array<LONG, 4>{r.left, r.top, r.right, r.bottom}; };
    EXPECT_EQ(sides(spec.source), (std::array<LONG, 4>{0, 0, 3, 3}));
    EXPECT_EQ(sides(spec.corner), (std::array<LONG, 4>{2, 2, 2, 2}));
    EXPECT_EQ(sides(spec.dest), (std::array<LONG, 4>{0, 0, 6, 3}));
    // The image is cached at this scale under its plain name.
    EXPECT_EQ(tables.GetImageEx(L"scaled.png", L"", 0, false), spec.image);

    tables.SetScale(SkinUI::CDisplayScale(100));
    // After a scale change the spec is stale, and the tables hand out the 100% image.
    EXPECT_FALSE(spec.IsCurrent(tables));
    const auto plain = tables.GetImageEx(L"scaled.png", L"", 0, false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->width, 4);
}

TEST(ImageDrawSpec, ParsesImageStrings)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* expected;
    };
    // The cases pin the parser's rules. Text without attributes is the whole name. Values sit in
    // single quotes; after a closing quote only a space continues the parse, and spaces around '='
    // are allowed. scale9 names the corner, and flags take only lower-case 'true'. mask takes '#'
    // or '0x' hex. fade -3 becomes 0 and 999 ends at 255, and missing numbers read as 0. restype
    // counts only with res, and color sets the *COLOR* type. With an empty file value the whole
    // text becomes the name while dest is still read. Unknown, capitalised or unclosed attributes
    // are ignored.
    const Case cases[] = {
        {L"res\\mainWnd\\bg1.png", L"name=res\\mainWnd\\bg1.png"},
        {L"a b.png", L"name=a b.png"},
        {L"file='res\\mainWnd\\Cb1.png' dest='0,2,15,16' ", L"name=res\\mainWnd\\Cb1.png dest=0,2,15,16"},
        // No space after a closing quote ends the parse.
        {L"file='a.png'dest='1,2,3,4' corner='1,1,1,1'", L"name=a.png"},
        {L"file='res\\mainWnd\\installPrg2.png'  corner='2,2,2,2'",
         L"name=res\\mainWnd\\installPrg2.png corner=2,2,2,2"},
        {L"  file = 'x.png' \tsource='1,2,3,4'  scale9='5,6,7,8'", L"name=x.png source=1,2,3,4 corner=5,6,7,8"},
        {L"file='x.png'\tsource='1,2,3,4'", L"name=x.png"},
        {L"file='x.png' mask='#FF0000' fade='128' hole='true' xtiled='true' ytiled='true' hsl='true'",
         L"name=x.png mask=00FF0000 fade=128 hole xtiled ytiled hsl"},
        {L"file='x.png' mask='0xFFFF0000' fade='999' hole='True' xtiled='1' ytiled='yes' hsl='TRUE'",
         L"name=x.png mask=FFFF0000"},
        {L"file='x.png' fade='-3' dest='1,2'", L"name=x.png dest=1,2,0,0 fade=0"},
        {L"res='201' restype='PNG'", L"name=201 type=PNG"},
        {L"restype='PNG' res='ICON'", L"name=ICON type=PNG"},
        {L"file='x.png' restype='PNG'", L"name=x.png"},
        {L"color='#FF102030'", L"name=#FF102030 type=*COLOR*"},
        // An empty value is ignored.
        {L"file='' dest='1,1,1,1'", L"name=file='' dest='1,1,1,1' dest=1,1,1,1"},
        {L"file='x.png' Dest='1,1,1,1' unknown='z'", L"name=x.png"},
        {L"file='x.png' dest='1,1,1,1", L"name=x.png"},
        {L"file=x.png", L"name=file=x.png"},
        {L"", L"name="},
    };
    for (const Case& c : cases) {
        ImageDrawSpec spec;
        spec.SetAttribute(c.text);
        // Parse returns the request fields (type, mask, hsl), while the name and rectangles land
        // in the spec itself.
        const ImageDrawSpec::Request request = spec.Parse();
        EXPECT_EQ(Describe(spec, request), c.expected) << c.text;
    }
}

TEST(ImageDrawSpec, LoadsOnceAndLimitsTheSource)
{
    UseSkinArchive();
    CResourceTables tables;
    ImageDrawSpec spec;
    // SetAttribute returns true when the text changes; after Load the source is cut to bg1.png's
    // 4x2 size.
    EXPECT_TRUE(spec.SetAttribute(L"file='res/mainWnd/bg1.png' source='1,0,10,10'"));
    spec.Load(tables);
    ASSERT_TRUE(spec.image);
    EXPECT_TRUE(spec.loaded);
    const RECT limited = {1, 0, 4, 2};
    EXPECT_TRUE(::EqualRect(&spec.source, &limited));
    // The same text again reports no change.
    EXPECT_FALSE(spec.SetAttribute(L"file='res/mainWnd/bg1.png' source='1,0,10,10'"));

    // New text clears loaded; with no source given, Load takes the whole 4x4 red.png.
    EXPECT_TRUE(spec.SetAttribute(L"red.png"));
    EXPECT_FALSE(spec.loaded);
    spec.Load(tables);
    const RECT whole = {0, 0, 4, 4};
    EXPECT_TRUE(::EqualRect(&spec.source, &whole));

    // A missing image leaves the draw description loaded without an image; setting the
    // same string again asks anew.
    EXPECT_TRUE(spec.SetAttribute(L"closebtn4.png"));
    spec.Load(tables);
    EXPECT_TRUE(spec.loaded);
    EXPECT_FALSE(spec.image);
    EXPECT_TRUE(spec.SetAttribute(L"closebtn4.png"));
    EXPECT_FALSE(spec.loaded);
}

TEST(ResourceTables, ImagesAreCachedByNameAlone)
{
    UseSkinArchive();
    CResourceTables window;
    const auto first = window.GetImageEx(L"red.png", L"", 0, false);
    ASSERT_TRUE(first);
    // Another mask under the same name returns the cached entry; lookups are case-sensitive.
    EXPECT_EQ(window.GetImageEx(L"red.png", L"", 0xFFFF0000, false), first);
    EXPECT_EQ(window.GetImage(L"red.png"), first);
    EXPECT_FALSE(window.GetImage(L"RED.PNG"));

    // Failures store nothing.
    EXPECT_FALSE(window.GetImageEx(L"closebtn4.png", L"", 0, false));
    EXPECT_FALSE(window.GetImage(L"closebtn4.png"));
    // AddImage fails for red.png as a PNG resource, and the failure leaves the cached entry in
    // place.
    EXPECT_FALSE(window.AddImage(L"red.png", L"PNG", 0, false, false));
    EXPECT_EQ(window.GetImage(L"red.png"), first);

    // A window's image is its own; a shared one every window sees.
    CResourceTables other;
    EXPECT_FALSE(other.GetImage(L"red.png"));
    const auto shared = window.AddImage(L"half.png", L"", 0, false, true);
    ASSERT_TRUE(shared);
    EXPECT_EQ(other.GetImage(L"half.png"), shared);
    // SetAllShared makes even a private add visible to other tables.
    other.SetAllShared(true);
    const auto forced = other.AddImage(L"halves.png", L"", 0, false, false);
    EXPECT_EQ(window.GetImage(L"halves.png"), forced);
}

TEST(ResourceTables, ReplacedImageStaysAliveForItsHolders)
{
    UseSkinArchive();
    CResourceTables window;
    const auto old = window.AddImage(L"red.png", L"", 0, false, false);
    ASSERT_TRUE(old);
    // Adding under a name already cached replaces the entry, this time with the mask and hsl on.
    // The old shared_ptr still holds valid pixels and a live bitmap.
    const auto replacement = window.AddImage(L"red.png", L"", 0xFFFF0000, true, false);
    ASSERT_TRUE(replacement);
    EXPECT_NE(replacement, old);
    EXPECT_EQ(window.GetImage(L"red.png"), replacement);
    EXPECT_EQ(PixelAt(*old, 0, 0), (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(::GetObjectType(old->bitmap.Get()), static_cast<DWORD>(OBJ_BITMAP));

    // hsl keeps the unadjusted pixels.
    EXPECT_TRUE(replacement->useHsl);
    // 4x4 pixels of 4 bytes are kept for hsl; the old entry kept none.
    EXPECT_EQ(replacement->originalPixels.size(), 4u * 4u * 4u);
    EXPECT_TRUE(old->originalPixels.empty());
}

bool SamePixels(const ImageEntry& a, const ImageEntry& b)
{
    // The size checks come first, so memcmp only runs over equal-sized buffers.
    return a.width == b.width && a.height == b.height && a.percent == b.percent && a.hasAlpha == b.hasAlpha &&
           std::memcmp(a.pixels, b.pixels, static_cast<std::size_t>(a.width) * a.height * 4) == 0;
}

// Images decoded ahead on another thread are the ones loading them on the
// spot gives, whether they are taken decoded, while being decoded or while
// still waiting; skin files read on the taking thread meanwhile come out
// whole.
TEST(ImagePrefetch, TakesWhatLoadingWouldGiveWhileTheSkinIsReadAlongside)
{
    UseSkinArchive();
    const std::vector<ImageLoad> kinds = {
        {L"scaled.png", L"", 0, 150},         {L"res\\mainWnd\\bg1.png", L"", 0, 100},
        {L"red.png", L"", 0xFFFF0000, 100},   {L"halves.png", L"", 0, 200},
        {L"#FF00FF00", ImageEntry::kColorType, 0, 100}, {L"grid.png", L"", 0, 125},
    };
    std::vector<ImageLoad> loads;
    for (int round = 0; round < 20; ++round) {
        for (ImageLoad load : kinds) {
            // Each round shifts the percent, giving 120 distinct loads plus a missing file.
            load.percent += round;
            loads.push_back(load);
        }
    }
    loads.push_back({L"missing.png", L"", 0, 100});

    std::vector<std::uint8_t> grid;
    // grid.png is read once as a reference, then re-read 50 times while the prefetch thread works,
    // and each read must match.
    ASSERT_EQ(CResourceSettings::ReadSkinFile(L"grid.png", 1 << 20, grid), SkinUI::SkinReadStatus::Ok);
    SkinUI::CImagePrefetch prefetch(loads);
    for (int i = 0; i < 50; ++i) {
        std::vector<std::uint8_t> again;
        ASSERT_EQ(CResourceSettings::ReadSkinFile(L"grid.png", 1 << 20, again), SkinUI::SkinReadStatus::Ok);
        ASSERT_EQ(again, grid);
    }
    // From both ends, so that some are taken before their turn comes.
    for (std::size_t i = 0; i < loads.size(); ++i) {
        // Even i take from the front and odd i from the back: 0, n-1, 1, n-2 and so on.
        const ImageLoad& load = loads[i % 2 == 0 ? i / 2 : loads.size() - 1 - i / 2];
        SCOPED_TRACE(testing::Message() << i);
        std::shared_ptr<ImageEntry> image;
        // When Take gives nothing, the image is loaded on the spot, as a caller would.
        if (!prefetch.Take(load, image)) image = ImageEntry::LoadAt(load.name, load.type, load.mask, load.percent);
        const auto expected = ImageEntry::LoadAt(load.name, load.type, load.mask, load.percent);
        // Both results must be null together, as for missing.png, or hold the same pixels.
        ASSERT_EQ(image == nullptr, expected == nullptr);
        if (expected) {
            EXPECT_TRUE(SamePixels(*image, *expected));
        }
        // Each is handed out once.
        std::shared_ptr<ImageEntry> twice;
        EXPECT_FALSE(prefetch.Take(load, twice));
    }
}

// A window's tables take prefetched images into their cache as they would
// have loaded them, and drop the prefetch when the scale changes.
TEST(ResourceTables, PrefetchedImagesArriveAsLoadedOnes)
{
    UseSkinArchive();
    CResourceTables window;
    window.SetScale(SkinUI::CDisplayScale(150));
    // The requests carry percent 0, yet the result matches a 150% load, so the tables apply their
    // own scale.
    window.Prefetch({{L"scaled.png", L"", 0, 0}, {L"red.png", L"", 0, 0}, {L"missing.png", L"", 0, 0}});
    const auto scaled = window.GetImageEx(L"scaled.png", L"", 0, false);
    ASSERT_TRUE(scaled);
    EXPECT_TRUE(SamePixels(*scaled, *ImageEntry::LoadAt(L"scaled.png", L"", 0, 150)));
    EXPECT_EQ(window.GetImage(L"scaled.png"), scaled);
    // hsl keeps the unadjusted pixels of a prefetched image too.
    const auto red = window.GetImageEx(L"red.png", L"", 0, true);
    ASSERT_TRUE(red);
    EXPECT_EQ(red->originalPixels.size(), static_cast<std::size_t>(red->width) * red->height * 4);
    // A prefetched failure caches nothing.
    EXPECT_FALSE(window.GetImageEx(L"missing.png", L"", 0, false));
    EXPECT_FALSE(window.GetImage(L"missing.png"));

    window.Prefetch({{L"halves.png", L"", 0, 0}});
    // The scale changes after the prefetch, and halves.png still comes out at 200%, 4 pixels wide.
    window.SetScale(SkinUI::CDisplayScale(200));
    const auto halves = window.GetImageEx(L"halves.png", L"", 0, false);
    ASSERT_TRUE(halves);
    EXPECT_EQ(halves->percent, 200);
    EXPECT_EQ(halves->width, 4);
}

} // namespace
