// A program whose window's skin cannot be built: it must show the loading
// failure and end with exit code 1 before this main returns.
#include "TestSkinWindow.h"

int main()
{
    SkinUITest::TestSkinWindow window(L"broken.xml");
    return 0;
}
