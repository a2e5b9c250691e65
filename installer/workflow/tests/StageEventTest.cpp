/*
 * Checks StageEvent::Line(): code, value and text joined by single spaces, a value with no
 * fraction written whole, others with the digits that read back to the same double, and non-ASCII
 * text as narrow bytes.
 */
#include "StageEvent.h"

#include <gtest/gtest.h>

namespace {

TEST(StageEvent, LinesCarryValuesWholeOrWithTheDigitsThatReadBack)
{
    const struct {
        StageEvent event;
        const char* line;
    } cases[] = {
        {{2004, 3221225477.0, L""}, "2004 3221225477 "},
        {{1004, -998.0, L"LibCurl"}, "1004 -998 LibCurl"},
        {{1002, 0.35, L""}, "1002 0.35 "},
        {{1002, 1.0 / 3.0, L""}, "1002 0.3333333333333333 "},
        {{2004, 1.0, L"磁盘写入失败"}, "2004 1 \xE7\xA3\x81\xE7\x9B\x98\xE5\x86\x99\xE5\x85\xA5\xE5\xA4\xB1\xE8\xB4\xA5"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.event.Line(), c.line);
}

} // namespace
