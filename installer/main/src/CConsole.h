#pragma once

#include "Utils/UniqueHandle.h"

#include <windows.h>

#include <string>

// Standard output and error of the silent mode. The installer is a window
// program: started from a console without redirection it has no standard
// handles, so it writes to the console of the process that started it.
// Text goes to a console as wide characters and to files and pipes as UTF-8.
class CConsole {
public:
    CConsole();
    ~CConsole();

    CConsole(const CConsole&) = delete;
    CConsole& operator=(const CConsole&) = delete;

    bool OutputIsConsole() const { return outputIsConsole_; }

    // One line each (the line end is added).
    void Out(const std::wstring& line);
    void OutUtf8(const std::string& line);
    void Error(const std::wstring& line);
    // Replaces the progress line on a console; nothing elsewhere.
    void Progress(const std::wstring& text);

private:
    void EndProgress();
    static void Write(HANDLE handle, bool console, const std::wstring& text);

    HANDLE output_ = nullptr;
    HANDLE error_ = nullptr;
    Utils::UniqueHandle attached_;  // the parent's console output, when used
    bool outputIsConsole_ = false;
    bool errorIsConsole_ = false;
    size_t progressLength_ = 0;
};
