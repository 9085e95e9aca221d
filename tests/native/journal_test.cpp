#include <gtest/gtest.h>

#include <string>

#include "common/journal.h"

namespace {

TEST(Journal, EveryRecordReadsBackAsWritten) {
    const JournalRecord records[] = {
        {JournalKind::Folder, "C:\\Program Files\\Lab", ""},
        {JournalKind::New, "C:\\Program Files\\Lab\\bin\\lab.exe", ""},
        {JournalKind::Aside, "C:\\Program Files\\Lab\\Install.log", "C:\\Program Files\\Lab\\Install.log~kestrow"},
        {JournalKind::Entry, "HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lab"},
        {JournalKind::Text, "UninstallString", "\"C:\\WINDOWS\\uninst.exe\" \"C:\\Program Files\\Lab\\\""},
        {JournalKind::Text, "DisplayIcon", ""},
        {JournalKind::Text, "Odd", "a|b|c"},  // only the first "|" separates
        {JournalKind::Number, "EstimatedSize", "42"},
        {JournalKind::NoEntry, "HKCU", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lab"},
        {JournalKind::New, "C:\\Users\\Ana\\\xC3\xA1rea\\Lab.lnk", ""},  // UTF-8 as it stands
    };
    for (const JournalRecord& written : records) {
        char line[JournalLineCapacity];
        ASSERT_TRUE(ComposeJournalLine(written, line, sizeof line)) << written.First;
        JournalRecord read;
        ASSERT_TRUE(ParseJournalLine(line, read)) << written.First;
        EXPECT_EQ(read.Kind, written.Kind);
        EXPECT_STREQ(read.First, written.First);
        EXPECT_STREQ(read.Second, written.Second);
    }
}

TEST(Journal, RecordsThatCannotBeWritten) {
    const JournalRecord refused[] = {
        {JournalKind::New, "", ""},
        {JournalKind::New, "C:\\a\r\nfolder C:\\Windows", ""},  // a line end would forge a record
        {JournalKind::Aside, "C:\\a", ""},                      // where to?
        {JournalKind::Aside, "C:\\a|b", "C:\\c"},
        {JournalKind::Text, "Name", "two\nlines"},
        {JournalKind::Folder, "C:\\a", "C:\\b"},
    };
    for (const JournalRecord& record : refused) {
        char line[JournalLineCapacity];
        EXPECT_FALSE(ComposeJournalLine(record, line, sizeof line)) << record.First;
    }
    char small[8];
    EXPECT_FALSE(ComposeJournalLine({JournalKind::New, "C:\\long\\path", ""}, small, sizeof small));
}

TEST(Journal, OnlyRecordsOfWhatWasThereMustReachTheDiskFirst) {
    const struct {
        JournalKind Kind;
        bool Keeps;
    } cases[] = {
        {JournalKind::Folder, false}, {JournalKind::New, false},    {JournalKind::NoEntry, false},
        {JournalKind::Aside, true},   {JournalKind::Entry, true},   {JournalKind::Text, true},
        {JournalKind::Number, true},
    };
    for (const auto& c : cases) EXPECT_EQ(KeepsWhatWasThere(c.Kind), c.Keeps) << static_cast<int>(c.Kind);
}

TEST(Journal, LinesThatAreNotRecords) {
    for (std::string text : {"", "new", "new ", "newC:\\a", "delete C:\\a", "aside C:\\a", "aside C:\\a|",
                             "folder C:\\a|b", "entry |key", "NEW C:\\a", "KESTROW-JOURNAL 1"}) {
        JournalRecord record;
        EXPECT_FALSE(ParseJournalLine(&text[0], record)) << text;
    }
}

}  // namespace
