#include "PackageSignature.h"

#include "Utils/FileSystem.h"

#include <gtest/gtest.h>

namespace {

// The build signed the installer beside this test with the release's signing
// script and the test publisher's certificate, under the root that the test
// run trusts inside its prefix.
TEST(ReleaseSigning, TheSignedInstallerIsTrustedAsThePublishers)
{
    const PackageSignature signature(Utils::ModuleFolder() + L"\\signed\\Melvane_Setup.exe");
    EXPECT_EQ(signature.GetState(), PackageSignature::State::Trusted) << std::hex << signature.Result();
    EXPECT_EQ(signature.Signer(), L"Melvane Test Publisher");
    EXPECT_TRUE(signature.IsFrom(L"Melvane Test Publisher"));
    EXPECT_FALSE(signature.IsFrom(L"Melvane Other Publisher"));
}

} // namespace
