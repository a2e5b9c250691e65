/*
 * Maps the numeric download type to a downloader kind and builds the matching downloader, passing
 * on the callback, URL and path, plus the settings for the two libcurl-based kinds.
 */
#include "DownloaderSelection.h"

#include "CCurlDownloader.h"
#include "CMTCurlDownloader.h"
#include "CWinDownloader.h"

DownloaderKind SelectDownloader(int downloadType)
{
    switch (downloadType) {
    case 2:
        return DownloaderKind::System;
    case 3:
        return DownloaderKind::MultiPart;
    // Any other value, including 0, 1 and negatives, selects the single-stream libcurl downloader.
    default:
        return DownloaderKind::SingleStream;
    }
}

std::unique_ptr<CDownloader> CreateDownloader(int downloadType, DownloadEventCallback callback, std::wstring url,
                                              std::wstring path, DownloadSettings settings)
{
    switch (SelectDownloader(downloadType)) {
    case DownloaderKind::System:
        return std::make_unique<CWinDownloader>(std::move(callback), std::move(url), std::move(path));
    case DownloaderKind::MultiPart:
        return std::make_unique<CMTCurlDownloader>(std::move(callback), std::move(url), std::move(path),
                                                   std::move(settings));
    case DownloaderKind::SingleStream:
        break;
    }
    // Leaving the switch also covers any kind value not listed, so a downloader is always
    // returned.
    return std::make_unique<CCurlDownloader>(std::move(callback), std::move(url), std::move(path), std::move(settings));
}
