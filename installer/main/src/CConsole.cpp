/*
 * Writes the silent mode's lines to standard output and error, falling back to the parent
 * process's console when a handle is missing. The constructor settles both handles and whether
 * each one is a console. Every line then goes through Write, as wide text to a console and as
 * UTF-8 bytes anywhere else. Any pending progress line is ended first, so the next line starts on
 * a row of its own.
 */
#include "CConsole.h"

#include "Utils/Text.h"

namespace {

bool Usable(HANDLE handle)
{
    // GetFileType rejects a handle value that names no file, pipe or console.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    // Only a console handle has a console mode; files and pipes fail here.
    return Usable(handle) && ::GetConsoleMode(handle, &mode);
}

void WriteBytes(HANDLE handle, const std::string& bytes)
{
    DWORD written = 0;
    if (!bytes.empty()) ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

} // namespace

CConsole::CConsole() : output_(::GetStdHandle(STD_OUTPUT_HANDLE)), error_(::GetStdHandle(STD_ERROR_HANDLE))
{
    // A usable handle is kept even after attaching; the missing ones share the single CONOUT$
    // handle that attached_ owns.
    if ((!Usable(output_) || !Usable(error_)) && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
        attached_.Reset(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
        if (!Usable(output_)) output_ = attached_.Get();
        if (!Usable(error_)) error_ = attached_.Get();
    }
    outputIsConsole_ = IsConsole(output_);
    errorIsConsole_ = IsConsole(error_);
}

CConsole::~CConsole()
{
    EndProgress();
}

void CConsole::Write(HANDLE handle, bool console, const std::wstring& text)
{
    if (!Usable(handle)) return;
    if (console) {
        DWORD written = 0;
        ::WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    } else {
        WriteBytes(handle, Utils::ToNarrow(text, Utils::kUtf8CodePage));
    }
}

void CConsole::Out(const std::wstring& line)
{
    EndProgress();
    Write(output_, outputIsConsole_, line + L"\r\n");
}

void CConsole::OutUtf8(const std::string& line)
{
    EndProgress();
    if (outputIsConsole_) {
        // UTF-8 input is widened for a console and written unchanged everywhere else.
        Write(output_, true, Utils::ToWide(line, Utils::kUtf8CodePage) + L"\r\n");
    } else if (Usable(output_)) {
        WriteBytes(output_, line + "\r\n");
    }
}

void CConsole::Error(const std::wstring& line)
{
    EndProgress();
    Write(error_, errorIsConsole_, line + L"\r\n");
}

void CConsole::Progress(const std::wstring& text)
{
    if (!outputIsConsole_) return;
    // Blanks over what the longer line before left standing.
    std::wstring line = L"\r" + text;
    // For example, 10 characters after 14 add 4 blanks; the length kept is the text's, not the
    // padded line's.
    if (text.size() < progressLength_) line.append(progressLength_ - text.size(), L' ');
    progressLength_ = text.size();
    Write(output_, true, line);
}

void CConsole::EndProgress()
{
    // Only after a progress line: a line break ends it, so later output does not overwrite it.
    if (progressLength_ == 0) return;
    progressLength_ = 0;
    Write(output_, true, L"\r\n");
}
