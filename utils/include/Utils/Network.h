#pragma once

namespace Utils {

// Status values in bits 16 and up of CheckNetwork's result.
constexpr int kNetworkOnline = 0;          // on the Internet, or the check could not be made
constexpr int kNetworkNone = 1;            // no connectivity at all
constexpr int kNetworkNoInternet = 2;      // connectivity, but no Internet connection
// Results from this value up mean a poor network.
constexpr int kNetworkPoor = 0x10000;

// Asks the Network List Manager whether the machine is online: the low 16
// bits are its connectivity flags (0 when not obtained), the bits above the
// status. The calling thread must have COM initialised.
int CheckNetwork();

} // namespace Utils
