#include "InstallerTestSupport.h"

#include "CInstallRecords.h"

std::wstring RegistryValue(const wchar_t* name)
{
    return RegistryValue(CInstallRecords::kRegistryKey, name);
}
