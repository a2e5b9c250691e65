/*
 * Counts live sessions in file-level state so that GDI+ starts once, with the first session, and
 * shuts down when the last session goes, and only if that startup succeeded.
 */
#include "SkinUI/GdiplusSession.h"

#include <windows.h>

#include "GdiplusHeaders.h"

namespace SkinUI {

namespace {

int sessions = 0;
ULONG_PTR token = 0;
bool started = false;

} // namespace

GdiplusSession::GdiplusSession()
{
    if (sessions++ > 0) return;
    Gdiplus::GdiplusStartupInput input;
    started = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
}

GdiplusSession::~GdiplusSession()
{
    if (--sessions > 0 || !started) return;
    Gdiplus::GdiplusShutdown(token);
    started = false;
}

bool GdiplusSession::IsStarted()
{
    return started;
}

} // namespace SkinUI
