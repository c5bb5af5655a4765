/*
 * Checks that the download store keeps its records in a SQLite file and rebuilds them from it on
 * each open. Opening upgrades older table layouts, brings every row back and announces each record
 * to a MarketStub, which registers itself as the market window and records the messages. RawDb
 * works on the same file behind the store's back, to build old layouts before an open and to read
 * the stored rows afterwards. Each test gets its own temporary folder. Other tests cover how
 * records are added, saved and started, and what happens when the file cannot be opened.
 */
#include "downloads/filemgrdb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>

#include "downloads/downloadthread.h"
#include "marketstub.h"
#include "support/testservers.h"

namespace {

using namespace kftest;
using kf::CDownloadItem;
using kf::CFileMgr;

// Direct access to the file, to set up old layouts and to look behind the store.
class RawDb {
public:
    // sqlite3_open creates the file when it does not exist, so a test can build a database before
    // the store has ever opened it.
    explicit RawDb(const QString& path) { sqlite3_open(path.toUtf8().constData(), &m_db); }
    // Closing here lets the scoped blocks in the tests release the file before a CFileMgr opens
    // it.
    ~RawDb() { sqlite3_close(m_db); }
    void Exec(const char* sql) {
        // ASSERT_EQ inside a void helper returns only from Exec, not from the test; the failing
        // SQL is added to the failure message.
        ASSERT_EQ(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    // Rows of one query, columns joined by '|', NULL as "<null>".
    QStringList Rows(const char* sql) {
        QStringList rows;
        sqlite3_stmt* stmt = nullptr;
        // A length of -1 reads the SQL up to its terminating NUL. If preparing fails, stmt stays
        // null, the loop never runs and the result is empty; sqlite3_finalize accepts a null
        // statement.
        sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr);
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList cols;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                // sqlite3_column_text gives a null pointer for SQL NULL, and that is what becomes
                // "<null>".
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                cols << (t ? QString::fromUtf8(t) : QStringLiteral("<null>"));
            }
            // For example, the row (1, 'a', NULL) becomes "1|a|<null>".
            rows << cols.join('|');
        }
        sqlite3_finalize(stmt);
        return rows;
    }

private:
    sqlite3* m_db = nullptr;
};

// The fixture owns a temporary folder that is removed after each test, and a MarketStub that
// collects what the store announces while the fixture lives.
class Store : public ::testing::Test {
protected:
    void SetUp() override { EnsureApp(); }
    QString DbPath() const { return dir.filePath("Download.db"); }
    QTemporaryDir dir;
    MarketStub market;
};

const QStringList kAllColumns = {"id",          "state", "title",    "version",
                                 "description", "url",   "filetime", "_data"};

TEST_F(Store, OlderTablesGainEveryColumnAndKeepTheirRows) {
    struct Case {
        const char* name;
        std::vector<const char*> setup;
        QString title;  // of the loaded row
    };
    const std::vector<Case> cases = {
        {"only id",
         {"CREATE TABLE downloads (id INTEGER PRIMARY KEY AUTOINCREMENT)",
          "INSERT INTO downloads DEFAULT VALUES"},
         ""},
        {"some columns",
         {"CREATE TABLE downloads (id INTEGER PRIMARY KEY AUTOINCREMENT, state INTEGER, title "
          "TEXT)",
          "INSERT INTO downloads (state, title) VALUES (1, 'old rom')"},
         "old rom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own layout, not from the file that the previous case upgraded.
        QFile::remove(DbPath());
        {
            RawDb raw(DbPath());
            for (const char* sql : c.setup) {
                raw.Exec(sql);
            }
        }
        for (int open = 0; open < 2; ++open) {  // a second opening adds nothing and fails not
            market.messages.clear();
            CFileMgr store;
            ASSERT_NO_THROW(store.Open(DbPath()));
            // One stored row means exactly one announcement per open.
            ASSERT_EQ(market.messages.size(), 1u);
            // Columns added by the upgrade read back as empty, so the single row is the one whose
            // URL is empty.
            CDownloadItem* item = store.FindByUrl("");
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->id, 1);
            // In the second case the stored state is 1, yet 0 comes back: opening turns an
            // unfinished download back into a stopped one, as the restart test also shows.
            EXPECT_EQ(item->state, 0);
            EXPECT_EQ(item->title, c.title);
            EXPECT_TRUE(item->url.isEmpty() && item->version.isEmpty() && item->_data.isEmpty());
        }
        QStringList columns;
        for (const QString& row : RawDb(DbPath()).Rows("PRAGMA table_info(downloads)")) {
            // Field 1 of a table_info row (cid|name|type|notnull|dflt_value|pk) is the column
            // name.
            columns << row.section('|', 1, 1);
        }
        EXPECT_EQ(columns, kAllColumns);
    }
}

