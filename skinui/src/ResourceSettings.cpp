/*
 * Process-wide settings for where skin files are read from: module instances, a folder path and an
 * optional archive in zip or 7z format, on disk or in memory. All of it lives in one
 * function-local Settings object. ReadSkinFile reads a plain file under the path when no archive
 * name is set, otherwise from the archive, which is either kept open or opened for each read as
 * keepArchiveOpen says. Changes of path, archive and format, and every read, take g_readLock
 * exclusively.
 */
#include "SkinUI/ResourceSettings.h"

#include "SkinUI/SkinArchive.h"

#include "FileReading.h"

#include "Utils/ExclusiveLock.h"
#include "Utils/Trace.h"

#include <memory>

namespace SkinUI {

namespace {

struct Settings {
    HINSTANCE instance = nullptr;
    HINSTANCE resourceInstance = nullptr;
    std::wstring resourcePath;
    std::wstring archiveName;
    bool keepArchiveOpen = true;
    std::unique_ptr<SkinArchive> archive;
    bool use7z = false;
};

Settings& State()
{
    static Settings settings;
    return settings;
}

// Held by every read and every change of where files are read from: images
// are decoded ahead on another thread while the window thread reads and
// sets, and a read may keep the archive it had to open.
SRWLOCK g_readLock = SRWLOCK_INIT;

SkinArchive::Format ArchiveFormat()
{
    return State().use7z ? SkinArchive::Format::SevenZip : SkinArchive::Format::Zip;
}

std::unique_ptr<SkinArchive> OpenArchiveFile(const std::wstring& path)
{
    auto archive = std::make_unique<SkinArchive>();
    if (archive->OpenFile(ArchiveFormat(), path)) return archive;
    TRACE(L"cannot open the skin archive %ls\r\n", path.c_str());
    return nullptr;
}

} // namespace

void CResourceSettings::SetInstance(HINSTANCE instance)
{
    State().instance = instance;
}

HINSTANCE CResourceSettings::GetInstance()
{
    return State().instance;
}

void CResourceSettings::SetResourceInstance(HINSTANCE instance)
{
    State().resourceInstance = instance;
}

HINSTANCE CResourceSettings::GetResourceInstance()
{
    const Settings& settings = State();
    // Falls back to the main instance when no separate resource instance is set.
    return settings.resourceInstance != nullptr ? settings.resourceInstance : settings.instance;
}

void CResourceSettings::SetResourcePath(const std::wstring& path)
{
    const Utils::ExclusiveLock hold(g_readLock);
    std::wstring& stored = State().resourcePath;
    // Example: "skin" is stored as "skin\", while "skin/" is kept as given.
    stored = path;
    // An empty path stays empty: a lone "\" would mean the root of the drive.
    if (!stored.empty() && stored.back() != L'\\' && stored.back() != L'/') stored += L'\\';
}

const std::wstring& CResourceSettings::GetResourcePath()
{
    return State().resourcePath;
}

void CResourceSettings::SetArchiveName(const std::wstring& name, bool keepOpen)
{
    const Utils::ExclusiveLock hold(g_readLock);
    Settings& settings = State();
    // Nothing changes when the settings match, unless an archive meant to stay open is not open,
    // so calling again retries a failed open.
    if (name == settings.archiveName && keepOpen == settings.keepArchiveOpen && (!keepOpen || settings.archive))
        return;
    settings.archive.reset();
    settings.archiveName = name;
    settings.keepArchiveOpen = keepOpen;
    // Opened now with the current resource path; setting the path later does not reopen it. An
    // archive not kept open is opened per read instead.
    if (keepOpen && !name.empty()) settings.archive = OpenArchiveFile(settings.resourcePath + name);
}

const std::wstring& CResourceSettings::GetArchiveName()
{
    return State().archiveName;
}

bool CResourceSettings::IsArchiveKeptOpen()
{
    return State().keepArchiveOpen;
}

void CResourceSettings::SetArchiveBytes(const void* bytes, std::size_t size)
{
    const Utils::ExclusiveLock hold(g_readLock);
    Settings& settings = State();
    // A memory archive that is already open is kept, and the new bytes are not used.
    if (settings.archiveName == kMemoryArchiveName && settings.archive) return;
    settings.archive.reset();
    settings.archiveName = kMemoryArchiveName;
    // A memory archive cannot be reopened per read, so it is always kept.
    settings.keepArchiveOpen = true;
    auto archive = std::make_unique<SkinArchive>();
    if (archive->Open(ArchiveFormat(), bytes, size)) {
        settings.archive = std::move(archive);
    } else {
        // The memory name stays set with no archive, so later reads return ArchiveOpenFailed.
        TRACE(L"cannot open the skin archive of %u bytes in memory\r\n", static_cast<unsigned>(size));
    }
}

bool CResourceSettings::SetArchiveResource(const wchar_t* id)
{
    // The archive keeps its own copy of the resource's bytes.
    const HMODULE module = GetResourceInstance();
    const HRSRC resource = ::FindResourceW(module, id, kArchiveResourceType);
    if (resource == nullptr) return false;
    const DWORD size = ::SizeofResource(module, resource);
    // A zero-size resource is rejected before loading.
    const HGLOBAL loaded = size != 0 ? ::LoadResource(module, resource) : nullptr;
    const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (bytes == nullptr) return false;
    SetArchiveBytes(bytes, size);
    return true;
}

void CResourceSettings::SetUse7z(bool use7z)
{
    const Utils::ExclusiveLock hold(g_readLock);
    State().use7z = use7z;
}

bool CResourceSettings::IsUsing7z()
{
    return State().use7z;
}

SkinReadStatus CResourceSettings::ReadSkinFile(const std::wstring& name, std::size_t maxSize,
                                               std::vector<std::uint8_t>& bytes)
{
    const Utils::ExclusiveLock hold(g_readLock);
    bytes.clear();
    Settings& settings = State();
    if (settings.archiveName.empty()) return detail::ReadWholeFile(settings.resourcePath + name, maxSize, bytes);

    std::unique_ptr<SkinArchive> openedForThisRead;
    const SkinArchive* archive = settings.archive.get();
    // A kept archive that failed to open earlier is retried here; with keepArchiveOpen false, the
    // archive is opened and closed again on every read.
    if (archive == nullptr && settings.archiveName != kMemoryArchiveName) {
        openedForThisRead = OpenArchiveFile(settings.resourcePath + settings.archiveName);
        archive = openedForThisRead.get();
        // An archive to keep that could not be opened earlier is kept now.
        if (settings.keepArchiveOpen) settings.archive = std::move(openedForThisRead);
    }
    if (archive == nullptr) return SkinReadStatus::ArchiveOpenFailed;

    const auto index = archive->Find(name);
    if (!index) return SkinReadStatus::EntryMissing;
    const SkinArchive::Entry& entry = archive->GetEntry(*index);
    // The entry's size is checked before extraction, and an empty entry is reported apart from a
    // missing one.
    if (entry.size == 0) return SkinReadStatus::Empty;
    if (entry.size > maxSize) return SkinReadStatus::TooLarge;
    return archive->Read(*index, bytes) ? SkinReadStatus::Ok : SkinReadStatus::ExtractFailed;
}

} // namespace SkinUI
