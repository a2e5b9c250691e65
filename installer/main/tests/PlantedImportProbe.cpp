// A program that imports a library outside the system's known DLLs
// (version.dll) statically: the import check must refuse it.
#include <windows.h>

int main()
{
    DWORD handle = 0;
    return static_cast<int>(::GetFileVersionInfoSizeW(L"kernel32.dll", &handle) == 0);
}