// The records are added in the order c, a, b, so their ids follow that order, yet the
// announcements are expected in URL order a, b, c. States are expected to come back as 0 for
// stopped, 1 for downloading and 2 for complete.
TEST_F(Store, RestartStopsUnfinishedDownloadsKeepsCompleteOnesAndAnnouncesEach) {
    {
        CFileMgr store;
        store.Open(DbPath());
        for (const char* url : {"http://h/c.zip", "http://h/a.zip", "http://h/b.zip"}) {
            // The string form puts the URL first and the title second, separated by '@'; the local
            // file path is passed on its own.
            store.AddDownload(QString(url) + "@t@d@v@f", dir.filePath("x"));
        }
        store.FindByUrl("http://h/b.zip")->state = CDownloadItem::stateDownloading;
        // Changing the state in memory is not written to the file until SaveItem is called.
        store.SaveItem(store.FindByUrl("http://h/b.zip"));
        store.FindByUrl("http://h/c.zip")->state = CDownloadItem::stateComplete;
        store.SaveItem(store.FindByUrl("http://h/c.zip"));
    }
    // Clearing here means only the reopened store's announcements are counted.
    market.messages.clear();
    CFileMgr store;
    store.Open(DbPath());
    ASSERT_EQ(market.messages.size(), 3u);
    const std::vector<std::pair<QString, int>> expected = {
        {"http://h/a.zip", 0}, {"http://h/b.zip", 0}, {"http://h/c.zip", 2}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(market.messages[i].message, kf::WM_DOWNLOAD_LISTED);
        EXPECT_EQ(market.messages[i].text, expected[i].first);
        EXPECT_EQ(market.messages[i].state, expected[i].second);
    }
}

// Apostrophes, double quotes, text that looks like SQL and Chinese text must all be stored and
// read back unchanged. The final row count shows that the statement-like URL did not alter the
// table.
TEST_F(Store, QuotesChineseAndSqlInTextsRoundTripUnchanged) {
    CDownloadItem fields;
    fields.url = "http://h/it's a \"rom\"; DROP TABLE downloads;--.zip";
    fields.title = "小米 MIUI 'stable'";
    fields.description = "刷机包 @ 2026 \"最新\" ' OR '1'='1";
    fields.version = "v1.0'";
    fields.filetime = "2026-12-15 中文";
    const QString local = dir.filePath("下载/it's.zip");
    {
        CFileMgr store;
        store.Open(DbPath());
        EXPECT_GE(store.AddDownload(fields, local)->id, 1);
    }
    CFileMgr store;
    store.Open(DbPath());
    const CDownloadItem* item = store.FindByUrl(fields.url);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->title, fields.title);
    EXPECT_EQ(item->description, fields.description);
    EXPECT_EQ(item->version, fields.version);
    EXPECT_EQ(item->filetime, fields.filetime);
    // _data holds the local file path given to AddDownload.
    EXPECT_EQ(item->_data, local);
    EXPECT_EQ(RawDb(DbPath()).Rows("SELECT count(*) FROM downloads"), QStringList{"1"});
}

