#include <gtest/gtest.h>

#include "shared/RecordFile.h"
#include "shared/RecordsCore.h"
#include "tests/common/TempBoard.h"

TEST(RecordCore, MainCfgReadsPastEndAsZero) {
    TempBoard b;
    b.write("main/MAIN.CFG", QByteArray(372, 'x'));
    qint16 flag = 7;
    const MainCfg r = rec::getRecord<MainCfg>(dataFile(BoardDir::Main, "MAIN.CFG"), 2, flag, "GetMainCfg");
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(r.maxchannelno, 0);
    EXPECT_EQ(r.bbsname, QString());
}
