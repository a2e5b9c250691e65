/*
 * Asks the network list manager whether the machine is connected, and whether it reaches the
 * internet. The result packs the connectivity flags into the low 16 bits and a status into the
 * bits above. COM must already be set up on the calling thread; otherwise creation fails and the
 * result is 0.
 */
#include "Utils/Network.h"

#include "Utils/Trace.h"

#include <windows.h>

#include <netlistmgr.h>

namespace Utils {

int CheckNetwork()
{
    INetworkListManager* manager = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL, IID_INetworkListManager,
                                  reinterpret_cast<void**>(&manager))) ||
        manager == nullptr) {
        return 0;
    }
    // Failures to ask read as online: only a definite "no" is reported.
    int status = kNetworkOnline;
    NLM_CONNECTIVITY flags = NLM_CONNECTIVITY_DISCONNECTED;
    if (FAILED(manager->GetConnectivity(&flags))) {
        // A failed query reports disconnected flags but keeps the online status.
        flags = NLM_CONNECTIVITY_DISCONNECTED;
    } else if (flags == NLM_CONNECTIVITY_DISCONNECTED) {
        TRACE(L"GetConnectivity %d", static_cast<int>(flags));
        status = kNetworkNone;
    } else {
        // The property get_IsConnectedToInternet, as this compiler's
        // header names it.
        VARIANT_BOOL connected = VARIANT_TRUE;
        if (SUCCEEDED(manager->IsConnectedToInternet(&connected)) && connected == VARIANT_FALSE) {
            TRACE(L"get_IsConnectedToInternet:%d", static_cast<int>(connected));
            status = kNetworkNoInternet;
        }
    }
    manager->Release();
    ::CoFreeUnusedLibraries();
    return (static_cast<int>(flags) & 0xFFFF) | (status << 16);
}

} // namespace Utils