TEST_F(Store, AddDownloadKeysOnTheTrimmedCaseSensitiveUrl) {
    CFileMgr store;
    store.Open(DbPath());
    CDownloadItem* first = store.AddDownload("http://h/R.zip@first@d@v@f", dir.filePath("R.zip"));
    // Leading and trailing blanks, a tab among them, are trimmed, so this URL matches the first
    // record. That record is returned as it was: the new title and path are ignored.
    EXPECT_EQ(store.AddDownload("  http://h/R.zip \t@second@d2@v2@f2", "/elsewhere"), first);
    EXPECT_EQ(first->title, "first");
    EXPECT_EQ(first->_data, dir.filePath("R.zip"));
    // The URL differs only in letter case, and that is enough to make a separate record.
    CDownloadItem* other = store.AddDownload("http://h/r.zip@lower", dir.filePath("r.zip"));
    EXPECT_NE(other, first);
    EXPECT_EQ(other->description, "") << "missing fields are empty";
    // Only two rows exist, so the duplicate add wrote nothing to the file.
    EXPECT_EQ(RawDb(DbPath()).Rows("SELECT url, title FROM downloads ORDER BY id"),
              QStringList({"http://h/R.zip|first", "http://h/r.zip|lower"}));
}

TEST_F(Store, StartDownloadStartsOnlyStoppedRecordsAndSaveNeedsARow) {
    FaultServer fault;
    CFileMgr store;
    store.Open(DbPath());
    // "/hang" never answers, so a download started on it stays live for the rest of the test.
    CDownloadItem* item = store.AddDownload(fault.Url("/hang") + "@t", dir.filePath("rom.zip"));
    // A record that is already downloading or complete is left alone: its state does not change
    // and no worker starts.
    for (int state : {CDownloadItem::stateDownloading, CDownloadItem::stateComplete}) {
        item->state = state;
        store.StartDownload(item);
        EXPECT_EQ(item->state, state);
        EXPECT_EQ(store.DownloadThread().LiveCount(), 0u);
    }
    item->state = CDownloadItem::stateStopped;
    store.StartDownloadByUrl(item->url);
    EXPECT_EQ(item->state, CDownloadItem::stateDownloading);
    EXPECT_EQ(store.DownloadThread().LiveCount(), 1u);
    // Starting a download writes the new state (1) to the file at once.
    EXPECT_EQ(RawDb(DbPath()).Rows("SELECT state FROM downloads"), QStringList{"1"});

    CDownloadItem stranger;
    stranger.url = "http://h/never-added.zip";
    // Saving a record the store does not hold, or a null pointer, is expected to write nothing.
    store.SaveItem(&stranger);
    store.SaveItem(nullptr);
    EXPECT_EQ(RawDb(DbPath()).Rows("SELECT count(*) FROM downloads"), QStringList{"1"});
}

TEST_F(Store, AFileThatCannotBeOpenedRaisesAClearErrorAndTheStoreRunsOn) {
    const QString garbage = dir.filePath("garbage.db");
    QFile f(garbage);
    f.open(QIODevice::WriteOnly);
    // 4096 filler bytes do not form a valid SQLite database.
    f.write(QByteArray(4096, 'x'));
    f.close();
    // SQLite cannot create a file in a folder that does not exist, so both paths fail to open.
    for (const QString& path : {dir.filePath("no/such/folder/Download.db"), garbage}) {
        SCOPED_TRACE(path.toStdString());
        CFileMgr store;
        EXPECT_THROW(store.Open(path), kf::CDatabaseOpenError);
        EXPECT_FALSE(store.IsOpen());
        // After the failed open the store still works in memory and hands out new records.
        EXPECT_NE(store.AddDownload("http://h/a.zip@t", "/tmp/a.zip"), nullptr);
    }
    // The store does not overwrite or truncate a file it could not open.
    EXPECT_EQ(QFile(garbage).size(), 4096) << "a foreign file is left as it was";
}

TEST_F(Store, TextThatIsNotUtf8ComesBackByteForByte) {
    {
        CFileMgr store;
        // This first open only creates the table that the raw insert below needs.
        store.Open(DbPath());
    }
    // X'…' is an SQL blob literal, so these bytes reach the title column without passing through
    // the store's text conversion.
    RawDb(DbPath()).Exec("INSERT INTO downloads (state, title, url) VALUES (0, X'C4E3BAC3', 'u')");
    CFileMgr store;
    store.Open(DbPath());
    // Each stored byte is expected back as one Latin-1 character, with nothing replaced or
    // dropped.
    EXPECT_EQ(store.FindByUrl("u")->title, QString::fromLatin1("\xC4\xE3\xBA\xC3"));
}

}  // namespace
