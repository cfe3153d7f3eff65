// Every record type's field table: each field and reserved span lies inside
// the record and no two overlap, so a codec can never write one member over
// another or past the record's end.
#include <gtest/gtest.h>

#include <QList>
#include <algorithm>
#include <string>

#include "server/console/WhosOnline.h"
#include "server/core/IpList.h"
#include "server/core/ServerConfig.h"
#include "server/settings/ServerLists.h"
#include "shared/Record.h"
#include "shared/RecordsBoard.h"
#include "shared/RecordsCore.h"
#include "shared/RecordsDatabase.h"
#include "shared/RecordsStatus.h"
#include "shared/Z32Data.h"

namespace {

struct Checked {
    std::string name;
    int length;
    QList<rec::FieldSpan> fields;
};

template <class R>
Checked check(const char* name) {
    return {name, R::kLength, rec::fieldTable<R>()};
}

TEST(RecordFields, EveryFieldLiesInsideItsRecordWithoutOverlap) {
    const Checked all[] = {
        check<SysPathsCfg>("SysPathsCfg"), check<MainCfg>("MainCfg"), check<ChannelsCfg>("ChannelsCfg"),
        check<ChannelXCfg>("ChannelXCfg"), check<ProtocolCfg>("ProtocolCfg"), check<DoorsCfg>("DoorsCfg"),
        check<EventsCfg>("EventsCfg"), check<QuickValCfg>("QuickValCfg"), check<MultiFBXCfg>("MultiFBXCfg"),
        check<RandomCfg>("RandomCfg"), check<TextSectCfg>("TextSectCfg"), check<TextDat>("TextDat"),
        check<VoteCfg>("VoteCfg"), check<DbGroupCfg>("DbGroupCfg"), check<DatabaseCfg>("DatabaseCfg"),
        check<Node>("Node"), check<StatKorbDat>("StatKorbDat"), check<User>("User"), check<UserIdx>("UserIdx"),
        check<Z32Dat>("Z32Dat"), check<StartupEvent>("StartupEvent"), check<Trigger>("Trigger"),
        check<Shortcut>("Shortcut"), check<IpEntry>("IpEntry"), check<Zelk32Cfg>("Zelk32Cfg"),
        check<Zelk32Dat>("Zelk32Dat"), check<WebCaller>("WebCaller"), check<VoteAnswer>("VoteAnswer"),
    };
    for (const Checked& c : all) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.fields.isEmpty());
        QList<rec::FieldSpan> sorted = c.fields;
        std::sort(sorted.begin(), sorted.end(),
                  [](const rec::FieldSpan& a, const rec::FieldSpan& b) { return a.offset < b.offset; });
        int end = 0;
        for (const rec::FieldSpan& f : sorted) {
            EXPECT_GE(f.offset, end) << "field at " << f.offset << " overlaps the one before (ending at " << end << ")";
            EXPECT_GT(f.width, 0) << "field at " << f.offset;
            EXPECT_LE(f.offset + f.width, c.length) << "field at " << f.offset << " runs past the record";
            end = std::max(end, f.offset + f.width);
        }
    }
}

// The key field an editor marks for removal is read from the table, and
// reserved spans of kind Zero are what an editor clears on save.
TEST(RecordFields, KeyFieldAndReservedSpansComeFromTheTable) {
    const rec::FieldSpan key = rec::fieldOf(&Trigger::trigger);
    EXPECT_EQ(key.offset, 0);
    EXPECT_EQ(key.width, 250);
    EXPECT_EQ(rec::fieldOf(&Trigger::parameters).offset, 500);
    EXPECT_EQ(triggersLayout().keyOffset, 0);
    EXPECT_EQ(triggersLayout().keyWidth, 250);
    EXPECT_EQ(shortcutsLayout().keyOffset, -1);

    QByteArray image(StartupEvent::kLength, 'x');
    StartupEvent r = rec::decodeRecord<StartupEvent>(image);
    EXPECT_EQ(rec::encodeRecord(r), image);  // reserved bytes travel through
    rec::clearReserved(r);
    const QByteArray cleared = rec::encodeRecord(r);
    EXPECT_EQ(cleared.mid(334, 20), QByteArray(20, '\0'));
    EXPECT_EQ(cleared.left(334), image.left(334));
}

}  // namespace
